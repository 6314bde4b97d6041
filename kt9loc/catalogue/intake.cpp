#include "kt9loc/catalogue/intake.h"

#include <cstring>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/catalogue/fold_table.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/restore.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

// The suite's product tag, at bytes 2 to 7 of its documents.
constexpr char DOCUMENT_TAG[] = "KT9000";
constexpr int32_t DOCUMENT_TAG_AT = 2;
constexpr int32_t DOCUMENT_TAG_LENGTH = 6;
// A dBASE header carries the year of its last update; 80 and later qualify.
constexpr uint8_t DATABASE_YEAR_MIN = 0x50;

// Byte at of the head; a byte beyond a short document never matches (-1).
int head_byte(const uint8_t* head, int32_t length, int32_t at) {
  return at < length ? head[at] : -1;
}

// A document that cannot be taken in as the scan found it is left out of the run.
IntakeResult skipped(int16_t handle) {
  if (handle >= 0) dos::file_close(handle);
  catalogue().host->error_line(MSG_DOCUMENT_UNREADABLE);
  return IntakeResult::SKIPPED;
}

}  // namespace

ScannerMode scanner_mode_of(const uint8_t* head, int32_t length) {
  if (length < DOCUMENT_TAG_AT + DOCUMENT_TAG_LENGTH) return ScannerMode::PLAIN;
  return std::memcmp(head + DOCUMENT_TAG_AT, DOCUMENT_TAG, DOCUMENT_TAG_LENGTH) == 0
             ? ScannerMode::DOCUMENT
             : ScannerMode::PLAIN;
}

uint8_t document_kind(const char* extension, const uint8_t* head, int32_t length) {
  auto at = [&](int32_t i) { return head_byte(head, length, i); };
  if (folded_equal(extension, ".DBF")) {
    if (at(0) == 2 && at(5) >= DATABASE_YEAR_MIN) return KIND_DATABASE;
    if (at(0) == 3 && at(1) >= DATABASE_YEAR_MIN) return KIND_DATABASE;
  } else if (folded_equal(extension, ".WKS")) {
    // A worksheet begins with a beginning-of-file record: type 0, length 2.
    if (at(0) == 0 && at(1) == 0 && at(2) == 2 && at(3) == 0) return KIND_WORKSHEET;
  }
  return KIND_OTHER;
}

IntakeResult index_one_document(int16_t index, const char* path) {
  Catalogue& cat = catalogue();
  const int16_t handle = dos::file_open(path, dos::OPEN_READ);
  if (handle < 0) return skipped(handle);
  // A document rewritten since the scan would be catalogued under the size, date and time
  // of another text.
  const int32_t size = dos::file_seek(handle, 0, dos::SEEK_FROM_END);
  if (size < 0 || static_cast<uint32_t>(size) != get_le32(cat.record + RECORD_SIZE_AT))
    return skipped(handle);
  uint8_t head[DOCUMENT_HEAD_SIZE];
  const bool at_start = dos::file_seek(handle, 0, dos::SEEK_FROM_START) == 0;
  const int32_t length = at_start ? dos::file_read(handle, head, DOCUMENT_HEAD_SIZE) : -1;
  if (length < 0 || dos::file_seek(handle, 0, dos::SEEK_FROM_START) != 0) return skipped(handle);
  const ScannerMode mode = scanner_mode_of(head, length);

  const uint32_t first = cat.content.block;
  const DocumentStart start = document_start();
  const bool read = index_document(handle, mode, &cat.content, &cat.abandon);
  dos::file_close(handle);
  if (!read) return document_not_read(start);
  return record_document(index, path, first, head, length);
}

IntakeResult document_not_read(const DocumentStart& start) {
  Catalogue& cat = catalogue();
  // The scanner has shown why. A read of the document that failed leaves the catalogue's
  // files sound: its bits are taken back and the run goes on without it.
  if (cat.content.failure != 0) return IntakeResult::FAILED;
  if (forget_document(start)) return IntakeResult::SKIPPED;
  cat.host->error_line(MSG_NO_CONTENT_FILE);
  return IntakeResult::FAILED;
}

IntakeResult record_document(int16_t index, const char* path, uint32_t first, const uint8_t* head,
                             int32_t length) {
  Catalogue& cat = catalogue();
  cat.document_indexed = true;

  char base[BASE_NAME_SIZE], extension[EXTENSION_SIZE];
  split_name(path, base, extension);
  uint8_t* record = cat.record;
  std::memset(record, 0, RECORD_NAME_SIZE);
  const size_t base_length = std::strlen(base);
  std::memcpy(record, base, base_length);
  std::memcpy(record + base_length, extension, std::strlen(extension));
  put_le32(record + RECORD_FIRST_AT, first);
  put_le32(record + RECORD_LAST_AT, cat.content.last_block);
  record[RECORD_STATE_AT] = STATE_ACTIVE;
  record[RECORD_KIND_AT] = document_kind(extension, head, length);

  // The finishing step appends what stands here; a record left half written would be taken
  // as a document never indexed, so a failed rewrite fails the run.
  const int16_t work_list = cat.work_list;
  const int32_t offset = RECORD_SIZE * index;
  if (dos::file_seek(work_list, offset, dos::SEEK_FROM_START) != offset ||
      dos::file_write(work_list, record, RECORD_SIZE) != RECORD_SIZE) {
    cat.host->error_line(MSG_TEMPORARY_WRITE_FAILED);
    return IntakeResult::FAILED;
  }
  return IntakeResult::INDEXED;
}

}  // namespace kt9loc
