#include "kt9loc/catalogue/control_file.h"

#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/restore.h"
#include "kt9loc/catalogue/scanner.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

/// Records moved through the copy buffer at a time.
constexpr int32_t RECORDS_PER_CHUNK = static_cast<int32_t>(COPY_BUFFER_SIZE) / RECORD_SIZE;
/// The largest name signature: 32767 records, 64 rows and the accumulator.
constexpr uint32_t SIGNATURE_ROW_MAX = (INT16_MAX + 7) / 8;
constexpr uint32_t OWN_SIGNATURE_SIZE = SIGNATURE_ROWS * SIGNATURE_ROW_MAX;
/// A name part as the signature splits it: up to 13 characters and a NUL.
constexpr int NAME_PART_SIZE = RECORD_NAME_SIZE + 1;

// The signature of a catalogue larger than the bitmap buffer rows allow (N > 8 R).
uint8_t g_own_signature[OWN_SIGNATURE_SIZE];

// The records of the control file as the look-up reads them: all N at once, at the first
// look-up after a load, then kept in step with every state written into the file, so that a
// scan of a large directory reads each record once rather than once for every candidate.
constexpr int32_t RECORDS_HELD_MAX = INT16_MAX;
uint8_t g_records[RECORDS_HELD_MAX * RECORD_SIZE];
// Records held in g_records; -1 when they are to be read again.
int32_t g_records_held = -1;

void forget_records() {
  g_records_held = -1;
}

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

// Points the name signature at memory for rows of s bytes and clears it.
void use_signature_rows(uint32_t s) {
  Catalogue& cat = catalogue();
  const uint32_t need = SIGNATURE_ROWS * s;
  cat.signature = need <= cat.bitmap_size ? cat.bitmap_buffer : g_own_signature;
  cat.signature_row = s;
  if (need != 0) std::memset(cat.signature, 0, need);
}

// Reads record index into the current-record buffer; false when it is not all there.
bool read_record(int32_t index) {
  Catalogue& cat = catalogue();
  if (index >= 0 && index < g_records_held) {
    std::memcpy(cat.record, g_records + RECORD_SIZE * index, RECORD_SIZE);
    return true;
  }
  const int16_t handle = cat.control_file;
  if (dos::file_seek(handle, record_offset(index), dos::SEEK_FROM_START) != record_offset(index))
    return false;
  return dos::file_read(handle, cat.record, RECORD_SIZE) == RECORD_SIZE;
}

// Reads all records of the control file into g_records, unless they are held already. When
// they cannot all be read, none is held and each is read on its own, as it is needed.
void hold_records(int32_t records) {
  if (g_records_held == records) return;
  g_records_held = -1;
  if (records <= 0 || records > RECORDS_HELD_MAX) return;
  const int16_t handle = catalogue().control_file;
  const int32_t bytes = RECORD_SIZE * records;
  if (dos::file_seek(handle, record_offset(0), dos::SEEK_FROM_START) == record_offset(0) &&
      dos::file_read(handle, g_records, static_cast<uint32_t>(bytes)) == bytes)
    g_records_held = records;
}

// Reads count bytes at offset of handle into out; false unless all of them were read.
bool read_at(int16_t handle, int32_t offset, uint8_t* out, uint32_t count) {
  if (dos::file_seek(handle, offset, dos::SEEK_FROM_START) != offset) return false;
  return count == 0 || dos::file_read(handle, out, count) == static_cast<int32_t>(count);
}

// Writes count bytes at offset of handle; false unless all of them were written.
bool write_at(int16_t handle, int32_t offset, const uint8_t* bytes, uint32_t count) {
  if (dos::file_seek(handle, offset, dos::SEEK_FROM_START) != offset) return false;
  return count == 0 || dos::file_write(handle, bytes, count) == static_cast<int32_t>(count);
}

