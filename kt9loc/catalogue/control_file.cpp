#include "kt9loc/catalogue/control_file.h"

#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/scanner.h"
#include "kt9loc/shell/file_names.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

/// Bytes of a counter field on the screen.
constexpr int COUNTER_WIDTH = 4;
constexpr int COUNTER_COL = 62;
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

int32_t record_offset(int32_t index) {
  return HEADER_SIZE + RECORD_SIZE * index;
}

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

// Splits a name as the signature does: the base up to the first ".", a NUL or 13 characters,
// the extension from the "." up to the NUL (within the 13 characters).
void split_signature_name(const char* name, char base[NAME_PART_SIZE],
                          char extension[NAME_PART_SIZE]) {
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

// Points the name signature at memory for rows of s bytes and clears it.
void use_signature_rows(uint32_t s) {
  Catalogue& cat = catalogue();
  const RunState& st = run_state();
  const uint32_t need = SIGNATURE_ROWS * s;
  cat.signature = need <= st.bitmap_size ? st.bitmap_buffer : g_own_signature;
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
  const int16_t handle = run_state().control_file;
  if (dos::file_seek(handle, record_offset(index), dos::SEEK_FROM_START) < 0) return false;
  return dos::file_read(handle, cat.record, RECORD_SIZE) == RECORD_SIZE;
}

// Reads all records of the control file into g_records, unless they are held already. When
// they cannot all be read, none is held and each is read on its own, as it is needed.
void hold_records(int32_t records) {
  if (g_records_held == records) return;
  g_records_held = -1;
  if (records <= 0 || records > RECORDS_HELD_MAX) return;
  const int16_t handle = run_state().control_file;
  const int32_t bytes = RECORD_SIZE * records;
  if (dos::file_seek(handle, record_offset(0), dos::SEEK_FROM_START) == record_offset(0) &&
      dos::file_read(handle, g_records, static_cast<uint32_t>(bytes)) == bytes)
    g_records_held = records;
}

// Reads count bytes at offset of handle into out; a short read leaves zeros.
void read_at(int16_t handle, int32_t offset, uint8_t* out, uint32_t count) {
  std::memset(out, 0, count);
  if (dos::file_seek(handle, offset, dos::SEEK_FROM_START) < 0) return;
  dos::file_read(handle, out, count);
}

// Writes count bytes at offset of handle; false unless all of them were written.
bool write_at(int16_t handle, int32_t offset, const uint8_t* bytes, uint32_t count) {
  if (dos::file_seek(handle, offset, dos::SEEK_FROM_START) != offset) return false;
  return count == 0 || dos::file_write(handle, bytes, count) == static_cast<int32_t>(count);
}

// A write of the finishing step failed.
bool control_write_failed() {
  error_line(68);
  for (int row = 12; row <= 14; ++row) clear_line(row, parameters().normal_attr);
  return false;
}

// Sets bit i in the signature rows of the n-grams of a name part.
void enter_name_part(const char* part, int32_t i) {
  Catalogue& cat = catalogue();
  uint8_t rows[NAME_NGRAMS_MAX];
  const int n = name_ngrams(part, RECORD_NAME_SIZE, rows);
  for (int k = 0; k < n; ++k)
    cat.signature[rows[k] * cat.signature_row + (i >> 3)] |= static_cast<uint8_t>(0x80 >> (i & 7));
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

// The header checks; true when the counters can be continued.
bool header_consistent(int32_t records, int32_t dead, int32_t d, uint32_t last,
                       int32_t file_length) {
  if (records < 0 || dead < 0 || dead > records) return false;
  const int64_t expected = HEADER_SIZE + int64_t{RECORD_SIZE} * records +
                           int64_t{NAME_ROWS} * signature_row_bytes(records);
  if (file_length != expected) return false;
  if (records == 0) return true;
  if (last == 0 && records > 1) return false;
  if (last >= BLOCK_LIMIT) return false;
  const uint32_t file = last / FILE_BLOCKS;
  const bool full = (last + 1) % FILE_BLOCKS == 0;
  return static_cast<uint32_t>(d) == file || (full && static_cast<uint32_t>(d) == file + 1);
}

// Every record covers blocks that the content signature holds: first <= last <= B.
bool records_within(int16_t handle, int32_t records, uint32_t last) {
  uint8_t* chunk = run_state().copy_buffer;
  for (int32_t first = 0; first < records; first += RECORDS_PER_CHUNK) {
    int32_t n = records - first;
    if (n > RECORDS_PER_CHUNK) n = RECORDS_PER_CHUNK;
    const int32_t bytes = RECORD_SIZE * n;
    if (dos::file_seek(handle, record_offset(first), dos::SEEK_FROM_START) !=
            record_offset(first) ||
        dos::file_read(handle, chunk, static_cast<uint32_t>(bytes)) != bytes)
      return false;
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t* record = chunk + RECORD_SIZE * k;
      const uint32_t from = get_le32(record + RECORD_FIRST_AT);
      const uint32_t to = get_le32(record + RECORD_LAST_AT);
      if (from > to || to > last) return false;
    }
  }
  return true;
}

// The content files agree with the header's last block B: every file before the one of block
// B is full, that one holds exactly the blocks up to B, and no bit lies past B in its rows. A
// run stopped after a merge but before its control file was written leaves longer rows, or
// bits past B in the shared last byte, and is caught here. Files after it are not looked at:
// after a rebuild older ones may still stand there, and the next merge starts them afresh.
bool content_agrees(const char* dir, uint32_t last) {
  const uint32_t last_file = last / FILE_BLOCKS;
  const uint32_t blocks = last % FILE_BLOCKS + 1;
  for (uint32_t f = 0; f <= last_file; ++f) {
    char name[CONTENT_FILE_NAME_SIZE];
    char path[CATALOGUE_PATH_SIZE];
    content_file_name(static_cast<int>(f), name);
    if (!catalogue_path(dir, name, path, sizeof path)) return false;
    const int16_t handle = dos::file_open(path, dos::OPEN_READ);
    if (handle < 0) return false;
    const int32_t row = static_cast<int32_t>(f < last_file ? COPY_BUFFER_SIZE : (blocks + 7) / 8);
    bool agrees = dos::file_seek(handle, 0, dos::SEEK_FROM_END) == SIGNATURE_ROWS * row;
    const uint8_t unused = static_cast<uint8_t>(0xFF >> (blocks % 8));
    if (f == last_file && blocks % 8 != 0)
      for (int r = 0; agrees && r < SIGNATURE_ROWS; ++r) {
        const int32_t at = r * row + row - 1;
        uint8_t byte = 0;
        agrees = dos::file_seek(handle, at, dos::SEEK_FROM_START) == at &&
                 dos::file_read(handle, &byte, 1) == 1 && (byte & unused) == 0;
      }
    dos::file_close(handle);
    if (!agrees) return false;
  }
  return true;
}

// The compaction question; rebuild or leave.
FinishResult ask_compaction() {
  const Parameters& params = parameters();
  clear_line(12, params.normal_attr);
  clear_line(13, params.normal_attr);
  show_message(62, params.normal_attr, params.highlight_attr);
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y' || key == CMD_REBUILD) {
      clear_line(12, params.normal_attr);
      clear_line(13, params.normal_attr);
      return FinishResult::REBUILD;
    }
    if (key == 'N' || key == 'n' || key == KEY_ESCAPE) return FinishResult::LEAVE;
    beep();
  }
}

}  // namespace

