/*
 * Keeps one bit per block in each row of the buffer and, once the rows or the current file are
 * full, rewrites that content file with the new bits appended to every row. attach must run first,
 * then start_new or continue_after. After that set_hash marks bits, and next_block or
 * end_of_document closes each block through complete_block, which decides whether to flush. Bits
 * of a part-filled buffer stay in memory until the caller runs flush itself.
 */
#include "kt9loc/catalogue/signature_file.h"

#include <cstring>

#include "platform/dos/file.h"

namespace kt9loc {

namespace {

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

}  // namespace

int16_t create_temporary(const char* path) {
  dos::file_delete(path);
  return dos::file_create_new(path);
}

void ContentSignature::attach(uint8_t* bitmap, uint32_t bytes_per_row, uint8_t* copy,
                              const char* dir, Host* to) {
  buffer = bitmap;
  row_bytes = bytes_per_row;
  copy_buffer = copy;
  directory = dir;
  host = to;
}

void ContentSignature::close_files() {
  close_handle(&content_file);
  close_handle(&merge_file);
}

bool ContentSignature::fail(int message) {
  if (failure == 0) failure = message;
  host->error_line(message);
  return false;
}

bool ContentSignature::merge_write_failed() {
  close_files();
  fail(MSG_TEMPORARY_WRITE_FAILED);
  host->clear_notice();
  return false;
}

bool ContentSignature::merge_read_failed() {
  close_files();
  return fail(MSG_NO_CONTENT_FILE);
}

void ContentSignature::start_new() {
  block = 0;
  position = 0;
  file = 0;
  row_length = 0;
  shared = 0;
  last_block = 0;
  flushes = 0;
  failure = 0;
}

// Indexing resumes at the first free bit of a part-filled byte, so position starts at shared and
// flush can join old and new bits. With last = 41, n is 42: 6 bytes a row, 2 bits used in the
// sixth, position 2. flushes keeps its count here, while start_new zeroes it.
void ContentSignature::continue_after(uint32_t last) {
  block = last + 1;
  const uint32_t n = block % FILE_BLOCKS;
  row_length = (n + 7) / 8;
  shared = n % 8;
  position = static_cast<int32_t>(shared);
  // A full file is followed by the next one, whichever of the two the header named.
  file = static_cast<int16_t>(last / FILE_BLOCKS + (n == 0 ? 1 : 0));
  last_block = last;
  failure = 0;
}

bool ContentSignature::start_document() {
  if (block < BLOCK_LIMIT) return true;
  return fail(MSG_CATALOGUE_FULL);
}

// The flush comes before the limit check, so the block just finished is stored even when the
// document cannot go on.
bool ContentSignature::next_block() {
  if (!complete_block()) return false;
  if (block + 1 >= BLOCK_LIMIT) return fail(MSG_CATALOGUE_FULL);
  ++position;
  ++block;
  return true;
}

// The end bit must be set before complete_block, which may write out the buffer and reset
// position.
bool ContentSignature::end_of_document() {
  buffer[END_ROW * row_bytes + (static_cast<uint32_t>(position) >> 3)] |=
      static_cast<uint8_t>(0x80u >> (position & 7));
  if (!complete_block()) return false;
  last_block = block;
  ++position;
  ++block;
  return true;
}

bool ContentSignature::complete_block() {
  if (!completion_flushes()) return true;
  const uint32_t k = static_cast<uint32_t>(position) + 1;
  // A full file is tested first because it also moves on to the next file. position becomes -1 in
  // both branches since the callers then increment it to 0.
  if ((block + 1) % FILE_BLOCKS == 0) {
    if (!flush(k)) return false;
    ++file;
    row_length = 0;
    shared = 0;
    position = -1;
  } else {
    if (!flush(k)) return false;
    // The shared byte is already counted in row_length: 6 stored bytes with shared = 2 plus 64
    // buffer bytes give 69.
    row_length = row_length + row_bytes - (shared != 0 ? 1 : 0);
    shared = 0;
    position = -1;
  }
  return true;
}

// Each new row is kept old bytes followed by w buffer bytes. With row_length = 6, shared = 2 and k
// = 4, kept is 5 and w is 1, so the row stays 6 bytes long. The counters other than flushes are
// not advanced here; complete_block does that.
bool ContentSignature::flush(uint32_t k) {
  const uint32_t w = (k + 7) / 8;
  const uint32_t kept = shared != 0 ? row_length - 1 : row_length;
  // The counters keep every file within 81920 blocks, so a new row always fits one copy
  // buffer; a state that breaks this is refused rather than merged.
  if (kept + w > COPY_BUFFER_SIZE || w > row_bytes || file < 0 || file >= CONTENT_FILES_MAX)
    return merge_write_failed();

  char merge_path[CATALOGUE_PATH_SIZE];
  char file_path[CATALOGUE_PATH_SIZE];
  char name[CONTENT_FILE_NAME_SIZE];
  content_file_name(file, name);
  const bool paths = catalogue_path(directory, MERGE_FILE_NAME, merge_path, sizeof merge_path) &&
                     catalogue_path(directory, name, file_path, sizeof file_path);
  ++flushes;
  close_handle(&merge_file);
  if (paths) merge_file = create_temporary(merge_path);
  if (merge_file < 0) {
    merge_file = dos::CLOSED;
    return fail(MSG_NO_WORK_LIST);
  }
  close_handle(&content_file);
  if (row_length != 0) {
    content_file = dos::file_open(file_path, dos::OPEN_READ_WRITE);
    if (content_file < 0) {
      content_file = dos::CLOSED;
      close_handle(&merge_file);
      return fail(MSG_NO_CONTENT_FILE);
    }
  }

  for (int r = 0; r < SIGNATURE_ROWS; ++r) {
    uint8_t* row = buffer + r * row_bytes;
    if (row_length != 0) {
      if (dos::file_read(content_file, copy_buffer, row_length) != static_cast<int32_t>(row_length))
        return merge_read_failed();
      // The shared byte holds the file's last blocks in its top bits, the buffer's below.
      if (shared != 0) row[0] |= copy_buffer[row_length - 1];
    }
    // This overwrites the old shared byte in the copy buffer, so its bits must already be in
    // row[0].
    std::memcpy(copy_buffer + kept, row, w);
    const uint32_t length = kept + w;
    if (length != 0 &&
        dos::file_write(merge_file, copy_buffer, length) != static_cast<int32_t>(length))
      return merge_write_failed();
  }
  clear();
  close_handle(&merge_file);
  close_handle(&content_file);
  // One step replaces file d, so that a failure keeps the old file; without the check the
  // file would silently keep its old rows while the control file counts the new blocks.
  if (dos::file_replace(merge_path, file_path) != 0) return merge_write_failed();
  return true;
}

void ContentSignature::clear() {
  std::memset(buffer, 0, static_cast<size_t>(SIGNATURE_ROWS) * row_bytes);
}

// head covers from and the bits after it in its byte, tail the bits up to and including to. For 3
// .. 12 they are 0x1F in byte 0 and 0xF8 in byte 1; within one byte, 2 .. 4 gives 0x3F & 0xF8 =
// 0x38.
void ContentSignature::clear_positions(uint32_t from, uint32_t to) {
  const uint32_t first = from >> 3, last = to >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF00 >> ((to & 7) + 1));
  for (int r = 0; r < SIGNATURE_ROWS; ++r) {
    uint8_t* row = buffer + static_cast<size_t>(r) * row_bytes;
    if (first == last) {
      row[first] &= static_cast<uint8_t>(~(head & tail));
      continue;
    }
    row[first] &= static_cast<uint8_t>(~head);
    if (last > first + 1) std::memset(row + first + 1, 0, last - first - 1);
    row[last] &= static_cast<uint8_t>(~tail);
  }
}

}  // namespace kt9loc
