// The three setting dialogs of the main loop's commands 251 to 253: catalogue directory, file
// specification and exclusion list, with the validation and normalisation of what is typed.
// Each ends by starting the next cycle, which scans with the new setting.
#pragma once

namespace kt9loc {

/// Longest directory path the directory dialog accepts (its field takes 65 characters).
constexpr int DIRECTORY_TYPED_MAX = 45;

/// Command 251: a new catalogue directory.
void directory_dialog();
/// Command 252: a new file specification.
void file_spec_dialog();
/// Command 253: the exclusion-list editor.
void exclusion_editor();

/// True when path names a directory the catalogue may use: empty, "\", a drive or its root,
/// or a path whose first entry found is a directory.
bool valid_directory(const char* path);
/// True when spec is a base name of up to 8 characters, optionally a dot and up to 3 more.
bool valid_file_spec(const char* spec);
/// Makes a valid spec whole: an empty base becomes "*", an empty extension ".*".
/// REQUIRES: spec holds FILE_SPEC_SIZE bytes.
void normalise_file_spec(char* spec);
/// The entry the editor moves to from entry e on key code, or -1 when the key moves nowhere.
int next_exclusion_entry(int e, int code);

}  // namespace kt9loc