Catalogue& catalogue() {
  static Catalogue state;
  return state;
}

uint32_t signature_row_bytes(int32_t records) {
  return records <= 0 ? 0 : (static_cast<uint32_t>(records) + 7) / 8;
}

void show_counters() {
  const Parameters& params = parameters();
  const Catalogue& cat = catalogue();
  const int32_t values[2] = {cat.record_count - cat.dead_count, cat.dead_count};
  char field[COUNTER_WIDTH];
  for (int row = 0; row < 2; ++row) {
    show_message(row == 0 ? 43 : 44, params.status_attr, params.highlight_attr);
    number_field(values[row], field, COUNTER_WIDTH);
    write_text(row, COUNTER_COL, COUNTER_WIDTH, params.status_attr, field);
  }
}

void start_new_catalogue() {
  Catalogue& cat = catalogue();
  forget_records();
  cat.record_count = 0;
  cat.dead_count = 0;
  cat.last_block = 0;
  cat.content.start_new();
  use_signature_rows(0);
  run_state().new_catalogue = true;
  show_counters();
}

ControlState read_control_file() {
  Catalogue& cat = catalogue();
  RunState& st = run_state();
  Parameters& params = parameters();
  forget_records();
  cat.record_count = 0;
  cat.dead_count = 0;
  cat.last_block = 0;
  cat.document_indexed = false;
  cat.abandon = false;
  cat.content.attach(st.bitmap_buffer, st.row_bytes, st.copy_buffer, params.catalogue_dir);
  cat.content.start_new();
  if (st.rebuild) {
    start_new_catalogue();
    return ControlState::NEW;
  }

  close_handle(&st.control_file);
  char path[CATALOGUE_PATH_SIZE];
  if (catalogue_path(params.catalogue_dir, CONTROL_FILE_NAME, path, sizeof path))
    st.control_file = dos::file_open(path, dos::OPEN_READ_WRITE);
  if (st.control_file < 0) {
    st.control_file = dos::CLOSED;
    if (!st.list_kept) reset_exclusion_list(params.exclusion_list);
    start_new_catalogue();
    return ControlState::NEW;
  }

  uint8_t header[HEADER_SIZE];
  const uint32_t header_bytes = st.list_kept ? HEADER_EXCLUSIONS_AT : HEADER_SIZE;
  bool readable =
      dos::file_seek(st.control_file, 0, dos::SEEK_FROM_START) == 0 &&
      dos::file_read(st.control_file, header, header_bytes) == static_cast<int32_t>(header_bytes);
  if (readable && !st.list_kept)
    std::memcpy(params.exclusion_list, header + HEADER_EXCLUSIONS_AT, EXCLUSION_BYTES);
  const int32_t records = readable ? static_cast<int16_t>(get_le16(header)) : 0;
  const int32_t dead = readable ? static_cast<int16_t>(get_le16(header + 2)) : 0;
  const int32_t d = readable ? static_cast<int16_t>(get_le16(header + 4)) : 0;
  const uint32_t last = readable ? get_le32(header + 6) : 0;
  const int32_t length = readable ? dos::file_seek(st.control_file, 0, dos::SEEK_FROM_END) : -1;
  bool consistent = readable && header_consistent(records, dead, d, last, length) &&
                    (records == 0 || (records_within(st.control_file, records, last) &&
                                      content_agrees(params.catalogue_dir, last)));

  if (consistent && records > 0) {
    const uint32_t s = signature_row_bytes(records);
    use_signature_rows(s);
    const uint32_t bytes = NAME_ROWS * s;
    consistent =
        dos::file_seek(st.control_file, record_offset(records), dos::SEEK_FROM_START) ==
            record_offset(records) &&
        dos::file_read(st.control_file, cat.signature, bytes) == static_cast<int32_t>(bytes);
  }
  if (!consistent) {
    close_handle(&st.control_file);
    use_signature_rows(0);
    return ControlState::INCONSISTENT;
  }
  if (records == 0) {
    use_signature_rows(0);
  } else {
    cat.record_count = static_cast<int16_t>(records);
    cat.dead_count = static_cast<int16_t>(dead);
    cat.last_block = last;
    cat.content.continue_after(last);
  }
  show_counters();
  return ControlState::LOADED;
}

