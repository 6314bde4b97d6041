// The layouts of the catalogue's files as bytes: the control file "kt9loc.ctl" (header,
// 31-byte records, name signature), the work-list entries that share the record layout, and
// the shape of the content signature files. Pure code over bytes, no I/O: the locator's load
// and every tool that reads a catalogue decode, encode and check through here, so that they
// accept and refuse exactly the same catalogues.
#pragma once

#include <cstdint>
#include <string>

#include "kt9loc/catalogue/file_names.h"

namespace kt9loc {

/// The control file: the header, N records, then the 64 rows of the name signature.
constexpr int32_t HEADER_SIZE = 210;
constexpr int HEADER_RECORDS_AT = 0;     ///< N, 16 bits
constexpr int HEADER_DEAD_AT = 2;        ///< records in state 'D', 16 bits
constexpr int HEADER_FILE_AT = 4;        ///< d, the current content file, 16 bits
constexpr int HEADER_LAST_BLOCK_AT = 6;  ///< B, the last block, 32 bits
constexpr int32_t HEADER_EXCLUSIONS_AT = 10;
constexpr int32_t RECORD_SIZE = 31;
constexpr int NAME_ROWS = 64;

/// Fields of a catalogue record (also a work-list entry).
constexpr int RECORD_NAME_SIZE = 13;
constexpr int RECORD_FIRST_AT = 13;
constexpr int RECORD_LAST_AT = 17;
constexpr int RECORD_SIZE_AT = 21;
constexpr int RECORD_DATE_AT = 25;
constexpr int RECORD_TIME_AT = 27;
constexpr int RECORD_STATE_AT = 29;
constexpr int RECORD_KIND_AT = 30;
/// Record states.
constexpr uint8_t STATE_ACTIVE = 'A';
constexpr uint8_t STATE_SUPERSEDED = 'I';
constexpr uint8_t STATE_DEAD = 'D';
constexpr uint8_t STATE_NOT_INDEXED = ' ';
/// Document kinds of a record.
constexpr uint8_t KIND_OTHER = 0;
constexpr uint8_t KIND_DATABASE = 1;
constexpr uint8_t KIND_WORKSHEET = 2;
/// The kind byte of a work-list entry the scan wrote.
constexpr uint8_t KIND_LISTED = 'I';

/// The content signature files: 257 rows, 256 trigram hashes and the row of last blocks, a bit
/// per block in each row.
constexpr int SIGNATURE_ROWS = 257;
constexpr int END_ROW = 256;
/// Blocks one content file holds (8 x 10240: one copy-buffer row of bits).
constexpr uint32_t FILE_BLOCKS = 81920;
/// Bytes of a row of a full content file.
constexpr uint32_t FULL_ROW_BYTES = FILE_BLOCKS / 8;
/// Content files are named with one digit, so at most ten of them exist.
constexpr int CONTENT_FILES_MAX = 10;
/// The first block number that no content file can hold.
constexpr uint32_t BLOCK_LIMIT = FILE_BLOCKS * CONTENT_FILES_MAX;

/// The header of the control file.
struct ControlHeader {
  int16_t record_count = 0;                   ///< N
  int16_t dead_count = 0;                     ///< records in state 'D'
  int16_t current_file = 0;                   ///< d
  uint32_t last_block = 0;                    ///< B
  char exclusion_list[EXCLUSION_BYTES] = {};  ///< 40 entries of 5 bytes
};
/// Reads the header from HEADER_SIZE bytes; with_list false leaves the exclusion list out
/// (only the first HEADER_EXCLUSIONS_AT bytes are read).
void decode_header(const uint8_t* bytes, ControlHeader* header, bool with_list = true);
/// Stores the header into HEADER_SIZE bytes.
void encode_header(const ControlHeader& header, uint8_t* bytes);

/// One record as stored.
struct ControlRecord {
  char name[RECORD_NAME_SIZE + 1] = {};  ///< the 8.3 name, NUL-terminated
  uint32_t first = 0;                    ///< first block
  uint32_t last = 0;                     ///< last block (inclusive)
  uint32_t size = 0;                     ///< bytes when indexed
  uint16_t date = 0;                     ///< DOS date word
  uint16_t time = 0;                     ///< DOS time word
  uint8_t state = 0;                     ///< 'A', 'I', 'D' (' ' in a work list)
  uint8_t kind = 0;                      ///< KIND_*
};
/// Reads a record from RECORD_SIZE bytes.
void decode_record(const uint8_t* bytes, ControlRecord* record);
/// Stores a record into RECORD_SIZE bytes; the name is cut to 13 bytes, zero-filled.
void encode_record(const ControlRecord& record, uint8_t* bytes);

/// Bytes of a name signature row for n records.
uint32_t signature_row_bytes(int32_t records);
/// Offset of record index in the control file.
inline int32_t record_offset(int32_t index) {
  return HEADER_SIZE + RECORD_SIZE * index;
}
/// Bytes of a control file of n records.
int64_t control_file_size(int32_t records);

/// Content files that hold blocks 0 .. B of header (0 when it holds no record).
int content_files_of(const ControlHeader& header);
/// Bytes of each row of content file f of header.
/// REQUIRES: 0 <= f < content_files_of(header).
uint32_t content_row_bytes(const ControlHeader& header, int f);

/// Bytes of each row of a content file of length bytes as it stands: content_row_bytes, or
/// more in the file of block B when an update run merged blocks past B into it and did not
/// complete. 0 when length is not 257 rows of 1 to 10240 bytes.
uint32_t stored_row_bytes(int32_t length);
/// Offset in the file of block B, stored with rows of stored bytes, of the last byte of row r
/// that holds blocks up to B: the byte a reader masks and a check looks at.
/// REQUIRES: f + 1 == content_files_of(header), stored >= content_row_bytes(header, f).
int32_t row_end_offset(const ControlHeader& header, int f, uint32_t stored, int r);
/// The bits of the last byte of a row of the file of block B that hold blocks up to B.
uint8_t row_end_mask(const ControlHeader& header);

/// An empty control file is what a first run or a rebuild leaves from the moment it starts
/// until its finishing step: a catalogue being built, which holds no record yet.
constexpr int32_t CONTROL_FILE_EMPTIED = 0;

/// What a check reads of the content files, file by file.
struct ContentFileShape {
  int32_t length = -1;  ///< bytes, -1 when the file is missing
  /// The last byte holding blocks up to B of each row (at row_end_offset); only the last
  /// file's are looked at, where that byte is shared with blocks to come (B + 1 not a multiple
  /// of 8).
  uint8_t row_ends[SIGNATURE_ROWS] = {};
};

/// The files of a catalogue as the check sees them.
struct CatalogueFiles {
  ControlHeader header;
  int32_t control_length = 0;                 ///< bytes of kt9loc.ctl
  const uint8_t* records = nullptr;           ///< the N records, RECORD_SIZE bytes each
  const ContentFileShape* content = nullptr;  ///< content_files_of(header) files
};

/// Whether the header fits a control file of control_length bytes: the counts, the length
/// they give, the last block and the current content file. The content files that the check
/// of the rest needs follow from a header that passes.
bool check_header(const ControlHeader& header, int32_t control_length, std::string* reason);
/// Whether the files of a catalogue agree: the header (above), every record (a known state
/// and kind, one 8.3 name, blocks first <= last <= B), the dead count, and the content files
/// up to the one of block B (every one before it full, that one holding the blocks up to B).
/// Files after it are not looked at: after a rebuild older ones may still stand there, and the
/// next merge starts them afresh. False with the reason.
///
/// An update run that did not complete (it failed, or it was killed, or it is still running)
/// may have merged blocks past B into the file of block B: its rows are then longer than B
/// needs, or the last byte of a row holds bits past B. Both are accepted, for the blocks up to
/// B are as the last completed run left them; *leftover (when given) is then set, and the
/// locator cuts that file back before it merges into it again. What no run can leave (a
/// file shorter than B needs, one whose length is not 257 rows, a file before it that is not
/// full) is damage.
bool check_catalogue(const CatalogueFiles& files, std::string* reason, bool* leftover = nullptr);

/// Whether the name signature (64 rows of signature_row_bytes(n) bytes) finds each of the n
/// records by its name: every bit that the record's name parts give is set. A signature that
/// misses a record would let the scan catalogue its document a second time.
bool check_name_signature(const uint8_t* records, int32_t n, const uint8_t* signature,
                          std::string* reason);
/// Splits a name as the signature does: the base up to the first ".", a NUL or 13 characters,
/// the extension from the "." up to the NUL (within the 13 characters).
void split_signature_name(const char* name, char base[RECORD_NAME_SIZE + 1],
                          char extension[RECORD_NAME_SIZE + 1]);
/// Sets bit i of the signature rows (of row bytes each) of the n-grams of name's parts.
void enter_name(uint8_t* signature, uint32_t row, const char* name, int32_t i);

}  // namespace kt9loc
