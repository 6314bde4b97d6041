#include "tools/kt9find/catalogue_reader.h"

#include <cstring>

#include "kt9loc/catalogue/control_format.h"
#include "platform/dos/file.h"

namespace kt9find {

namespace {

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

// What the check needs of the content files that hold blocks 0 .. B: their lengths, and the
// last byte of each row of the last one. False when a file that is there cannot be read.
bool read_content_shapes(const std::string& dir, const kt9loc::ControlHeader& header,
                         kt9loc::ContentFileShape* shapes) {
  const int files = kt9loc::content_files_of(header);
  for (int f = 0; f < files; ++f) {
    char name[kt9loc::CONTENT_FILE_NAME_SIZE];
    kt9loc::content_file_name(f, name);
    kt9loc::ContentFileShape& shape = shapes[f];
    Handle file;
    file.h = dos::file_open(catalogue_path(dir, name).c_str(), dos::OPEN_READ);
    shape.length = file.h < 0 ? -1 : file_length(file.h);
    const int32_t row = static_cast<int32_t>(kt9loc::content_row_bytes(header, f));
    if (f + 1 < files || shape.length != kt9loc::SIGNATURE_ROWS * row) continue;
    for (int r = 0; r < kt9loc::SIGNATURE_ROWS; ++r) {
      const int32_t at = r * row + row - 1;
      if (dos::file_seek(file.h, at, dos::SEEK_FROM_START) != at ||
          dos::file_read(file.h, &shape.row_ends[r], 1) != 1)
        return false;
    }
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
  control.h =
      dos::file_open(catalogue_path(dir, kt9loc::CONTROL_FILE_NAME).c_str(), dos::OPEN_READ);
  if (control.h < 0) {
    *err = dir + ": no catalogue (kt9loc.ctl cannot be opened)";
    return false;
  }
  kt9loc::CatalogueFiles files;
  files.control_length = file_length(control.h);
  uint8_t header[kt9loc::HEADER_SIZE];
  if (files.control_length < kt9loc::HEADER_SIZE ||
      dos::file_read(control.h, header, sizeof header) != kt9loc::HEADER_SIZE)
    return inconsistent(dir, "kt9loc.ctl is shorter than its header", err);
  kt9loc::decode_header(header, &files.header);
  std::string reason;
  if (!kt9loc::check_header(files.header, files.control_length, &reason))
    return inconsistent(dir, reason, err);

  // Every record at once: at most 32767 of 31 bytes.
  const int32_t n = files.header.record_count;
  const uint32_t bytes = static_cast<uint32_t>(kt9loc::RECORD_SIZE * n);
  std::vector<uint8_t> raw(bytes);
  if (bytes != 0 && dos::file_read(control.h, raw.data(), bytes) != static_cast<int32_t>(bytes))
    return inconsistent(dir, "kt9loc.ctl cannot be read whole", err);
  kt9loc::ContentFileShape shapes[kt9loc::CONTENT_FILES_MAX];
  files.records = raw.data();
  files.content = shapes;
  if (!read_content_shapes(dir, files.header, shapes))
    return inconsistent(dir, "a content file cannot be read", err);
  if (!kt9loc::check_catalogue(files, &reason)) return inconsistent(dir, reason, err);

  cat->record_count = n;
  cat->dead_count = files.header.dead_count;
  cat->current_file = files.header.current_file;
  cat->last_block = files.header.last_block;
  cat->records.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    kt9loc::decode_record(raw.data() + kt9loc::RECORD_SIZE * i,
                          &cat->records[static_cast<size_t>(i)]);
  cat->content_files = kt9loc::content_files_of(files.header);
  for (int f = 0; f < cat->content_files; ++f)
    cat->row_bytes.push_back(kt9loc::content_row_bytes(files.header, f));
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

bool unlisted_names(const std::string& dir, std::vector<std::string>* names) {
  return dos::find_unlisted(catalogue_path(dir, "*").c_str(), names) == 0;
}

const char* state_name(uint8_t state) {
  return state == 'A' ? "active" : state == 'I' ? "changed" : state == 'D' ? "superseded" : "?";
}

}  // namespace kt9find
