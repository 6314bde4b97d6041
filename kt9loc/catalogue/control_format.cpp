/*
 * Converts headers and records between little-endian bytes and structs, and derives sizes and
 * offsets from the record count and last block, so that the counts can be held against the real
 * file lengths. check_catalogue runs header, records and content files in that order, each stage
 * relying on numbers an earlier one accepted; the first failure leaves its text through refuse and
 * ends the check. The name signature stands apart: enter_name sets its bits and
 * check_name_signature tests them, both splitting names the same way, and check_catalogue does not
 * call it. Callers own the buffers.
 */
#include "kt9loc/catalogue/control_format.h"

#include <cstring>

#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/scanner.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

// Returns false so that a check can store its reason and leave in one return statement.
bool refuse(std::string* reason, std::string text) {
  *reason = std::move(text);
  return false;
}

// The records: a known state and kind, one 8.3 name (it is opened inside the catalogue
// directory), a block range inside 0 .. B, and the dead count.
bool check_records(const CatalogueFiles& files, std::string* reason) {
  const ControlHeader& h = files.header;
  int32_t dead = 0;
  for (int32_t i = 0; i < h.record_count; ++i) {
    ControlRecord r;
    decode_record(files.records + RECORD_SIZE * i, &r);
    // The reason is made only for a record that fails: a load checks every record.
    const auto which = [i]() { return "record " + std::to_string(i); };
    // The blank state and the 'I' kind of work-list entries share this layout but are refused
    // here.
    if (r.state != STATE_ACTIVE && r.state != STATE_SUPERSEDED && r.state != STATE_DEAD)
      return refuse(reason, which() + " has state " + std::to_string(r.state));
    if (r.kind > KIND_WORKSHEET)
      return refuse(reason, which() + " has kind " + std::to_string(r.kind));
    if (!dos::is_dos_name(r.name)) return refuse(reason, which() + " has no valid file name");
    // Both ends are inclusive, so first == last is one block. Ranges of different records are not
    // compared with each other.
    if (r.first > r.last || r.last > h.last_block)
      return refuse(reason, which() + " covers blocks " + std::to_string(r.first) + " to " +
                                std::to_string(r.last) + " of 0 to " +
                                std::to_string(h.last_block));
    if (r.state == STATE_DEAD) ++dead;
  }
  if (dead != h.dead_count)
    return refuse(reason, std::to_string(dead) + " dead records, the header counts " +
                              std::to_string(h.dead_count));
  return true;
}

// The content files up to the one of block B. A run that did not complete may have merged
// past B into the last of them (longer rows, bits past B in the shared byte): accepted, with
// *leftover set.
bool check_content(const CatalogueFiles& files, std::string* reason, bool* leftover) {
  const ControlHeader& h = files.header;
  const int count = content_files_of(h);
  for (int f = 0; f < count; ++f) {
    char name[CONTENT_FILE_NAME_SIZE];
    content_file_name(f, name);
    const ContentFileShape& shape = files.content[f];
    if (shape.length < 0) return refuse(reason, std::string(name) + " is missing");
    const uint32_t row = content_row_bytes(h, f);
    // With B = 81925 there are two files: file 0 must hold all 81920 blocks, file 1 holds 81925 %
    // 81920 + 1 = 6.
    const uint32_t blocks = f + 1 < count ? FILE_BLOCKS : h.last_block % FILE_BLOCKS + 1;
    const int64_t expected = int64_t{SIGNATURE_ROWS} * row;
    // Only a file that is not full yet can have been merged into past B.
    const uint32_t stored = stored_row_bytes(shape.length);
    const bool growing = f + 1 == count && blocks < FILE_BLOCKS;
    // A longer file passes only as whole rows: stored is 0 for a malformed length, so the second
    // test then fails too. A file that is too short is refused in either case.
    if (shape.length != expected && !(growing && stored > row))
      return refuse(reason, std::string(name) + " is " + std::to_string(shape.length) + " bytes, " +
                                std::to_string(blocks) + " blocks give " +
                                std::to_string(expected));
    if (!growing) continue;
    if (stored > row) *leftover = true;
    // A block count that is a multiple of 8 ends on a byte boundary, so no byte is shared with
    // later blocks.
    if (blocks % 8 == 0) continue;
    // For B = 9 the mask is 0xC0, so past is 0x3F: the six bits of blocks 10 to 15.
    const uint8_t past = static_cast<uint8_t>(~row_end_mask(h));
    for (int r = 0; r < SIGNATURE_ROWS; ++r)
      if ((shape.row_ends[r] & past) != 0) *leftover = true;
  }
  return true;
}

}  // namespace

