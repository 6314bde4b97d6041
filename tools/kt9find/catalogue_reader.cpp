#include "tools/kt9find/catalogue_reader.h"

#include <cstring>

#include "kt9loc/catalogue/control_format.h"
#include "platform/dos/file.h"
#include "platform/dos/lock.h"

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
// last byte up to B of each row of the last one. The files stay open in *open. False when a
// file that is there cannot be read.
bool read_content_shapes(const std::string& dir, const kt9loc::ControlHeader& header,
                         kt9loc::ContentFileShape* shapes, OpenFiles* open) {
  const int files = kt9loc::content_files_of(header);
  for (int f = 0; f < files; ++f) {
    char name[kt9loc::CONTENT_FILE_NAME_SIZE];
    kt9loc::content_file_name(f, name);
    kt9loc::ContentFileShape& shape = shapes[f];
    const int16_t h = open->keep(dos::file_open(catalogue_path(dir, name).c_str(), dos::OPEN_READ));
    shape.length = h < 0 ? -1 : file_length(h);
    const uint32_t stored = kt9loc::stored_row_bytes(shape.length);
    if (f + 1 < files || stored < kt9loc::content_row_bytes(header, f)) continue;
    for (int r = 0; r < kt9loc::SIGNATURE_ROWS; ++r) {
      const int32_t at = kt9loc::row_end_offset(header, f, stored, r);
      if (dos::file_seek(h, at, dos::SEEK_FROM_START) != at ||
          dos::file_read(h, &shape.row_ends[r], 1) != 1)
        return false;
    }
  }
  return true;
}

// The length and the header of the control file now, to tell whether it was replaced while
// the catalogue was read.
std::string control_identity(const std::string& dir) {
  Handle control;
  control.h =
      dos::file_open(catalogue_path(dir, kt9loc::CONTROL_FILE_NAME).c_str(), dos::OPEN_READ);
  if (control.h < 0) return "";
  std::string id = std::to_string(file_length(control.h)) + ":";
  char header[kt9loc::HEADER_SIZE];
  const int32_t got = dos::file_read(control.h, header, sizeof header);
  if (got > 0) id.append(header, static_cast<size_t>(got));
  return id;
}

// One reading of the catalogue; *identity is the control file it read.
bool read_once(const std::string& dir, Catalogue* cat, std::string* err, std::string* identity);

}  // namespace

OpenFiles::~OpenFiles() {
  close_all();
}

OpenFiles::OpenFiles(OpenFiles&& other) noexcept : handles_(std::move(other.handles_)) {
  other.handles_.clear();
}

OpenFiles& OpenFiles::operator=(OpenFiles&& other) noexcept {
  if (this != &other) {
    close_all();
    handles_ = std::move(other.handles_);
    other.handles_.clear();
  }
  return *this;
}

int16_t OpenFiles::keep(int16_t handle) {
  handles_.push_back(handle);
  return handle;
}

void OpenFiles::close_all() {
  for (int16_t h : handles_)
    if (h >= 0) dos::file_close(h);
  handles_.clear();
}

std::string catalogue_path(const std::string& dir, const char* name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

namespace {

bool read_once(const std::string& dir, Catalogue* cat, std::string* err, std::string* identity) {
  *cat = Catalogue();
  cat->dir = dir;
  Handle control;
  control.h =
      dos::file_open(catalogue_path(dir, kt9loc::CONTROL_FILE_NAME).c_str(), dos::OPEN_READ);
  if (control.h < 0) {
    *err = dir + ": no catalogue (kt9loc.ctl cannot be opened)";
    return false;
  }
  kt9loc::CatalogueFiles files;
  files.control_length = file_length(control.h);
  *identity = std::to_string(files.control_length) + ":";
  // A first run or a rebuild under way (or one that stopped): no record yet.
  if (files.control_length == kt9loc::CONTROL_FILE_EMPTIED) {
    cat->emptied = true;
    return true;
  }
  uint8_t header[kt9loc::HEADER_SIZE];
  if (files.control_length < kt9loc::HEADER_SIZE ||
      dos::file_read(control.h, header, sizeof header) != kt9loc::HEADER_SIZE)
    return inconsistent(dir, "kt9loc.ctl is shorter than its header", err);
  identity->append(reinterpret_cast<const char*>(header), sizeof header);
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
  if (!read_content_shapes(dir, files.header, shapes, &cat->content))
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
  for (int f = 0; f < cat->content_files; ++f) {
    cat->row_bytes.push_back(kt9loc::content_row_bytes(files.header, f));
    cat->stored_row_bytes.push_back(kt9loc::stored_row_bytes(shapes[f].length));
  }
  return true;
}

}  // namespace

bool read_catalogue(const std::string& dir, Catalogue* cat, std::string* err) {
  *cat = Catalogue();
  cat->dir = dir;
  if (dir.empty() || dir.size() > CATALOGUE_DIR_MAX) {
    *err = dir + ": no such catalogue directory";
    return false;
  }
  // The locator holds the catalogue directory while it runs.
  const int16_t lock = dos::lock_acquire(dir.c_str());
  const bool busy = lock == dos::LOCK_BUSY;
  dos::lock_release(lock);
  // The files read are the right ones when the control file is still the one that was read
  // first: an update that completed meanwhile, or a rebuild that began, replaced it, and the
  // catalogue is read again. The content files were opened in between, and stay open.
  constexpr int TRIES = 5;
  bool read = false;
  for (int t = 0; t < TRIES; ++t) {
    std::string identity;
    read = read_once(dir, cat, err, &identity);
    if (control_identity(dir) == identity) break;
  }
  if (!read) return false;
  if (cat->emptied) {
    cat->notice = dir + (busy ? ": the catalogue is being rebuilt; it holds no document until "
                                "kt9loc has finished"
                              : ": the catalogue was being built when its run stopped; it holds "
                                "no document until kt9loc runs again");
  } else if (busy) {
    cat->notice = dir +
                  ": kt9loc is updating the catalogue; these answers are those of its last "
                  "completed run";
  }
  return true;
}

ContentFile::ContentFile(const Catalogue& cat, int f)
    : handle_(cat.content.at(static_cast<size_t>(f))),
      row_bytes_(cat.row_bytes[static_cast<size_t>(f)]),
      stored_(cat.stored_row_bytes[static_cast<size_t>(f)]),
      last_mask_(0xFF) {
  if (f + 1 == cat.content_files) {
    kt9loc::ControlHeader header;
    header.record_count = 1;
    header.last_block = cat.last_block;
    last_mask_ = kt9loc::row_end_mask(header);
  }
}

bool ContentFile::read_row(int row, uint8_t* out) {
  const int32_t at = static_cast<int32_t>(stored_) * row;
  if (handle_ < 0 || row_bytes_ == 0 || dos::file_seek(handle_, at, dos::SEEK_FROM_START) != at ||
      dos::file_read(handle_, out, row_bytes_) != static_cast<int32_t>(row_bytes_))
    return false;
  out[row_bytes_ - 1] &= last_mask_;
  return true;
}

bool unlisted_names(const std::string& dir, std::vector<std::string>* names) {
  return dos::find_unlisted(catalogue_path(dir, "*").c_str(), names) == 0;
}

const char* state_name(uint8_t state) {
  return state == 'A' ? "active" : state == 'I' ? "changed" : state == 'D' ? "superseded" : "?";
}

}  // namespace kt9find
