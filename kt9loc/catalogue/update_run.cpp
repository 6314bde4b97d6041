#include "kt9loc/catalogue/update_run.h"

#include <cstring>
#include <memory>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/catalogue/intake.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/parallel_scan.h"
#include "kt9loc/catalogue/restore.h"
#include "kt9loc/catalogue/signature_file.h"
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
  const int16_t work_list = catalogue().work_list;
  return dos::file_seek(work_list, offset, dos::SEEK_FROM_START) == offset &&
         dos::file_write(work_list, bytes, count) == static_cast<int32_t>(count);
}

// A failed write during the scan: message 67, then the normal end of the program.
ScanResult scan_write_failed() {
  Host* host = catalogue().host;
  host->error_line(MSG_TEMPORARY_WRITE_FAILED);
  host->clear_notice();
  return ScanResult::WRITE_FAILED;
}

// True when the record in the current-record buffer describes the directory entry as it is.
bool record_matches(const dos::FindEntry& entry) {
  const uint8_t* record = catalogue().record;
  return get_le32(record + RECORD_SIZE_AT) == entry.size &&
         get_le16(record + RECORD_DATE_AT) == entry.date &&
         get_le16(record + RECORD_TIME_AT) == entry.time;
}

// Whether a document of size bytes fits what is left of the content files.
enum class Fit { FITS, FULL, TOO_LARGE };
// A document of size bytes needs at most size / 256 + 1 blocks. When they would reach past
// the last content file, the catalogue is full (message 70); when they would not fit even an
// empty catalogue, the document can never be catalogued (message 73).
Fit fits_catalogue(uint32_t size) {
  const uint64_t needed = uint64_t{size} / WINDOW_BYTES + 1;
  if (uint64_t{catalogue().content.block} + needed <= BLOCK_LIMIT) return Fit::FITS;
  const bool too_large = needed > BLOCK_LIMIT;
  catalogue().host->error_line(too_large ? MSG_DOCUMENT_TOO_LARGE : MSG_CATALOGUE_FULL);
  return too_large ? Fit::TOO_LARGE : Fit::FULL;
}

// The documents of entries from first on were not indexed: the records they superseded
// describe the catalogued text again.
bool restore_superseded(int16_t first, int16_t count) {
  for (int16_t i = first; i < count; ++i)
    if (g_superseded[i] >= 0 && !write_record_state(g_superseded[i], STATE_ACTIVE)) {
      catalogue().host->error_line(MSG_CONTROL_WRITE_FAILED);
      return false;
    }
  return true;
}

}  // namespace

int16_t superseded_by_entry(int16_t i) {
  return i >= 0 && i < WORK_LIST_MAX ? g_superseded[i] : -1;
}