LoadResult load_catalogue() {
  switch (read_control_file()) {
    case ControlState::LOADED:
      return LoadResult::LOADED;
    case ControlState::NEW:
      return LoadResult::NEW;
    case ControlState::INCONSISTENT:
      break;
  }
  const Parameters& params = parameters();
  RunState& st = run_state();
  show_message(31, params.normal_attr, params.highlight_attr);
  show_message(32, params.normal_attr, params.highlight_attr);
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y') {
      for (int row = 12; row <= 14; ++row) clear_line(row, params.normal_attr);
      reset_exclusion_list(parameters().exclusion_list);
      start_new_catalogue();
      return LoadResult::NEW;
    }
    if (key == 'N' || key == 'n') end_program(0);
    if (key == KEY_ESCAPE || key == CMD_DIRECTORY || key == CMD_FILE_SPEC || key == CMD_REBUILD) {
      clear_line(12, params.normal_attr);
      clear_line(13, params.normal_attr);
      st.current_key = key;
      return LoadResult::DISPATCH;
    }
    beep();
  }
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
      if (!read_record(i)) continue;
      char stored[NAME_PART_SIZE] = {};
      std::memcpy(stored, cat.record, RECORD_NAME_SIZE);
      if (!folded_equal(stored, searched) || cat.record[RECORD_STATE_AT] == STATE_DEAD) continue;
      // On this host MEMO.TXT and memo.txt can both exist; each keeps its own record.
      if (std::strcmp(stored, searched) == 0) return i;
      if (folded_match < 0) folded_match = i;
    }
  }
  if (folded_match >= 0 && read_record(folded_match)) return folded_match;
  return -1;
}

