// A catalogue read back for searching: the header and the records of "kt9loc.ctl", checked
// against each other and against the content signature files they name by the locator's own
// check, and the rows of those files read on demand. A catalogue that does not hold together
// is refused with the reason, so that nothing later reads past the end of a file or a row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_format.h"

namespace kt9find {

/// Longest catalogue directory accepted (the control file's path must stay a DOS path).
constexpr int CATALOGUE_DIR_MAX = 200;

/// One catalogue record as stored.
using Record = kt9loc::ControlRecord;

/// Handles held open for as long as a catalogue is read, so that every row comes from the files
/// the check saw, whatever an update run renames into their place meanwhile.
class OpenFiles {
 public:
  OpenFiles() = default;
  ~OpenFiles();
  OpenFiles(OpenFiles&& other) noexcept;
  OpenFiles& operator=(OpenFiles&& other) noexcept;
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  /// Keeps handle (closed with the object); returns it.
  int16_t keep(int16_t handle);
  /// Handle i as kept, or -1.
  int16_t at(size_t i) const { return i < handles_.size() ? handles_[i] : -1; }

 private:
  void close_all();
  std::vector<int16_t> handles_;
};

/// The header, the records and the shape of the content signature files.
struct Catalogue {
  std::string dir;                  ///< the catalogue directory as given
  int32_t record_count = 0;         ///< N
  int32_t dead_count = 0;           ///< records in state 'D'
  int32_t current_file = 0;         ///< d as stored
  uint32_t last_block = 0;          ///< B
  std::vector<Record> records;      ///< records 0 .. N - 1
  int content_files = 0;            ///< files 0 .. content_files - 1 hold the blocks 0 .. B
  std::vector<uint32_t> row_bytes;  ///< L of each of those files (the bytes up to block B)
  /// The bytes of each row as the file stands: more than row_bytes in the file of block B while
  /// an update run merges into it (or after one that did not complete); nothing past B is read.
  std::vector<uint32_t> stored_row_bytes;
  OpenFiles content;     ///< the content files 0 .. content_files - 1, open
  bool emptied = false;  ///< the control file is empty: a first run or a rebuild is under way
  std::string notice;    ///< said on standard error with the answers ("" when all is quiet)
};

/// The path of name inside the catalogue directory.
std::string catalogue_path(const std::string& dir, const char* name);

/// Reads and checks the catalogue of dir. False with *err set when the control file cannot
/// be opened ("DIR: no catalogue") or is inconsistent ("DIR: the catalogue is inconsistent:
/// REASON"). A catalogue that a running update (or one that did not complete) is changing is
/// read as its last completed run left it, with a notice; an emptied control file (a first
/// run or a rebuild under way, or one that stopped) is a catalogue of no record.
bool read_catalogue(const std::string& dir, Catalogue* cat, std::string* err);

/// The files of dir that kt9loc never catalogues because their names are not DOS (8.3) names
/// (a DOS directory search cannot list them), sorted. False when dir cannot be read.
bool unlisted_names(const std::string& dir, std::vector<std::string>* names);

/// What a record state is called, in the words of kt9loc's screen: 'A' active, 'I' changed
/// (its document changed since it was indexed; still active until an update run finishes),
/// 'D' superseded (a superseded version, no longer searched).
const char* state_name(uint8_t state);

/// True when record i can still be searched: its state is not 'D'.
inline bool record_live(const Record& r) {
  return r.state != 'D';
}

/// One content file open for reading its rows; closed when it goes out of scope.
class ContentFile {
 public:
  /// Reads from content file f of cat, as cat holds it open; ok() tells whether it is.
  /// REQUIRES: 0 <= f < cat.content_files.
  ContentFile(const Catalogue& cat, int f);
  bool ok() const { return handle_ >= 0; }
  /// Reads the blocks up to B of row (row_bytes bytes) into out, the bits past B cleared;
  /// false when the read falls short.
  /// REQUIRES: 0 <= row < 257, out holds row_bytes bytes.
  bool read_row(int row, uint8_t* out);

 private:
  int16_t handle_;
  uint32_t row_bytes_;
  uint32_t stored_;
  uint8_t last_mask_;
};

}  // namespace kt9find
