#include "tools/kt9find/catalogue_reader.h"

#include <cstring>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/little_endian.h"
#include "kt9loc/catalogue/signature_file.h"
#include "platform/dos/file.h"

namespace kt9find {

namespace {

using kt9loc::get_le16;
using kt9loc::get_le32;

// Closes a handle when the scope ends.
struct Handle {
  int16_t h = dos::CLOSED;
  ~Handle() {
    if (h != dos::CLOSED) dos::file_close(h);
  }
};

// The length of the file open on h, or -1.
int32_t file_length(int16_t h) {
  const int32_t length = dos::file_seek(h, 0, dos::SEEK_FROM_END);
  if (dos::file_seek(h, 0, dos::SEEK_FROM_START) != 0) return -1;
  return length;
}

bool inconsistent(const std::string& dir, const std::string& reason, std::string* err) {
  *err = dir + ": the catalogue is inconsistent: " + reason;
  return false;
}

// Checks the counters against each other and the file length, as the locator does at load.
bool check_header(const Catalogue& cat, int32_t length, std::string* reason) {
  const int32_t n = cat.record_count;
  if (n < 0 || cat.dead_count < 0 || cat.dead_count > n) {
    *reason = "record count " + std::to_string(n) + " with " + std::to_string(cat.dead_count) +
              " dead records";
    return false;
  }
  const int64_t s = (n + 7) / 8;
  const int64_t expected =
      kt9loc::HEADER_SIZE + int64_t{kt9loc::RECORD_SIZE} * n + int64_t{kt9loc::NAME_ROWS} * s;
  if (length != expected) {
    *reason = "kt9loc.ctl is " + std::to_string(length) + " bytes, its counts give " +
              std::to_string(expected);
    return false;
  }
  if (n == 0) return true;
  const uint32_t b = cat.last_block;
  if ((b == 0 && n > 1) || b >= kt9loc::BLOCK_LIMIT) {
    *reason = "last block " + std::to_string(b) + " for " + std::to_string(n) + " records";
    return false;
  }
  const int32_t file = static_cast<int32_t>(b / kt9loc::FILE_BLOCKS);
  const bool full = (b + 1) % kt9loc::FILE_BLOCKS == 0;
  if (cat.current_file != file && !(full && cat.current_file == file + 1)) {
    *reason =
        "content file " + std::to_string(cat.current_file) + " for last block " + std::to_string(b);
    return false;
  }
  return true;
}

// Checks every record: a known state and kind, an 8.3 name, a block range inside
// 0 .. B, and the dead count.
bool check_records(const Catalogue& cat, std::string* reason) {
  int32_t dead = 0;
  for (size_t i = 0; i < cat.records.size(); ++i) {
    const Record& r = cat.records[i];
    const auto which = [i]() { return "record " + std::to_string(i); };
    if (r.state != 'A' && r.state != 'I' && r.state != 'D') {
      *reason = which() + " has state " + std::to_string(r.state);
      return false;
    }
    if (r.kind > 2) {
      *reason = which() + " has kind " + std::to_string(r.kind);
      return false;
    }
    // The name is opened inside the catalogue directory: it must be one 8.3 name.
    if (!dos::is_dos_name(r.name)) {
      *reason = which() + " has no valid file name";
      return false;
    }
    if (r.first > r.last || r.last > cat.last_block) {
      *reason = which() + " covers blocks " + std::to_string(r.first) + " to " +
                std::to_string(r.last) + " of 0 to " + std::to_string(cat.last_block);
      return false;
    }
    if (r.state == 'D') ++dead;
  }
  if (dead != cat.dead_count) {
    *reason =
        std::to_string(dead) + " dead records, the header counts " + std::to_string(cat.dead_count);
    return false;
  }
  return true;
}

// Checks the lengths of the content files that hold blocks 0 .. B.
bool check_content_files(Catalogue* cat, std::string* reason) {
  cat->content_files = 0;
  cat->row_bytes.clear();
  if (cat->record_count == 0) return true;
  const int files = static_cast<int>(cat->last_block / kt9loc::FILE_BLOCKS) + 1;
  for (int f = 0; f < files; ++f) {
    char name[kt9loc::CONTENT_FILE_NAME_SIZE];
    kt9loc::content_file_name(f, name);
    const uint32_t blocks =
        f + 1 < files ? kt9loc::FILE_BLOCKS : cat->last_block + 1 - kt9loc::FILE_BLOCKS * f;
    const uint32_t l = (blocks + 7) / 8;
    Handle file;
    file.h = dos::file_open(catalogue_path(cat->dir, name).c_str(), dos::OPEN_READ);
    if (file.h < 0) {
      *reason = std::string(name) + " is missing";
      return false;
    }
    const int32_t length = file_length(file.h);
    const int64_t expected = int64_t{kt9loc::SIGNATURE_ROWS} * l;
    if (length != expected) {
      *reason = std::string(name) + " is " + std::to_string(length) + " bytes, " +
                std::to_string(blocks) + " blocks give " + std::to_string(expected);
      return false;
    }
    cat->row_bytes.push_back(l);
    cat->content_files = f + 1;
  }
  return true;
}

}  // namespace

std::string catalogue_path(const std::string& dir, const char* name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

bool read_catalogue(const std::string& dir, Catalogue* cat, std::string* err) {
  *cat = Catalogue();
  cat->dir = dir;
  if (dir.empty() || dir.size() > CATALOGUE_DIR_MAX) {
    *err = dir + ": no such catalogue directory";
    return false;
  }
  Handle control;
  control.h = dos::file_open(catalogue_path(dir, "kt9loc.ctl").c_str(), dos::OPEN_READ);
  if (control.h < 0) {
    *err = dir + ": no catalogue (kt9loc.ctl cannot be opened)";
    return false;
  }
  const int32_t length = file_length(control.h);
  uint8_t header[kt9loc::HEADER_SIZE];
  if (length < kt9loc::HEADER_SIZE ||
      dos::file_read(control.h, header, sizeof header) != kt9loc::HEADER_SIZE)
    return inconsistent(dir, "kt9loc.ctl is shorter than its header", err);
  cat->record_count = static_cast<int16_t>(get_le16(header));
  cat->dead_count = static_cast<int16_t>(get_le16(header + 2));
  cat->current_file = static_cast<int16_t>(get_le16(header + 4));
  cat->last_block = get_le32(header + 6);
  std::string reason;
  if (!check_header(*cat, length, &reason)) return inconsistent(dir, reason, err);

  // Every record at once: at most 32767 of 31 bytes.
  const uint32_t bytes = static_cast<uint32_t>(kt9loc::RECORD_SIZE * cat->record_count);
  std::vector<uint8_t> raw(bytes);
  if (bytes != 0 && dos::file_read(control.h, raw.data(), bytes) != static_cast<int32_t>(bytes))
    return inconsistent(dir, "kt9loc.ctl cannot be read whole", err);
  cat->records.resize(static_cast<size_t>(cat->record_count));
  for (int32_t i = 0; i < cat->record_count; ++i) {
    const uint8_t* at = raw.data() + kt9loc::RECORD_SIZE * i;
    Record& r = cat->records[static_cast<size_t>(i)];
    std::memcpy(r.name, at, kt9loc::RECORD_NAME_SIZE);
    r.name[kt9loc::RECORD_NAME_SIZE] = '\0';
    r.first = get_le32(at + kt9loc::RECORD_FIRST_AT);
    r.last = get_le32(at + kt9loc::RECORD_LAST_AT);
    r.size = get_le32(at + kt9loc::RECORD_SIZE_AT);
    r.date = get_le16(at + kt9loc::RECORD_DATE_AT);
    r.time = get_le16(at + kt9loc::RECORD_TIME_AT);
    r.state = at[kt9loc::RECORD_STATE_AT];
    r.kind = at[kt9loc::RECORD_KIND_AT];
  }
  if (!check_records(*cat, &reason) || !check_content_files(cat, &reason))
    return inconsistent(dir, reason, err);
  return true;
}

ContentFile::ContentFile(const Catalogue& cat, int f)
    : row_bytes_(cat.row_bytes[static_cast<size_t>(f)]) {
  char name[kt9loc::CONTENT_FILE_NAME_SIZE];
  kt9loc::content_file_name(f, name);
  handle_ = dos::file_open(catalogue_path(cat.dir, name).c_str(), dos::OPEN_READ);
}

ContentFile::~ContentFile() {
  if (handle_ >= 0) dos::file_close(handle_);
}

bool ContentFile::read_row(int row, uint8_t* out) {
  const int32_t at = static_cast<int32_t>(row_bytes_) * row;
  return handle_ >= 0 && dos::file_seek(handle_, at, dos::SEEK_FROM_START) == at &&
         dos::file_read(handle_, out, row_bytes_) == static_cast<int32_t>(row_bytes_);
}

}  // namespace kt9find
