#include "kt9loc/shell/search_path.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/file.h"
#include "platform/dos/process.h"

namespace kt9loc {

namespace {

// Opens element + "\" (unless it ends with a separator) + name; a candidate longer than the
// buffer is skipped, never cut.
bool try_candidate(const std::string& element, const char* name, int16_t* handle) {
  char candidate[CANDIDATE_SIZE];
  size_t length = element.size();
  bool has_separator = length > 0 && (element[length - 1] == '\\' || element[length - 1] == '/');
  size_t name_length = std::strlen(name);
  size_t total = length + (has_separator ? 0 : 1) + name_length;
  if (total >= sizeof candidate) return false;
  std::memcpy(candidate, element.data(), length);
  if (!has_separator) candidate[length++] = '\\';
  std::memcpy(candidate + length, name, name_length + 1);
  int16_t h = dos::file_open(candidate, dos::OPEN_READ);
  if (h < 0) return false;
  *handle = h;
  return true;
}

}  // namespace

int open_in_list(const char* list, const char* name, int16_t* handle) {
  if (list == nullptr || list[0] == '\0') return -1;
  std::vector<std::string> elements = dos::split_dir_list(list);
  // A separator at the very end of the list adds nothing.
  size_t list_length = std::strlen(list);
  char last = list[list_length - 1];
  if ((last == ';' || last == ':') && !elements.empty() && elements.back().empty())
    elements.pop_back();
  for (const std::string& element : elements)
    if (try_candidate(element, name, handle)) return 0;
  return -1;
}

int open_on_search_path(const char* name, const char* extra_path, int16_t* handle) {
  *handle = dos::CLOSED;
  int16_t h = dos::file_open(name, dos::OPEN_READ);
  if (h >= 0) {
    *handle = h;
    return 0;
  }
  if (open_in_list(dos::env_get("DAVUDU"), name, handle) == 0) return 0;
  if (open_in_list(extra_path, name, handle) == 0) return 0;
  if (open_in_list(dos::env_get("PATH"), name, handle) == 0) return 0;
  // Installed beside the program: its own directory comes last.
  std::string own = dos::program_dir();
  if (!own.empty() && try_candidate(own, name, handle)) return 0;
  return -1;
}

}  // namespace kt9loc