ScanResult scan_directory() {
  Catalogue& cat = catalogue();
  close_handle(&cat.work_list);
  // The marks the scan writes into an existing catalogue are taken back when the run does not
  // complete. A new catalogue has none, and the old files of a rebuild stay until Enter.
  cat.run_active = !cat.new_catalogue;
  cat.work_list = create_temporary(WORK_LIST_NAME);
  if (cat.work_list < 0) {
    cat.work_list = dos::CLOSED;
    cat.host->error_line(MSG_NO_WORK_LIST);
    return ScanResult::NO_WORK_LIST;
  }
  cat.work_count = 0;
  char pattern[CATALOGUE_PATH_SIZE];
  if (!catalogue_path(cat.directory, cat.file_spec, pattern, sizeof pattern))
    return ScanResult::LISTED;

  dos::FindState search;
  dos::FindEntry entry;
  for (int found = dos::find_first(pattern, 0, &search, &entry); found == 0;
       found = dos::find_next(&search, &entry)) {
    if ((entry.attribute & dos::ATTR_DIRECTORY) != 0 || entry.name[0] == '.') continue;
    char base[BASE_NAME_SIZE], extension[EXTENSION_SIZE];
    split_name(entry.name, base, extension);
    if (base[0] == '\0' || is_excluded(cat.exclusion_list, extension)) continue;
    // Whatever the exclusion list says: the catalogue's files change while it is updated.
    if (is_catalogue_file(entry.name)) continue;

    const int32_t count = cat.work_count;
    uint8_t name[RECORD_NAME_SIZE] = {};
    std::memcpy(name, entry.name, strnlen(entry.name, RECORD_NAME_SIZE - 1));
    if (!write_work_list(RECORD_SIZE * count, name, RECORD_NAME_SIZE)) return scan_write_failed();

    int16_t superseded = -1;
    if (cat.record_count > 0) {
      const int index = look_up_name(entry.name);
      // A record that cannot be read could be this document's: listing it anew would
      // catalogue it twice.
      if (index == LOOKUP_FAILED) return scan_write_failed();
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
    rest[RECORD_KIND_AT - RECORD_NAME_SIZE] = KIND_LISTED;
    if (!write_work_list(RECORD_SIZE * count + RECORD_NAME_SIZE, rest, ENTRY_REST_SIZE))
      return scan_write_failed();
    g_superseded[count] = superseded;
    ++cat.work_count;
    if (cat.work_count == WORK_LIST_MAX) break;
  }
  return ScanResult::LISTED;
}

IndexResult index_work_list(int16_t count) {
  Catalogue& cat = catalogue();
  Host* host = cat.host;
  cat.abandon = false;
  // The entries indexed so far; each one's record is written over the entry at this place, so
  // that the documents left out leave no gap.
  int16_t kept = 0;
  // With more threads, workers scan the documents ahead of this loop.
  std::unique_ptr<ParallelScan> workers;
  if (cat.scan_threads > 1 && count > 1)
    workers = std::make_unique<ParallelScan>(count, cat.scan_threads);
  for (int16_t i = 0; i < count; ++i) {
    uint8_t* record = cat.record;
    const int32_t offset = RECORD_SIZE * i;
    const bool read = dos::file_seek(cat.work_list, offset, dos::SEEK_FROM_START) == offset &&
                      dos::file_read(cat.work_list, record, RECORD_SIZE) == RECORD_SIZE;
    char name[RECORD_NAME_SIZE + 1] = {};
    if (read) std::memcpy(name, record, RECORD_NAME_SIZE);

    host->progress_next(i, count);
    if (!read) {
      host->progress_indexing(i);
      host->error_line(MSG_WORK_LIST_UNREADABLE);
      host->progress_done(i);
      return IndexResult::FAILED;
    }
    // The record count is a signed 16-bit field: the documents that fit are catalogued, the
    // rest stay listed for a later run.
    const bool records_full = cat.record_count + kept >= INT16_MAX;
    if (records_full) host->error_line(MSG_RECORDS_FULL);
    const Fit fit = records_full ? Fit::FULL : fits_catalogue(get_le32(record + RECORD_SIZE_AT));
    if (fit == Fit::FULL) {
      if (!restore_superseded(i, count)) return IndexResult::FAILED;
      cat.work_count = kept;
      return IndexResult::DONE;
    }
    IntakeResult intake = IntakeResult::SKIPPED;
    if (fit == Fit::FITS) {
      host->progress_indexing(i);
      char path[CATALOGUE_PATH_SIZE];
      if (catalogue_path(cat.directory, name, path, sizeof path))
        intake =
            workers ? workers->index_one_document(i, kept, path) : index_one_document(kept, path);
      else
        host->error_line(MSG_DOCUMENT_UNREADABLE);
    }
    host->progress_done(i);
    if (intake == IntakeResult::FAILED) return IndexResult::FAILED;
    if (intake == IntakeResult::INDEXED) {
      g_superseded[kept] = g_superseded[i];
      ++kept;
    } else if (!restore_superseded(i, static_cast<int16_t>(i + 1))) {
      // A document left out keeps the record it had.
      return IndexResult::FAILED;
    }
    if (cat.abandon) {
      if (host->confirm_abandon()) return IndexResult::ABANDONED;
      cat.abandon = false;
    }
  }
  cat.work_count = kept;
  return IndexResult::DONE;
}

void delete_catalogue() {
  Catalogue& cat = catalogue();
  const char* dir = cat.directory;
  char path[CATALOGUE_PATH_SIZE];
  close_handle(&cat.control_file);
  if (catalogue_path(dir, CONTROL_FILE_NAME, path, sizeof path)) dos::file_delete(path);
  close_handle(&cat.content.content_file);
  for (int d = 0; d < CONTENT_FILES_MAX; ++d) {
    char name[CONTENT_FILE_NAME_SIZE];
    content_file_name(d, name);
    if (!catalogue_path(dir, name, path, sizeof path) || dos::file_delete(path) != 0) break;
  }
  close_handle(&cat.work_list);
  close_handle(&cat.content.merge_file);
  if (catalogue_path(dir, MERGE_FILE_NAME, path, sizeof path)) dos::file_delete(path);
  // The work list lies in the current directory, where the scan made it.
  dos::file_delete(WORK_LIST_NAME);
}

}  // namespace kt9loc