// A read or a write of the finishing step failed.
bool control_write_failed() {
  Host* host = catalogue().host;
  host->error_line(MSG_CONTROL_WRITE_FAILED);
  host->clear_long_notice();
  return false;
}

// ANDs the signature rows of the n-grams of a name part into the accumulator.
void narrow_by_name_part(const char* part, uint8_t* accumulator) {
  const Catalogue& cat = catalogue();
  uint8_t rows[NAME_NGRAMS_MAX];
  const int n = name_ngrams(part, RECORD_NAME_SIZE, rows);
  // The row length is held in a local: the byte stores into the accumulator could otherwise
  // change it, as far as the compiler knows, and the loop would neither unroll nor vectorise.
  const uint32_t bytes = cat.signature_row;
  for (int k = 0; k < n; ++k) {
    const uint8_t* row = cat.signature + rows[k] * bytes;
    for (uint32_t j = 0; j < bytes; ++j) accumulator[j] &= row[j];
  }
}

// The content files up to the one of block B as the check reads them: the length of each, and
// the last byte of each row of the last one. False when a file that is there cannot be read.
bool read_content_shapes(const ControlHeader& header, ContentFileShape* shapes) {
  const int files = content_files_of(header);
  for (int f = 0; f < files; ++f) {
    char name[CONTENT_FILE_NAME_SIZE];
    char path[CATALOGUE_PATH_SIZE];
    content_file_name(f, name);
    ContentFileShape& shape = shapes[f];
    shape.length = -1;
    if (!catalogue_path(catalogue().directory, name, path, sizeof path)) return true;
    const int16_t handle = dos::file_open(path, dos::OPEN_READ);
    if (handle < 0) return true;
    shape.length = dos::file_seek(handle, 0, dos::SEEK_FROM_END);
    const uint32_t stored = stored_row_bytes(shape.length);
    bool read = true;
    if (f + 1 == files && stored >= content_row_bytes(header, f))
      for (int r = 0; read && r < SIGNATURE_ROWS; ++r)
        read = read_at(handle, row_end_offset(header, f, stored, r), &shape.row_ends[r], 1);
    dos::file_close(handle);
    if (!read) return false;
  }
  return true;
}

void show_counters() {
  const Catalogue& cat = catalogue();
  cat.host->show_counters(cat.record_count - cat.dead_count, cat.dead_count);
}

}  // namespace

Catalogue& catalogue() {
  static Catalogue state;
  return state;
}

void attach_catalogue(Host* host, uint8_t* copy, uint8_t* bitmap, uint32_t bitmap_bytes,
                      const char* dir, const char* spec, char* exclusions) {
  Catalogue& cat = catalogue();
  cat.host = host;
  cat.copy_buffer = copy;
  cat.bitmap_buffer = bitmap;
  cat.bitmap_size = bitmap_bytes;
  cat.directory = dir;
  cat.file_spec = spec;
  cat.exclusion_list = exclusions;
  cat.content.attach(bitmap, bitmap_bytes / SIGNATURE_ROWS, copy, dir, host);
}

void close_catalogue_files() {
  Catalogue& cat = catalogue();
  close_handle(&cat.control_file);
  close_handle(&cat.work_list);
  cat.content.close_files();
}

void start_new_catalogue() {
  Catalogue& cat = catalogue();
  forget_records();
  cat.record_count = 0;
  cat.dead_count = 0;
  cat.last_block = 0;
  cat.content.start_new();
  use_signature_rows(0);
  cat.new_catalogue = true;
  show_counters();
}

