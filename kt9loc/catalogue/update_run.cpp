#include "kt9loc/catalogue/update_run.h"

#include <cstring>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/intake.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/signature_file.h"
#include "kt9loc/shell/file_names.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/review_screen.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

/// Bytes of a work-list entry after its name: blocks, size, date, time, state, kind.
constexpr int ENTRY_REST_SIZE = RECORD_SIZE - RECORD_NAME_SIZE;
/// A block ends only where a 256-byte window of the document begins, so a document of s bytes
/// has at most s / 256 + 1 blocks.
constexpr uint32_t WINDOW_BYTES = 256;
/// The work-list count is a signed 16-bit value.
constexpr int32_t WORK_LIST_MAX = INT16_MAX;

// For every work-list entry, the control-file record its document superseded (-1: none).
int16_t g_superseded[WORK_LIST_MAX];

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

// Writes count bytes at offset of the work list; false unless all were written.
bool write_work_list(int32_t offset, const uint8_t* bytes, uint32_t count) {
  const int16_t work_list = run_state().work_list;
  return dos::file_seek(work_list, offset, dos::SEEK_FROM_START) == offset &&
         dos::file_write(work_list, bytes, count) == static_cast<int32_t>(count);
}

// A failed write during the scan: message 67, then the normal end of the program.
ScanResult scan_write_failed() {
  const Parameters& params = parameters();
  error_line(67);
  clear_line(12, params.normal_attr);
  clear_line(13, params.normal_attr);
  return ScanResult::WRITE_FAILED;
}

// True when the record in the current-record buffer describes the directory entry as it is.
bool record_matches(const dos::FindEntry& entry) {
  const uint8_t* record = catalogue().record;
  return get_le32(record + RECORD_SIZE_AT) == entry.size &&
         get_le16(record + RECORD_DATE_AT) == entry.date &&
         get_le16(record + RECORD_TIME_AT) == entry.time;
}

// Message 64 after Escape while indexing: true when the user gives the run up.
bool abandon_confirmed() {
  const Parameters& params = parameters();
  const int col = show_message(64, params.normal_attr, params.highlight_attr);
  if (col >= 0) set_cursor(13, col);
  beep();
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') {
      clear_line(12, params.normal_attr);
      clear_line(13, params.normal_attr);
      return false;
    }
    beep();
  }
}

// A document of size bytes needs at most size / 256 + 1 blocks. When they would reach past
// the last content file, the catalogue is full: message 70 is shown.
bool fits_catalogue(uint32_t size) {
  const uint64_t needed = uint64_t{size} / WINDOW_BYTES + 1;
  if (uint64_t{catalogue().content.block} + needed <= BLOCK_LIMIT) return true;
  error_line(CATALOGUE_FULL_MESSAGE);
  return false;
}

// The documents of entries from first on were not indexed: the records they superseded
// describe the catalogued text again.
bool restore_superseded(int16_t first, int16_t count) {
  for (int16_t i = first; i < count; ++i)
    if (g_superseded[i] >= 0 && !write_record_state(g_superseded[i], STATE_ACTIVE)) {
      error_line(68);
      return false;
    }
  return true;
}

}  // namespace

int16_t superseded_by_entry(int16_t i) {
  return i >= 0 && i < WORK_LIST_MAX ? g_superseded[i] : -1;
}

