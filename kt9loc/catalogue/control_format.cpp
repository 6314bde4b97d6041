#include "kt9loc/catalogue/control_format.h"

#include <cstring>

#include "kt9loc/catalogue/little_endian.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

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
    if (r.state != STATE_ACTIVE && r.state != STATE_SUPERSEDED && r.state != STATE_DEAD)
      return refuse(reason, which() + " has state " + std::to_string(r.state));
    if (r.kind > KIND_WORKSHEET)
      return refuse(reason, which() + " has kind " + std::to_string(r.kind));
    if (!dos::is_dos_name(r.name)) return refuse(reason, which() + " has no valid file name");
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

// The content files up to the one of block B. A run stopped after a merge but before its
// control file was written leaves longer rows, or bits past B in the shared last byte.
bool check_content(const CatalogueFiles& files, std::string* reason) {
  const ControlHeader& h = files.header;
  const int count = content_files_of(h);
  for (int f = 0; f < count; ++f) {
    char name[CONTENT_FILE_NAME_SIZE];
    content_file_name(f, name);
    const ContentFileShape& shape = files.content[f];
    if (shape.length < 0) return refuse(reason, std::string(name) + " is missing");
    const uint32_t row = content_row_bytes(h, f);
    const uint32_t blocks = f + 1 < count ? FILE_BLOCKS : h.last_block % FILE_BLOCKS + 1;
    const int64_t expected = int64_t{SIGNATURE_ROWS} * row;
    if (shape.length != expected)
      return refuse(reason, std::string(name) + " is " + std::to_string(shape.length) + " bytes, " +
                                std::to_string(blocks) + " blocks give " +
                                std::to_string(expected));
    if (f + 1 < count || blocks % 8 == 0) continue;
    const uint8_t unused = static_cast<uint8_t>(0xFF >> (blocks % 8));
    for (int r = 0; r < SIGNATURE_ROWS; ++r)
      if ((shape.row_ends[r] & unused) != 0)
        return refuse(reason, std::string(name) + " has bits past block " +
                                  std::to_string(h.last_block) + " in row " + std::to_string(r));
  }
  return true;
}

}  // namespace

void decode_header(const uint8_t* bytes, ControlHeader* header, bool with_list) {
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

uint32_t signature_row_bytes(int32_t records) {
  return records <= 0 ? 0 : (static_cast<uint32_t>(records) + 7) / 8;
}

int64_t control_file_size(int32_t records) {
  return HEADER_SIZE + int64_t{RECORD_SIZE} * records +
         int64_t{NAME_ROWS} * signature_row_bytes(records);
}

int content_files_of(const ControlHeader& header) {
  return header.record_count <= 0 ? 0 : static_cast<int>(header.last_block / FILE_BLOCKS) + 1;
}

uint32_t content_row_bytes(const ControlHeader& header, int f) {
  if (f + 1 < content_files_of(header)) return FULL_ROW_BYTES;
  return (header.last_block % FILE_BLOCKS + 1 + 7) / 8;
}

bool check_header(const ControlHeader& h, int32_t control_length, std::string* reason) {
  const int32_t n = h.record_count;
  if (n < 0 || h.dead_count < 0 || h.dead_count > n)
    return refuse(reason, "record count " + std::to_string(n) + " with " +
                              std::to_string(h.dead_count) + " dead records");
  const int64_t expected = control_file_size(n);
  if (control_length != expected)
    return refuse(reason, std::string(CONTROL_FILE_NAME) + " is " + std::to_string(control_length) +
                              " bytes, its counts give " + std::to_string(expected));
  if (n == 0) return true;
  const uint32_t b = h.last_block;
  if ((b == 0 && n > 1) || b >= BLOCK_LIMIT)
    return refuse(reason,
                  "last block " + std::to_string(b) + " for " + std::to_string(n) + " records");
  const int32_t file = static_cast<int32_t>(b / FILE_BLOCKS);
  const bool full = (b + 1) % FILE_BLOCKS == 0;
  if (h.current_file != file && !(full && h.current_file == file + 1))
    return refuse(reason, "content file " + std::to_string(h.current_file) + " for last block " +
                              std::to_string(b));
  return true;
}

bool check_catalogue(const CatalogueFiles& files, std::string* reason) {
  return check_header(files.header, files.control_length, reason) && check_records(files, reason) &&
         check_content(files, reason);
}

}  // namespace kt9loc