ControlState read_control_file(bool rebuild, bool list_kept) {
  Catalogue& cat = catalogue();
  forget_records();
  cat.record_count = 0;
  cat.dead_count = 0;
  cat.last_block = 0;
  cat.document_indexed = false;
  cat.abandon = false;
  cat.new_catalogue = false;
  cat.run_active = false;
  cat.loaded.record_count = 0;
  cat.loaded.dead_count = 0;
  cat.loaded.last_block = 0;
  cat.content.start_new();
  if (rebuild) {
    start_new_catalogue();
    return ControlState::NEW;
  }

  close_handle(&cat.control_file);
  char path[CATALOGUE_PATH_SIZE];
  if (catalogue_path(cat.directory, CONTROL_FILE_NAME, path, sizeof path))
    cat.control_file = dos::file_open(path, dos::OPEN_READ_WRITE);
  if (cat.control_file < 0) {
    cat.control_file = dos::CLOSED;
    if (!list_kept) reset_exclusion_list(cat.exclusion_list);
    start_new_catalogue();
    return ControlState::NEW;
  }

  // A first run or a rebuild empties the control file when it starts: one that never came to
  // its end left a catalogue that holds nothing yet.
  if (dos::file_seek(cat.control_file, 0, dos::SEEK_FROM_END) == CONTROL_FILE_EMPTIED) {
    close_handle(&cat.control_file);
    if (!list_kept) reset_exclusion_list(cat.exclusion_list);
    start_new_catalogue();
    return ControlState::NEW;
  }

  uint8_t bytes[HEADER_SIZE];
  CatalogueFiles files;
  const uint32_t header_bytes = list_kept ? HEADER_EXCLUSIONS_AT : HEADER_SIZE;
  bool consistent = read_at(cat.control_file, 0, bytes, header_bytes);
  if (consistent) {
    decode_header(bytes, &files.header, !list_kept);
    if (!list_kept) std::memcpy(cat.exclusion_list, files.header.exclusion_list, EXCLUSION_BYTES);
    files.control_length = dos::file_seek(cat.control_file, 0, dos::SEEK_FROM_END);
  }
  std::string reason;
  consistent = consistent && check_header(files.header, files.control_length, &reason);
  const int32_t records = files.header.record_count;
  // The records are held for the look-ups of the scan; the content files are read only as
  // far as the check needs them.
  ContentFileShape shapes[CONTENT_FILES_MAX];
  bool leftover = false;
  if (consistent && records > 0) {
    hold_records(records);
    files.records = g_records;
    files.content = shapes;
    consistent = g_records_held == records && read_content_shapes(files.header, shapes) &&
                 check_catalogue(files, &reason, &leftover);
  }

  if (consistent && records > 0) {
    const uint32_t s = signature_row_bytes(records);
    use_signature_rows(s);
    consistent = read_at(cat.control_file, record_offset(records), cat.signature, NAME_ROWS * s) &&
                 check_name_signature(g_records, records, cat.signature, &reason);
  }
  // What an update run that did not complete merged past B goes before anything is merged
  // again: the next merge reads the rows as long as B makes them.
  if (consistent && leftover)
    consistent = cut_back_content(cat.directory, true, files.header.last_block,
                                  content_files_of(files.header) - 1, cat.copy_buffer);
  if (!consistent) {
    forget_records();
    close_handle(&cat.control_file);
    use_signature_rows(0);
    return ControlState::INCONSISTENT;
  }
  if (records == 0) {
    use_signature_rows(0);
  } else {
    cat.record_count = static_cast<int16_t>(records);
    cat.dead_count = files.header.dead_count;
    cat.last_block = files.header.last_block;
    cat.content.continue_after(files.header.last_block);
    for (int32_t i = 0; i < records; ++i)
      cat.loaded.states[i] = g_records[RECORD_SIZE * i + RECORD_STATE_AT];
  }
  cat.loaded.record_count = cat.record_count;
  cat.loaded.dead_count = cat.dead_count;
  cat.loaded.last_block = cat.last_block;
  show_counters();
  return ControlState::LOADED;
}

