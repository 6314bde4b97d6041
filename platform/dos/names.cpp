/*
 * Splits DOS path strings into components and decides which names a directory search reports.
 * Wildcard matching lays pattern and name into two upper-case fields of eleven bytes, base then
 * extension, and compares them byte by byte. A search takes its path apart with split_search_path,
 * filters the directory's names once in begin_listing, and then draws them one at a time through
 * next_listed_name. What passes between those last two calls lives in the caller's FindState.
 */
#include "platform/dos/names.h"

#include <cstring>

#include "platform/dos/file.h"

namespace dos {

// Each refusal comes before a field is filled, so a false return leaves *out at its defaults.
bool split_dos_path(const char* path, DosPath* out) {
  *out = DosPath{};
  if (path == nullptr) return false;
  // Counting one byte past the limit is enough to tell a path that is too long from one that just
  // fits.
  size_t len = strnlen(path, PATH_MAX_LEN + 1);
  if (len == 0 || len > static_cast<size_t>(PATH_MAX_LEN)) return false;
  // A drive letter names a DOS drive; this host has none.
  if (len >= 2 && path[1] == ':') return false;
  out->absolute = path[0] == '\\' || path[0] == '/';
  std::string part;
  for (size_t i = 0; i < len; ++i) {
    char c = path[i];
    if (c == '\\' || c == '/') {
      // Runs of separators add no empty part: "a//b/" gives "a" and "b" with trailing_separator
      // set. A lone "/" gives no parts, with both flags set.
      if (!part.empty()) out->parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) out->parts.push_back(part);
  char last = path[len - 1];
  out->trailing_separator = last == '\\' || last == '/';
  return true;
}

bool fold_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold_upper(a[i]) != fold_upper(b[i])) return false;
  }
  return true;
}

bool has_wildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

namespace {

bool is_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0x80) return true;
  // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out
  // separately.
  return strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Width of the base and the extension field of a directory entry.
constexpr int BASE_WIDTH = 8;
constexpr int EXT_WIDTH = 3;
constexpr int FCB_WIDTH = BASE_WIDTH + EXT_WIDTH;

// Lays one part of a pattern into its field as DOS does: "*" fills the rest of the field
// with "?", what follows a "*" in the part is ignored, blanks pad the field. False when the
// part is wider than the field.
bool lay_pattern_part(const char* s, size_t n, int width, char* field) {
  int w = 0;
  for (size_t i = 0; i < n; ++i) {
    // Tested before the width, so a "*" after a full field is still accepted: "ABCDEFGH*" fits a
    // base of 8, while "ABCDEFGHI" does not.
    if (s[i] == '*') {
      while (w < width) field[w++] = '?';
      return true;
    }
    if (w == width) return false;
    field[w++] = fold_upper(s[i]);
  }
  while (w < width) field[w++] = ' ';
  return true;
}

}  // namespace

bool is_dos_name(const char* name) {
  if (name == nullptr) return false;
  // The longest name is 8 + 1 + 3 = 12 bytes. A count of 13 means too long; anything less means
  // the terminator was seen, which strchr below relies on.
  size_t len = strnlen(name, FCB_WIDTH + 2);
  if (len == 0 || len > FCB_WIDTH + 1) return false;
  const char* dot = strchr(name, '.');
  size_t base = dot ? static_cast<size_t>(dot - name) : len;
  if (base < 1 || base > BASE_WIDTH) return false;
  for (size_t i = 0; i < base; ++i) {
    if (!is_name_char(static_cast<unsigned char>(name[i]))) return false;
  }
  if (dot == nullptr) return true;
  size_t ext = len - base - 1;
  if (ext < 1 || ext > EXT_WIDTH) return false;
  // A second dot fails here, since a dot is not a name character: "A.B.C" has the extension "B.C".
  for (size_t i = base + 1; i < len; ++i) {
    if (!is_name_char(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool dos_match(const char* pattern, const char* name) {
  if (pattern == nullptr || !is_dos_name(name)) return false;
  size_t plen = strnlen(pattern, PATH_MAX_LEN + 1);
  if (plen == 0 || plen > static_cast<size_t>(PATH_MAX_LEN)) return false;
  const char* pdot = static_cast<const char*>(memchr(pattern, '.', plen));
  if (pdot != nullptr && memchr(pdot + 1, '.', plen - (pdot + 1 - pattern)) != nullptr) {
    return false;
  }
  char pfield[FCB_WIDTH];
  size_t pbase = pdot ? static_cast<size_t>(pdot - pattern) : plen;
  if (!lay_pattern_part(pattern, pbase, BASE_WIDTH, pfield)) return false;
  if (pdot != nullptr) {
    if (!lay_pattern_part(pdot + 1, plen - pbase - 1, EXT_WIDTH, pfield + BASE_WIDTH)) {
      return false;
    }
  } else {
    // Without a dot the extension must be blank, so "*" matches "README" but not "A.TXT".
    memset(pfield + BASE_WIDTH, ' ', EXT_WIDTH);
  }
  char nfield[FCB_WIDTH];
  size_t nlen = strlen(name);
  const char* ndot = strchr(name, '.');
  size_t nbase = ndot ? static_cast<size_t>(ndot - name) : nlen;
  // The results can be ignored: is_dos_name has already limited both widths and excluded "*" and
  // "?".
  lay_pattern_part(name, nbase, BASE_WIDTH, nfield);
  if (ndot != nullptr) {
    lay_pattern_part(ndot + 1, nlen - nbase - 1, EXT_WIDTH, nfield + BASE_WIDTH);
  } else {
    memset(nfield + BASE_WIDTH, ' ', EXT_WIDTH);
  }
  for (int i = 0; i < FCB_WIDTH; ++i) {
    // A "?" also matches a padding blank, so "A?.TXT" finds "A.TXT" and "*.*" finds "README".
    if (pfield[i] != '?' && pfield[i] != nfield[i]) return false;
  }
  return true;
}

bool names_an_entry(const char* path) {
  DosPath dp;
  if (!split_dos_path(path, &dp) || dp.trailing_separator || dp.parts.empty()) return false;
  const std::string& last = dp.parts.back();
  return last != "." && last != "..";
}

bool split_search_path(const char* path, DosPath* dir, std::string* pattern) {
  if (!split_dos_path(path, dir) || dir->parts.empty() || dir->trailing_separator) return false;
  *pattern = dir->parts.back();
  dir->parts.pop_back();
  return true;
}

void begin_listing(const std::vector<std::string>& sorted_names, const std::string& pattern,
                   uint8_t mask, FindState* state) {
  state->pattern = pattern;
  state->mask = mask;
  state->next = 0;
  // Names are stored end to end, each closed by a zero byte, in the order given; nothing here
  // sorts them.
  state->names_blob.clear();
  for (const std::string& n : sorted_names) {
    if (!is_dos_name(n.c_str()) || !dos_match(pattern.c_str(), n.c_str())) continue;
    if (n[0] == '.' && (mask & ATTR_HIDDEN) == 0) continue;
    state->names_blob.append(n);
    state->names_blob.push_back('\0');
  }
  state->done = false;
}

bool next_listed_name(FindState* state, std::string* name) {
  if (state->done || state->next < 0 ||
      static_cast<size_t>(state->next) >= state->names_blob.size()) {
    state->done = true;
    return false;
  }
  *name = state->names_blob.c_str() + state->next;
  // next is a byte offset, not an index: with "A.TXT" and "B.C" it goes 0, 6, 10, and 10 is the
  // end.
  state->next += static_cast<int>(name->size()) + 1;
  return true;
}

}  // namespace dos
