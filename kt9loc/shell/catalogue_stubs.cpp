// STAND-INS for the catalogue's routines, until the catalogue code replaces them: delete this
// file then. They behave as a directory without a catalogue: every cycle is a new catalogue,
// the scan lists the matching files as new documents, and an update run indexes nothing.
// Defined here: load_catalogue, show_counters, scan_directory, index_work_list,
// finish_update_run, failure_cleanup.
#include <cstring>

#include "kt9loc/shell/file_names.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

// Writes the low bytes of value, least significant first, whatever the machine's own byte order:
// 0x5A21 in two bytes becomes 21 then 5A.
void put_le(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void show_counters() {
  const Parameters& params = parameters();
  char field[4];
  for (int row = 0; row < 2; ++row) {
    // Messages 43 and 44 belong to screen rows 0 and 1; each is drawn before its zero count, which
    // goes over it at column 62.
    show_message(row == 0 ? 43 : 44, params.status_attr, params.highlight_attr);
    number_field(0, field, sizeof field);
    write_text(row, 62, sizeof field, params.status_attr, field);
  }
}

LoadResult load_catalogue() {
  RunState& st = run_state();
  // A list kept from the exclusion editor (left with Ctrl-Q) survives the reload; otherwise it is
  // reset here, before scan_directory() filters by it.
  if (!st.list_kept) reset_exclusion_list(parameters().exclusion_list);
  st.new_catalogue = true;
  show_counters();
  return LoadResult::NEW;
}

ScanResult scan_directory() {
  RunState& st = run_state();
  const Parameters& params = parameters();
  // The handle outlives a scan, so one left from an earlier cycle is closed before the list is
  // created anew.
  if (st.work_list != dos::CLOSED) dos::file_close(st.work_list);
  st.work_list = dos::file_create(WORK_LIST_NAME);
  if (st.work_list < 0) {
    // Back to CLOSED, so that the next scan does not try to close a failed handle.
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
  // Any nonzero result ends the loop, so a search that finds nothing still gives LISTED, with a
  // count of 0.
  for (int found = dos::find_first(pattern, 0, &search, &entry); found == 0;
       found = dos::find_next(&search, &entry)) {
    if ((entry.attribute & dos::ATTR_DIRECTORY) != 0 || entry.name[0] == '.') continue;
    char base[BASE_NAME_SIZE], extension[EXTENSION_SIZE];
    split_name(entry.name, base, extension);
    if (base[0] == '\0' || is_excluded(params.exclusion_list, extension)) continue;
    // Zeroed first, so that bytes not set below reach the file as zeros.
    uint8_t record[WORK_RECORD_SIZE] = {};
    std::memcpy(record, entry.name, WORK_NAME_SIZE);
    put_le(record + 21, entry.size, 4);
    put_le(record + 25, entry.date, 2);
    put_le(record + 27, entry.time, 2);
    record[29] = ' ';
    record[30] = 'I';
    dos::file_seek(st.work_list, WORK_RECORD_SIZE * st.work_count, dos::SEEK_FROM_START);
    // A short write counts as a failure too; work_count then still covers whole records only.
    if (dos::file_write(st.work_list, record, WORK_RECORD_SIZE) != WORK_RECORD_SIZE) {
      error_line(67);
      clear_line(12, params.normal_attr);
      clear_line(13, params.normal_attr);
      return ScanResult::WRITE_FAILED;
    }
    // The count is passed on as an int16_t, so it stops at 32767; the record just written stays
    // uncounted.
    if (st.work_count == INT16_MAX) break;
    ++st.work_count;
  }
  return ScanResult::LISTED;
}

IndexResult index_work_list(int16_t) {
  return IndexResult::DONE;
}

FinishResult finish_update_run(int16_t) {
  return FinishResult::CONTINUE;
}

void failure_cleanup() {
  end_program(0);
}

}  // namespace kt9loc
