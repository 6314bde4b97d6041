// Opening the message file along the search path: the current directory, the directories of
// DAVUDU, the extra search path given at start-up, the directories of PATH and, last, the
// directory of the program itself. Every candidate tried can be kept in a trace, so that a
// file found nowhere is reported with the places looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/file.h"

namespace kt9loc {

/// Size of a candidate path: the host's longest DOS path. A candidate is a host path that is
/// stored in no file, so no DOS buffer limits it.
constexpr int CANDIDATE_SIZE = dos::PATH_MAX_LEN + 1;

/// Where a candidate of the search came from.
enum class SearchPlace { CURRENT, DAVUDU, EXTRA, PATH, PROGRAM };

/// One candidate of a search.
struct SearchStep {
  std::string candidate;  ///< the path tried (or that would have been tried)
  SearchPlace place = SearchPlace::CURRENT;
  bool too_long = false;  ///< longer than a DOS path may be: skipped, never cut
  bool opened = false;    ///< this candidate opened
};
/// The candidates of a search, in the order tried.
using SearchTrace = std::vector<SearchStep>;

/// Tries name in each element of the ";"-separated list; 0 with *handle set, or -1. Every
/// element between two separators counts, the empty one (the root) included; only a
/// separator at the very end adds nothing. With a trace, each candidate is added to it.
int open_in_list(const char* list, const char* name, int16_t* handle,
                 SearchPlace place = SearchPlace::EXTRA, SearchTrace* trace = nullptr);
/// Opens name read-only along the search path; 0 with *handle set, or -1 with *handle -1.
/// With a trace, every candidate tried is added to it.
int open_on_search_path(const char* name, const char* extra_path, int16_t* handle,
                        SearchTrace* trace = nullptr);
/// What a place is, for the report of a file found nowhere ("DAVUDU", "PATH", ...).
const char* search_place_name(SearchPlace place);

}  // namespace kt9loc
