// The DOS name rules shared by the disk and the in-memory file services: splitting a DOS
// path into components, comparing names without regard to ASCII case, 8.3 visibility and
// the wildcard match of a directory search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/file.h"

namespace dos {

/// A DOS path split at "\" and "/".
struct DosPath {
  bool absolute = false;            ///< began with a separator
  std::vector<std::string> parts;   ///< components, empty ones dropped
  bool trailing_separator = false;  ///< ended with a separator
};

/// Splits path; false when it is null, empty, longer than PATH_MAX_LEN, or has a drive prefix.
bool split_dos_path(const char* path, DosPath* out);

/// ASCII upper case of one byte (bytes 0x80 and above are left as they are).
inline char fold_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
/// True when a and b are the same name without regard to ASCII case.
bool fold_equal(const std::string& a, const std::string& b);
/// True when the component holds a "*" or "?".
bool has_wildcard(const std::string& name);

/// True when the path ends in a name that a file can take (not "." or "..", no trailing
/// separator): the new name of a create, rename or replace.
bool names_an_entry(const char* path);
/// Splits a directory-search path into its directory part and the pattern (its last
/// component); false when the path is refused or has no last component.
bool split_search_path(const char* path, DosPath* dir, std::string* pattern);
/// Starts the listing of a search: keeps the sorted names that the pattern matches and
/// that the search may list (valid 8.3 names; names beginning with "." only with the hidden
/// bit), in state->names_blob.
void begin_listing(const std::vector<std::string>& sorted_names, const std::string& pattern,
                   uint8_t mask, FindState* state);
/// The next name of a listing, or false when none is left.
bool next_listed_name(FindState* state, std::string* name);

}  // namespace dos