int look_up_name(const char* name) {
  Catalogue& cat = catalogue();
  const int32_t records = cat.record_count;
  if (records <= 0 || cat.signature == nullptr) return -1;
  char searched[NAME_PART_SIZE] = {};
  std::strncpy(searched, name, RECORD_NAME_SIZE);
  char base[NAME_PART_SIZE], extension[NAME_PART_SIZE];
  split_signature_name(searched, base, extension);
  uint8_t* accumulator = cat.signature + END_ROW * cat.signature_row;
  std::memset(accumulator, 0xFF, cat.signature_row);
  narrow_by_name_part(base, accumulator);
  narrow_by_name_part(extension, accumulator);

  // The candidates, in ascending order: a byte of the accumulator at a time, skipping the
  // bytes whose eight records were all ruled out.
  hold_records(records);
  int32_t folded_match = -1;
  const uint32_t bytes = cat.signature_row;
  for (uint32_t j = 0; j < bytes; ++j) {
    const uint8_t candidates = accumulator[j];
    if (candidates == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((candidates & (0x80 >> bit)) == 0) continue;
      const int32_t i = static_cast<int32_t>(j * 8 + static_cast<uint32_t>(bit));
      if (i >= records) break;
      if (!read_record(i)) return LOOKUP_FAILED;
      char stored[NAME_PART_SIZE] = {};
      std::memcpy(stored, cat.record, RECORD_NAME_SIZE);
      if (!folded_equal(stored, searched) || cat.record[RECORD_STATE_AT] == STATE_DEAD) continue;
      // On this host MEMO.TXT and memo.txt can both exist; each keeps its own record.
      if (std::strcmp(stored, searched) == 0) return i;
      if (folded_match < 0) folded_match = i;
    }
  }
  if (folded_match < 0) return -1;
  return read_record(folded_match) ? folded_match : LOOKUP_FAILED;
}

bool write_record_state(int index, uint8_t state) {
  const bool written =
      write_at(catalogue().control_file, record_offset(index) + RECORD_STATE_AT, &state, 1);
  if (!written) {
    forget_records();
  } else if (index >= 0 && index < g_records_held) {
    g_records[RECORD_SIZE * index + RECORD_STATE_AT] = state;
  }
  return written;
}

bool restore_record_states() {
  Catalogue& cat = catalogue();
  const LoadedCatalogue& loaded = cat.loaded;
  forget_records();
  if (loaded.record_count <= 0) return true;
  if (cat.control_file == dos::CLOSED) {
    char path[CATALOGUE_PATH_SIZE];
    if (catalogue_path(cat.directory, CONTROL_FILE_NAME, path, sizeof path))
      cat.control_file = dos::file_open(path, dos::OPEN_READ_WRITE);
    if (cat.control_file < 0) {
      cat.control_file = dos::CLOSED;
      return false;
    }
  }
  uint8_t* chunk = cat.copy_buffer;
  for (int32_t first = 0; first < loaded.record_count; first += RECORDS_PER_CHUNK) {
    int32_t n = loaded.record_count - first;
    if (n > RECORDS_PER_CHUNK) n = RECORDS_PER_CHUNK;
    if (!read_at(cat.control_file, record_offset(first), chunk, RECORD_SIZE * n)) return false;
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t state = loaded.states[first + k];
      if (chunk[RECORD_SIZE * k + RECORD_STATE_AT] != state &&
          !write_at(cat.control_file, record_offset(first + k) + RECORD_STATE_AT, &state, 1))
        return false;
    }
  }
  return true;
}

bool mark_superseded(int index) {
  return write_record_state(index, STATE_SUPERSEDED);
}

