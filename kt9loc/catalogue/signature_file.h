// The content signature: the bitmap buffer of 257 rows that gathers the trigram bits of the
// blocks being indexed, and its merge into the content signature files kt9loc0.tdx onwards
// through the merge file "kt9loc.@@@". It owns the indexing counters (next block, its bit
// position in the buffer, the current file, its stored row length and its shared bits) and
// the handles of the content file and the merge file.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/control_format.h"
#include "kt9loc/catalogue/host.h"

namespace kt9loc {

/// Size of the copy buffer, the catalogue's work buffer: one row of a full content file.
constexpr uint32_t COPY_BUFFER_SIZE = FULL_ROW_BYTES;

/// Creates a temporary of the catalogue (the work list, the merge file) afresh: a stale file
/// of that name is deleted first, then the file is created exclusively, never through a link.
/// Returns the handle, or a negative value.
int16_t create_temporary(const char* path);

/// The bitmap buffer and the indexing counters.
struct ContentSignature {
  uint8_t* buffer = nullptr;        ///< SIGNATURE_ROWS rows of row_bytes bytes
  uint32_t row_bytes = 0;           ///< R, 1 to 10240
  uint8_t* copy_buffer = nullptr;   ///< one row of a content file (10240 bytes)
  const char* directory = nullptr;  ///< the catalogue directory
  Host* host = nullptr;             ///< reports the failures
  int16_t content_file = -1;        ///< the content file being merged, -1 when closed
  int16_t merge_file = -1;          ///< the merge file while a merge (or the finishing step) runs

  uint32_t block = 0;       ///< G: the block being indexed (the next free one when idle)
  int32_t position = 0;     ///< m: its bit position in the buffer rows
  int16_t file = 0;         ///< d: the content file that receives the block
  uint32_t row_length = 0;  ///< L: bytes per row of file d as stored, 0 when it does not exist
  uint32_t shared = 0;      ///< p: blocks in the last byte of each row of file d (0 to 7)
  uint32_t last_block = 0;  ///< the last block of the last document completed
  uint32_t flushes = 0;     ///< merges of the buffer begun in this run
  /// The message of the first failure of the catalogue's own files (a merge, a full
  /// catalogue) since the counters were set; 0 while there is none. A document whose reading
  /// failed leaves it 0.
  int failure = 0;

  /// Uses the caller's buffers, catalogue directory and host.
  void attach(uint8_t* bitmap, uint32_t bytes_per_row, uint8_t* copy, const char* dir, Host* to);
  /// Closes the content file and the merge file where open.
  void close_files();
  /// Counters of a catalogue that holds no block yet.
  void start_new();
  /// Counters that continue a catalogue whose last block is last: the next block goes to the
  /// bit after it, in file last / 81920, or in the next file when that one is full.
  void continue_after(uint32_t last);

  /// Sets the bit of the current block in row h.
  void set_hash(uint8_t h) {
    buffer[h * row_bytes + (static_cast<uint32_t>(position) >> 3)] |=
        static_cast<uint8_t>(0x80u >> (position & 7));
  }
  /// True when completing the current block flushes the buffer: the block is the last that
  /// file d holds, or it takes the last bit of the buffer rows.
  bool completion_flushes() const {
    return (block + 1) % FILE_BLOCKS == 0 || static_cast<uint32_t>(position) + 1 == 8 * row_bytes;
  }
  /// Checks that a document can start at the current block; shows the full-catalogue error
  /// line and returns false when no content file could hold it.
  bool start_document();
  /// The current block is complete and the document goes on; false after a failed flush or
  /// when the next block would lie beyond the last content file.
  bool next_block();
  /// The current block is the document's last: marks it in the end row and completes it.
  /// last_block then holds its number. False after a failed flush.
  bool end_of_document();
  /// Merges bit positions 0 .. k - 1 of the buffer into file d and clears the buffer. Shows
  /// its own error line on failure.
  bool flush(uint32_t k);
  /// Sets the whole buffer to zero.
  void clear();
  /// Clears bit positions from .. to (inclusive) of every buffer row.
  /// REQUIRES: from <= to < 8 * row_bytes.
  void clear_positions(uint32_t from, uint32_t to);

 private:
  // After every completed block: flushes when file d or the buffer rows are full.
  bool complete_block();
  // A failed write of the merge file, or a read of file d that did not give its whole row
  // (merging on would lose the old bits): the files are closed and the error line shown.
  bool merge_write_failed();
  bool merge_read_failed();
  // Records the first failure and shows its error line.
  bool fail(int message);
};

}  // namespace kt9loc