ScanResult scan_directory() {
  RunState& st = run_state();
  const Parameters& params = parameters();
  Catalogue& cat = catalogue();
  close_handle(&st.work_list);
  st.work_list = dos::file_create(WORK_LIST_NAME);
  if (st.work_list < 0) {
    st.work_list = dos::CLOSED;
    error_line(17);
    return ScanResult::NO_WORK_LIST;
  }
  st.work_count = 0;
  char pattern[CATALOGUE_PATH_SIZE];
  if (!catalogue_path(params.catalogue_dir, params.file_spec, pattern, sizeof pattern))
    return ScanResult::LISTED;

  dos::FindState search;
  dos::FindEntry entry;
  for (int found = dos::find_first(pattern, 0, &search, &entry); found == 0;
       found = dos::find_next(&search, &entry)) {
    if ((entry.attribute & dos::ATTR_DIRECTORY) != 0 || entry.name[0] == '.') continue;
    char base[BASE_NAME_SIZE], extension[EXTENSION_SIZE];
    split_name(entry.name, base, extension);
    if (base[0] == '\0' || is_excluded(params.exclusion_list, extension)) continue;

    const int32_t count = st.work_count;
    uint8_t name[RECORD_NAME_SIZE] = {};
    std::memcpy(name, entry.name, strnlen(entry.name, RECORD_NAME_SIZE - 1));
    if (!write_work_list(RECORD_SIZE * count, name, RECORD_NAME_SIZE)) return scan_write_failed();

    int16_t superseded = -1;
    if (cat.record_count > 0) {
      const int index = look_up_name(entry.name);
      if (index >= 0) {
        if (record_matches(entry)) {
          // Left 'I' by a scan whose run never started, and unchanged again since.
          if (cat.record[RECORD_STATE_AT] == STATE_SUPERSEDED &&
              !write_record_state(index, STATE_ACTIVE))
            return scan_write_failed();
          continue;
        }
        if (!mark_superseded(index)) return scan_write_failed();
        superseded = static_cast<int16_t>(index);
      }
    }

    uint8_t rest[ENTRY_REST_SIZE] = {};
    put_le32(rest + (RECORD_SIZE_AT - RECORD_NAME_SIZE), entry.size);
    put_le16(rest + (RECORD_DATE_AT - RECORD_NAME_SIZE), entry.date);
    put_le16(rest + (RECORD_TIME_AT - RECORD_NAME_SIZE), entry.time);
    rest[RECORD_STATE_AT - RECORD_NAME_SIZE] = STATE_NOT_INDEXED;
    rest[RECORD_KIND_AT - RECORD_NAME_SIZE] = 'I';
    if (!write_work_list(RECORD_SIZE * count + RECORD_NAME_SIZE, rest, ENTRY_REST_SIZE))
      return scan_write_failed();
    g_superseded[count] = superseded;
    ++st.work_count;
    if (st.work_count == WORK_LIST_MAX) break;
  }
  return ScanResult::LISTED;
}

IndexResult index_work_list(int16_t count) {
  RunState& st = run_state();
  const Parameters& params = parameters();
  Catalogue& cat = catalogue();
  cat.abandon = false;
  for (int16_t i = 0; i < count; ++i) {
    uint8_t* record = cat.record;
    std::memset(record, 0, RECORD_SIZE);
    dos::file_seek(st.work_list, RECORD_SIZE * i, dos::SEEK_FROM_START);
    dos::file_read(st.work_list, record, RECORD_SIZE);
    char name[RECORD_NAME_SIZE + 1] = {};
    std::memcpy(name, record, RECORD_NAME_SIZE);

    const int v = i % PAGE_NAMES;
    if (v == 0) {
      show_work_list_page(i / PAGE_NAMES, count);
      set_cursor(PARK_ROW, PARK_COL);
    }
    const int row = list_row(v), col = list_col(v);
    if (!fits_catalogue(get_le32(record + RECORD_SIZE_AT))) {
      // The documents that fit are catalogued; the rest stay listed for a later run.
      if (!restore_superseded(i, count)) return IndexResult::FAILED;
      st.work_count = i;
      return IndexResult::DONE;
    }
    recolour_cells(row, col, PROGRESS_CELL_WIDTH, params.normal_attr | BLINK);

    char path[CATALOGUE_PATH_SIZE];
    bool indexed = catalogue_path(params.catalogue_dir, name, path, sizeof path);
    if (!indexed)
      error_line(27);
    else
      indexed = index_one_document(i, path);

    write_text(row, col - 1, 1, params.normal_attr, "*");
    recolour_cells(row, col, PROGRESS_CELL_WIDTH, params.normal_attr);
    // A failed document fails the run whatever the user asked: its entry is half written.
    if (!indexed) return IndexResult::FAILED;
    if (cat.abandon) {
      if (abandon_confirmed()) return IndexResult::ABANDONED;
      cat.abandon = false;
    }
  }
  return IndexResult::DONE;
}

void delete_catalogue() {
  RunState& st = run_state();
  const char* dir = parameters().catalogue_dir;
  char path[CATALOGUE_PATH_SIZE];
  close_handle(&st.control_file);
  if (catalogue_path(dir, CONTROL_FILE_NAME, path, sizeof path)) dos::file_delete(path);
  close_handle(&st.content_file);
  for (int d = 0; d < CONTENT_FILES_MAX; ++d) {
    char name[CONTENT_FILE_NAME_SIZE];
    content_file_name(d, name);
    if (!catalogue_path(dir, name, path, sizeof path) || dos::file_delete(path) != 0) break;
  }
  close_handle(&st.work_list);
  close_handle(&st.merge_file);
  if (catalogue_path(dir, MERGE_FILE_NAME, path, sizeof path)) dos::file_delete(path);
  // The work list lies in the current directory, where the scan made it.
  dos::file_delete(WORK_LIST_NAME);
}

void failure_cleanup() {
  delete_catalogue();
  // The catalogue is gone: no success.
  end_program(1);
}

}  // namespace kt9loc
