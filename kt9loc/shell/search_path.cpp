#include "kt9loc/shell/search_path.h"

#include <cstring>

#include "platform/dos/process.h"

namespace kt9loc {

namespace {

// Opens element + "\" (or "/" for a folder written with "/"; nothing when it ends with a
// separator) + name; a candidate longer than a
// DOS path is skipped, never cut.
bool try_candidate(const std::string& element, const char* name, SearchPlace place, int16_t* handle,
                   SearchTrace* trace) {
  const size_t length = element.size();
  const bool has_separator =
      length > 0 && (element[length - 1] == '\\' || element[length - 1] == '/');
  SearchStep step;
  step.place = place;
  step.candidate = element;
  // A host folder written with "/" is joined with "/", so that the path reads as the user wrote
  // it in a report; the host takes either separator.
  const bool host_style =
      element.find('/') != std::string::npos && element.find('\\') == std::string::npos;
  if (!has_separator) step.candidate += host_style ? '/' : '\\';
  step.candidate += name;
  step.too_long = step.candidate.size() >= static_cast<size_t>(CANDIDATE_SIZE);
  int16_t h = dos::CLOSED;
  if (!step.too_long) h = dos::file_open(step.candidate.c_str(), dos::OPEN_READ);
  step.opened = h >= 0;
  if (trace != nullptr) trace->push_back(step);
  if (h < 0) return false;
  *handle = h;
  return true;
}

}  // namespace

int open_in_list(const char* list, const char* name, int16_t* handle, SearchPlace place,
                 SearchTrace* trace) {
  if (list == nullptr || list[0] == '\0') return -1;
  // The split already leaves out what a separator at the very end would add.
  for (const std::string& element : dos::split_dir_list(list))
    if (try_candidate(element, name, place, handle, trace)) return 0;
  return -1;
}

int open_on_search_path(const char* name, const char* extra_path, int16_t* handle,
                        SearchTrace* trace) {
  *handle = dos::CLOSED;
  int16_t h = dos::file_open(name, dos::OPEN_READ);
  if (trace != nullptr) trace->push_back({name, SearchPlace::CURRENT, false, h >= 0});
  if (h >= 0) {
    *handle = h;
    return 0;
  }
  if (open_in_list(dos::env_get("DAVUDU"), name, handle, SearchPlace::DAVUDU, trace) == 0) return 0;
  if (open_in_list(extra_path, name, handle, SearchPlace::EXTRA, trace) == 0) return 0;
  if (open_in_list(dos::env_get("PATH"), name, handle, SearchPlace::PATH, trace) == 0) return 0;
  // Installed beside the program: its own directory comes last.
  std::string own = dos::program_dir();
  if (!own.empty() && try_candidate(own, name, SearchPlace::PROGRAM, handle, trace)) return 0;
  return -1;
}

const char* search_place_name(SearchPlace place) {
  switch (place) {
    case SearchPlace::CURRENT:
      return "the current directory";
    case SearchPlace::DAVUDU:
      return "DAVUDU";
    case SearchPlace::EXTRA:
      return "the directory list of argument 7";
    case SearchPlace::PATH:
      return "PATH";
    case SearchPlace::PROGRAM:
      return "the program's directory";
  }
  return "";
}

}  // namespace kt9loc
