// Opening the message file along the search path: the current directory, the directories of
// DAVUDU, the extra search path given at start-up, the directories of PATH and, last, the
// directory of the program itself.
#pragma once

#include <cstdint>

namespace kt9loc {

/// Size of a candidate path: an element, its separator and the name in 65 characters.
constexpr int CANDIDATE_SIZE = 66;

/// Tries name in each element of the ";"-separated list; 0 with *handle set, or -1.
int open_in_list(const char* list, const char* name, int16_t* handle);
/// Opens name read-only along the search path; 0 with *handle set, or -1 with *handle -1.
int open_on_search_path(const char* name, const char* extra_path, int16_t* handle);

}  // namespace kt9loc