void decode_header(const uint8_t* bytes, ControlHeader* header, bool with_list) {
  // A stored count above 32767 turns negative here, which check_header refuses.
  header->record_count = static_cast<int16_t>(get_le16(bytes + HEADER_RECORDS_AT));
  header->dead_count = static_cast<int16_t>(get_le16(bytes + HEADER_DEAD_AT));
  header->current_file = static_cast<int16_t>(get_le16(bytes + HEADER_FILE_AT));
  header->last_block = get_le32(bytes + HEADER_LAST_BLOCK_AT);
  if (with_list) std::memcpy(header->exclusion_list, bytes + HEADER_EXCLUSIONS_AT, EXCLUSION_BYTES);
}

void encode_header(const ControlHeader& header, uint8_t* bytes) {
  put_le16(bytes + HEADER_RECORDS_AT, static_cast<uint16_t>(header.record_count));
  put_le16(bytes + HEADER_DEAD_AT, static_cast<uint16_t>(header.dead_count));
  put_le16(bytes + HEADER_FILE_AT, static_cast<uint16_t>(header.current_file));
  put_le32(bytes + HEADER_LAST_BLOCK_AT, header.last_block);
  std::memcpy(bytes + HEADER_EXCLUSIONS_AT, header.exclusion_list, EXCLUSION_BYTES);
}

void decode_record(const uint8_t* bytes, ControlRecord* record) {
  std::memcpy(record->name, bytes, RECORD_NAME_SIZE);
  // A name may fill all 13 stored bytes and leave no NUL there, hence the extra byte in the
  // struct.
  record->name[RECORD_NAME_SIZE] = '\0';
  record->first = get_le32(bytes + RECORD_FIRST_AT);
  record->last = get_le32(bytes + RECORD_LAST_AT);
  record->size = get_le32(bytes + RECORD_SIZE_AT);
  record->date = get_le16(bytes + RECORD_DATE_AT);
  record->time = get_le16(bytes + RECORD_TIME_AT);
  record->state = bytes[RECORD_STATE_AT];
  record->kind = bytes[RECORD_KIND_AT];
}

void encode_record(const ControlRecord& record, uint8_t* bytes) {
  // Clearing first keeps stale buffer bytes from following a short name.
  std::memset(bytes, 0, RECORD_NAME_SIZE);
  std::memcpy(bytes, record.name, strnlen(record.name, RECORD_NAME_SIZE));
  put_le32(bytes + RECORD_FIRST_AT, record.first);
  put_le32(bytes + RECORD_LAST_AT, record.last);
  put_le32(bytes + RECORD_SIZE_AT, record.size);
  put_le16(bytes + RECORD_DATE_AT, record.date);
  put_le16(bytes + RECORD_TIME_AT, record.time);
  bytes[RECORD_STATE_AT] = record.state;
  bytes[RECORD_KIND_AT] = record.kind;
}

// One bit per record, rounded up to whole bytes: 8 records give 1, 9 give 2.
uint32_t signature_row_bytes(int32_t records) {
  return records <= 0 ? 0 : (static_cast<uint32_t>(records) + 7) / 8;
}

// For 9 records: 210 + 31 * 9 + 64 * 2 = 617 bytes. With none, just the header's 210.
int64_t control_file_size(int32_t records) {
  return HEADER_SIZE + int64_t{RECORD_SIZE} * records +
         int64_t{NAME_ROWS} * signature_row_bytes(records);
}

// The record count decides the empty case, because last_block 0 is also a real block number.
int content_files_of(const ControlHeader& header) {
  return header.record_count <= 0 ? 0 : static_cast<int>(header.last_block / FILE_BLOCKS) + 1;
}

uint32_t content_row_bytes(const ControlHeader& header, int f) {
  if (f + 1 < content_files_of(header)) return FULL_ROW_BYTES;
  return (header.last_block % FILE_BLOCKS + 1 + 7) / 8;
}

// The order matters: the count is known to be non-negative before sizes are derived from it, and b
// is below BLOCK_LIMIT before it is narrowed to a signed file number.
bool check_header(const ControlHeader& h, int32_t control_length, std::string* reason) {
  const int32_t n = h.record_count;
  if (n < 0 || h.dead_count < 0 || h.dead_count > n)
    return refuse(reason, "record count " + std::to_string(n) + " with " +
                              std::to_string(h.dead_count) + " dead records");
  const int64_t expected = control_file_size(n);
  if (control_length != expected)
    return refuse(reason, std::string(CONTROL_FILE_NAME) + " is " + std::to_string(control_length) +
                              " bytes, its counts give " + std::to_string(expected));
  // Without records the last block and current file carry no meaning, so they are not tested.
  if (n == 0) return true;
  const uint32_t b = h.last_block;
  if ((b == 0 && n > 1) || b >= BLOCK_LIMIT)
    return refuse(reason,
                  "last block " + std::to_string(b) + " for " + std::to_string(n) + " records");
  const int32_t file = static_cast<int32_t>(b / FILE_BLOCKS);
  // When B fills its file, the current file may already be the next one: for B = 81919 both 0 and
  // 1 pass.
  const bool full = (b + 1) % FILE_BLOCKS == 0;
  if (h.current_file != file && !(full && h.current_file == file + 1))
    return refuse(reason, "content file " + std::to_string(h.current_file) + " for last block " +
                              std::to_string(b));
  return true;
}

