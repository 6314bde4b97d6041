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

/// The header, the records and the shape of the content signature files.
struct Catalogue {
  std::string dir;                  ///< the catalogue directory as given
  int32_t record_count = 0;         ///< N
  int32_t dead_count = 0;           ///< records in state 'D'
  int32_t current_file = 0;         ///< d as stored
  uint32_t last_block = 0;          ///< B
  std::vector<Record> records;      ///< records 0 .. N - 1
  int content_files = 0;            ///< files 0 .. content_files - 1 hold the blocks 0 .. B
  std::vector<uint32_t> row_bytes;  ///< L of each of those files
};

/// The path of name inside the catalogue directory.
std::string catalogue_path(const std::string& dir, const char* name);

/// Reads and checks the catalogue of dir. False with *err set when the control file cannot
/// be opened ("DIR: no catalogue") or is inconsistent ("DIR: the catalogue is inconsistent:
/// REASON").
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
  /// Opens content file f of cat; ok() tells whether that worked.
  /// REQUIRES: 0 <= f < cat.content_files.
  ContentFile(const Catalogue& cat, int f);
  ~ContentFile();
  ContentFile(const ContentFile&) = delete;
  ContentFile& operator=(const ContentFile&) = delete;
  bool ok() const { return handle_ >= 0; }
  /// Reads row (row_bytes bytes) into out; false when the read falls short (the file
  /// changed after it was checked).
  /// REQUIRES: 0 <= row < 257, out holds row_bytes bytes.
  bool read_row(int row, uint8_t* out);

 private:
  int16_t handle_;
  uint32_t row_bytes_;
};

}  // namespace kt9find