bool write_record_state(int index, uint8_t state) {
  const bool written =
      write_at(run_state().control_file, record_offset(index) + RECORD_STATE_AT, &state, 1);
  if (!written) {
    forget_records();
  } else if (index >= 0 && index < g_records_held) {
    g_records[RECORD_SIZE * index + RECORD_STATE_AT] = state;
  }
  return written;
}

bool mark_superseded(int index) {
  return write_record_state(index, STATE_SUPERSEDED);
}

bool finish_catalogue(int16_t count, FinishResult* result) {
  Catalogue& cat = catalogue();
  RunState& st = run_state();
  const Parameters& params = parameters();
  *result = FinishResult::CONTINUE;
  forget_records();

  if (cat.document_indexed) {
    cat.last_block = cat.content.last_block;
    show_message(28, params.normal_attr, params.highlight_attr);
    // A catalogue that has reached the end of its last content file has nothing left to merge.
    if (cat.content.file < CONTENT_FILES_MAX &&
        !cat.content.flush(static_cast<uint32_t>(cat.content.position)))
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
  close_handle(&st.merge_file);
  if (catalogue_path(params.catalogue_dir, MERGE_FILE_NAME, new_path, sizeof new_path) &&
      catalogue_path(params.catalogue_dir, CONTROL_FILE_NAME, control_path, sizeof control_path))
    st.merge_file = dos::file_create(new_path);
  if (st.merge_file < 0) {
    st.merge_file = dos::CLOSED;
    return control_write_failed();
  }
  uint8_t header[HEADER_SIZE] = {};
  if (!write_at(st.merge_file, 0, header, HEADER_SIZE)) return control_write_failed();

  // The old records with their states settled, then the work list in state 'A': sizes summed
  // and every record entered in the new name signature.
  const uint32_t s = signature_row_bytes(records);
  if (st.bitmap_size != 0) std::memset(st.bitmap_buffer, 0, st.bitmap_size);
  use_signature_rows(s);
  uint32_t total = 0, dead_bytes = 0;
  uint8_t* chunk = st.copy_buffer;
  for (int32_t first = 0; first < records;) {
    const bool old = first < old_records;
    int32_t n = (old ? old_records : records) - first;
    if (n > RECORDS_PER_CHUNK) n = RECORDS_PER_CHUNK;
    if (old)
      read_at(st.control_file, record_offset(first), chunk, RECORD_SIZE * n);
    else
      read_at(st.work_list, RECORD_SIZE * (first - old_records), chunk, RECORD_SIZE * n);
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
      char base[NAME_PART_SIZE], extension[NAME_PART_SIZE];
      split_signature_name(reinterpret_cast<const char*>(record), base, extension);
      enter_name_part(base, first + k);
      enter_name_part(extension, first + k);
    }
    if (!write_at(st.merge_file, record_offset(first), chunk, RECORD_SIZE * n))
      return control_write_failed();
    first += n;
  }
  cat.record_count = static_cast<int16_t>(records);
  if (!write_at(st.merge_file, record_offset(records), cat.signature, NAME_ROWS * s))
    return control_write_failed();

  put_le16(header, static_cast<uint16_t>(cat.record_count));
  put_le16(header + 2, static_cast<uint16_t>(cat.dead_count));
  put_le16(header + 4, static_cast<uint16_t>(cat.content.file));
  put_le32(header + 6, cat.last_block);
  std::memcpy(header + HEADER_EXCLUSIONS_AT, params.exclusion_list, EXCLUSION_BYTES);
  if (!write_at(st.merge_file, 0, header, HEADER_SIZE)) return control_write_failed();
  close_handle(&st.merge_file);
  close_handle(&st.control_file);
  if (dos::file_replace(new_path, control_path) != 0) return control_write_failed();
  show_counters();

  const uint64_t share = total == 0 ? 0 : uint64_t{dead_bytes} * 200 / total;
  if (share >= COMPACTION_SHARE && records > COMPACTION_RECORDS) *result = ask_compaction();
  return true;
}

FinishResult finish_update_run(int16_t count) {
  FinishResult result;
  if (!finish_catalogue(count, &result)) failure_cleanup();
  return result;
}

}  // namespace kt9loc