bool finish_catalogue(int16_t count, bool* compaction) {
  Catalogue& cat = catalogue();
  ContentSignature& content = cat.content;
  *compaction = false;
  forget_records();

  if (cat.document_indexed) {
    cat.last_block = content.last_block;
    cat.host->show_notice(MSG_WRITING_SIGNATURE);
    // A catalogue that has reached the end of its last content file has nothing left to merge.
    if (content.file < CONTENT_FILES_MAX && !content.flush(static_cast<uint32_t>(content.position)))
      return false;
  }

  const int32_t old_records = cat.record_count;
  const int32_t records = old_records + (count > 0 ? count : 0);
  if (records > INT16_MAX) return control_write_failed();

  // The new control file is written whole beside the old one, in the merge file, and then
  // takes its place in one step: a run stopped at any point leaves the old control file or
  // the new one, never a mixture of the two.
  char new_path[CATALOGUE_PATH_SIZE];
  char control_path[CATALOGUE_PATH_SIZE];
  int16_t& merge = content.merge_file;
  close_handle(&merge);
  if (catalogue_path(cat.directory, MERGE_FILE_NAME, new_path, sizeof new_path) &&
      catalogue_path(cat.directory, CONTROL_FILE_NAME, control_path, sizeof control_path))
    merge = create_temporary(new_path);
  if (merge < 0) {
    merge = dos::CLOSED;
    return control_write_failed();
  }
  uint8_t header[HEADER_SIZE] = {};
  if (!write_at(merge, 0, header, HEADER_SIZE)) return control_write_failed();

  // The old records with their states settled, then the work list in state 'A': sizes summed
  // and every record entered in the new name signature. A record that cannot be read fails
  // the step as a failed write does: nothing but whole records goes into the new file.
  const uint32_t s = signature_row_bytes(records);
  if (cat.bitmap_size != 0) std::memset(cat.bitmap_buffer, 0, cat.bitmap_size);
  use_signature_rows(s);
  uint32_t total = 0, dead_bytes = 0;
  uint8_t* chunk = cat.copy_buffer;
  for (int32_t first = 0; first < records;) {
    const bool old = first < old_records;
    int32_t n = (old ? old_records : records) - first;
    if (n > RECORDS_PER_CHUNK) n = RECORDS_PER_CHUNK;
    const uint32_t bytes = static_cast<uint32_t>(RECORD_SIZE * n);
    if (old ? !read_at(cat.control_file, record_offset(first), chunk, bytes)
            : !read_at(cat.work_list, RECORD_SIZE * (first - old_records), chunk, bytes))
      return control_write_failed();
    for (int32_t k = 0; k < n; ++k) {
      uint8_t* record = chunk + RECORD_SIZE * k;
      if (!old) {
        record[RECORD_STATE_AT] = STATE_ACTIVE;
      } else if (record[RECORD_STATE_AT] == STATE_SUPERSEDED) {
        record[RECORD_STATE_AT] = STATE_DEAD;
        ++cat.dead_count;
      }
      const uint32_t size = get_le32(record + RECORD_SIZE_AT);
      total += size;
      if (record[RECORD_STATE_AT] == STATE_DEAD) dead_bytes += size;
      enter_name(cat.signature, cat.signature_row, reinterpret_cast<const char*>(record),
                 first + k);
    }
    if (!write_at(merge, record_offset(first), chunk, bytes)) return control_write_failed();
    first += n;
  }
  cat.record_count = static_cast<int16_t>(records);
  if (!write_at(merge, record_offset(records), cat.signature, NAME_ROWS * s))
    return control_write_failed();

  ControlHeader fields;
  fields.record_count = cat.record_count;
  fields.dead_count = cat.dead_count;
  fields.current_file = content.file;
  fields.last_block = cat.last_block;
  std::memcpy(fields.exclusion_list, cat.exclusion_list, EXCLUSION_BYTES);
  encode_header(fields, header);
  if (!write_at(merge, 0, header, HEADER_SIZE)) return control_write_failed();
  close_handle(&merge);
  close_handle(&cat.control_file);
  if (dos::file_replace(new_path, control_path) != 0) return control_write_failed();
  // The run is complete: there is nothing to take back from here on.
  cat.run_active = false;
  show_counters();

  const uint64_t share = total == 0 ? 0 : uint64_t{dead_bytes} * 200 / total;
  *compaction = share >= COMPACTION_SHARE && records > COMPACTION_RECORDS;
  return true;
}

}  // namespace kt9loc
