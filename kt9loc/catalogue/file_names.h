// The catalogue's file names: its own files (control file, merge file, work list), the path
// of a file in the catalogue directory, the exclusion list of the scan (layout, defaults, the
// exclusion test), the characters that file names and directory names may not hold, and the
// splitting of a file name or document path into base name and extension.
#pragma once

#include <cstdint>

namespace kt9loc {

/// The catalogue's own files: the control file and the merge file in the catalogue directory,
/// the work list in the current directory.
constexpr const char* CONTROL_FILE_NAME = "kt9loc.ctl";
constexpr const char* MERGE_FILE_NAME = "kt9loc.@@@";
constexpr const char* WORK_LIST_NAME = "kt9loc.###";
/// Size of the name of a content file: "kt9loc0.tdx" and its NUL.
constexpr int CONTENT_FILE_NAME_SIZE = 12;
/// The name of content file d ("kt9loc" + digit + ".tdx").
/// REQUIRES: 0 <= d < 10.
void content_file_name(int d, char out[CONTENT_FILE_NAME_SIZE]);

/// True when name (an 8.3 name) is one of the catalogue's own files: the control file, a
/// content file, the merge file or the work list, in any case.
bool is_catalogue_file(const char* name);

/// Size of a directory string (65 characters and NUL) and of a file specification (8.3, NUL).
constexpr int DIRECTORY_SIZE = 66;
constexpr int DIRECTORY_MAX = DIRECTORY_SIZE - 1;
constexpr int FILE_SPEC_SIZE = 13;
/// Size of a buffer that holds a catalogue path: directory, separator, an 8.3 name, NUL.
constexpr int CATALOGUE_PATH_SIZE = DIRECTORY_SIZE + 1 + FILE_SPEC_SIZE;

/// Builds dir, a "\" unless dir already ends with a separator, and name into out (out_size
/// bytes). Returns false, leaving out empty, when the result does not fit.
bool catalogue_path(const char* dir, const char* name, char* out, int out_size);

/// The exclusion list: 40 entries of 5 bytes, each a NUL-terminated dot and up to 3 characters.
constexpr int EXCLUSION_ENTRIES = 40;
constexpr int EXCLUSION_ENTRY_SIZE = 5;
constexpr int EXCLUSION_BYTES = EXCLUSION_ENTRIES * EXCLUSION_ENTRY_SIZE;
/// Sizes of the results of split_name: up to 8 base characters, a dot and up to 3 characters.
constexpr int BASE_NAME_SIZE = 9;
constexpr int EXTENSION_SIZE = 5;

/// Zeroes the 200 bytes of list and stores the default entries.
void reset_exclusion_list(char* list);
/// True when extension (with its dot) equals one of the 40 entries under folding; an empty
/// extension equals none.
bool is_excluded(const char* list, const char* extension);

/// True when ch may not stand in a base name, an extension or an exclusion entry.
bool forbidden_in_file_name(uint8_t ch);
/// True when ch may not stand in a directory path ("\", "/", ":" and "." are allowed).
bool forbidden_in_directory(uint8_t ch);

/// Splits a plain file name or a document path into base name and extension (with its dot, or
/// empty). Both results are empty when the name is not of the 8.3 form.
void split_name(const char* text, char* base, char* extension);

}  // namespace kt9loc