bool check_catalogue(const CatalogueFiles& files, std::string* reason, bool* leftover) {
  bool unused = false;
  if (leftover == nullptr) leftover = &unused;
  *leftover = false;
  // The header must pass first, since its count bounds the record loop and its last block sets how
  // many content entries are read. A refusal leaves *leftover false: only the last file can set
  // it, after its length has passed.
  return check_header(files.header, files.control_length, reason) && check_records(files, reason) &&
         check_content(files, reason, leftover);
}

uint32_t stored_row_bytes(int32_t length) {
  if (length <= 0 || length % SIGNATURE_ROWS != 0) return 0;
  const uint32_t row = static_cast<uint32_t>(length / SIGNATURE_ROWS);
  return row <= FULL_ROW_BYTES ? row : 0;
}

// The stride is the stored row length, not the needed one: with 3 bytes stored and 2 needed, row 1
// gives 3 * 1 + 2 - 1 = 4.
int32_t row_end_offset(const ControlHeader& header, int f, uint32_t stored, int r) {
  return static_cast<int32_t>(stored) * r + static_cast<int32_t>(content_row_bytes(header, f)) - 1;
}

uint8_t row_end_mask(const ControlHeader& header) {
  // Blocks fill a byte from the high bit: B = 9 uses 2 bits, and 0xFF00 >> 2 cut to a byte is
  // 0xC0. Zero means a full byte and needs its own case, as an unshifted 0xFF00 would give 0.
  const uint32_t used = (header.last_block % FILE_BLOCKS + 1) % 8;
  return used == 0 ? 0xFF : static_cast<uint8_t>(0xFF00 >> used);
}

// "REPORT.TXT" gives "REPORT" and ".TXT"; without a dot the extension is empty. At most 13 bytes
// are read, so the name may be a raw record field with no NUL.
void split_signature_name(const char* name, char base[RECORD_NAME_SIZE + 1],
                          char extension[RECORD_NAME_SIZE + 1]) {
  int n = 0;
  while (n < RECORD_NAME_SIZE && name[n] != '\0' && name[n] != '.') ++n;
  std::memcpy(base, name, n);
  base[n] = '\0';
  int e = 0;
  if (n < RECORD_NAME_SIZE && name[n] == '.')
    while (n + e < RECORD_NAME_SIZE && name[n + e] != '\0') ++e;
  std::memcpy(extension, name + n, e);
  extension[e] = '\0';
}

// Record 10 is byte 1, mask 0x20 of a row. Bits are only ORed in, so other records keep theirs and
// a repeated row does no harm. row must be large enough to hold bit i.
void enter_name(uint8_t* signature, uint32_t row, const char* name, int32_t i) {
  char parts[2][RECORD_NAME_SIZE + 1];
  split_signature_name(name, parts[0], parts[1]);
  for (const char* part : parts) {
    uint8_t rows[NAME_NGRAMS_MAX];
    const int n = name_ngrams(part, RECORD_NAME_SIZE, rows);
    for (int k = 0; k < n; ++k)
      signature[rows[k] * row + (static_cast<uint32_t>(i) >> 3)] |=
          static_cast<uint8_t>(0x80 >> (i & 7));
  }
}

// Rebuilds the rows enter_name would set for each name and stops at the first clear bit. Surplus
// bits go unnoticed, and n = 0 passes.
bool check_name_signature(const uint8_t* records, int32_t n, const uint8_t* signature,
                          std::string* reason) {
  const uint32_t row = signature_row_bytes(n);
  for (int32_t i = 0; i < n; ++i) {
    char parts[2][RECORD_NAME_SIZE + 1];
    // The name is the first field of a record, so it is split in place without decoding.
    split_signature_name(reinterpret_cast<const char*>(records + RECORD_SIZE * i), parts[0],
                         parts[1]);
    for (const char* part : parts) {
      uint8_t rows[NAME_NGRAMS_MAX];
      const int k = name_ngrams(part, RECORD_NAME_SIZE, rows);
      for (int j = 0; j < k; ++j)
        if ((signature[rows[j] * row + (static_cast<uint32_t>(i) >> 3)] & (0x80 >> (i & 7))) == 0)
          return refuse(reason, "the name signature does not find record " + std::to_string(i) +
                                    " in row " + std::to_string(rows[j]));
    }
  }
  return true;
}

}  // namespace kt9loc
