// The run's settings: the seven start-up arguments (catalogue directory, five screen attributes,
// extra search path), the file specification and the exclusion list. Everything here lives for
// the whole run.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/file_names.h"

namespace kt9loc {

/// Arguments the program needs after its name.
constexpr int ARGUMENT_COUNT = 7;
/// Size of the extra search path. It is a list of host paths that no file stores, so it gets
/// room for several of the host's longest DOS paths rather than a DOS buffer of 66 bytes.
constexpr int EXTRA_PATH_SIZE = 4096;

/// The run's settings.
struct Parameters {
  char catalogue_dir[DIRECTORY_SIZE] = "";    ///< argument 1; changed by the directory dialog
  uint8_t header_attr = 0;                    ///< argument 2: rows 0 to 9, box frame
  uint8_t header_highlight_attr = 0;          ///< argument 3: kind-1 lines of header messages
  uint8_t normal_attr = 0;                    ///< argument 4: the body of the screen
  uint8_t highlight_attr = 0;                 ///< argument 5: kind-1 lines, the edited entry
  uint8_t status_attr = 0;                    ///< argument 6: rows 0 and 1, the counters
  char extra_path[EXTRA_PATH_SIZE] = "";      ///< argument 7: searched for the message file
  char file_spec[FILE_SPEC_SIZE] = "*.*";     ///< names the scan considers
  char exclusion_list[EXCLUSION_BYTES] = {};  ///< 40 entries of 5 bytes, as in the control file
};

/// The run's settings (one instance for the whole program).
Parameters& parameters();

/// What reading the arguments gave.
enum class ArgumentResult { OK, TOO_FEW, TOO_LONG, NOT_A_NUMBER, HELP, VERSION };

/// Reads argv[1..7] into params (further arguments are ignored). HELP or VERSION when the first
/// argument is --help or --version; TOO_FEW with fewer than seven; TOO_LONG when argument 1
/// does not fit its 66-byte string or argument 7 its EXTRA_PATH_SIZE (neither is ever cut);
/// NOT_A_NUMBER when an attribute (arguments 2 to 6) is not a number, with *bad set to its
/// position.
ArgumentResult read_arguments(int argc, const char* const* argv, Parameters* params,
                              int* bad = nullptr);
/// True when text is an optional sign followed by one or more decimal digits, and nothing else.
bool is_number(const char* text);
/// A number argument: optional sign, decimal digits up to the first other character, low 8 bits.
uint8_t attribute_of(const char* text);
/// What attribute argument position (2 to 6) sets, as the usage line names it ("NORMAL").
const char* attribute_name(int position);

}  // namespace kt9loc
