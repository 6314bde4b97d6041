#include "kt9loc/catalogue/file_names.h"

#include <cstring>

#include "kt9loc/catalogue/fold_table.h"

namespace kt9loc {

namespace {

constexpr const char* DEFAULT_ENTRIES[] = {".EXE", ".COM", ".MSG", ".TDX", ".CTL", ".@@@",
                                           ".###", ".OVR", ".HLP", ".DB",  ".DTY", ".DCT"};

bool in_set(uint8_t ch, const char* set) {
  return ch < 32 || std::strchr(set, ch) != nullptr;
}

// The characters of the two sets, without the NUL that strchr would find.
constexpr const char FILE_NAME_SET[] = "\"+,./:;<=>[\\]|";
constexpr const char DIRECTORY_SET[] = "\"+,;<=>[]|";

// Splits a name without separators. Leaves both results empty or as far as they got.
void split_plain(const char* name, char* base, char* extension) {
  if (name[0] == '\0' || forbidden_in_file_name(static_cast<uint8_t>(name[0]))) return;
  size_t base_length = 0;
  while (name[base_length] != '\0' && name[base_length] != '.') ++base_length;
  if (base_length >= BASE_NAME_SIZE) return;
  std::memcpy(base, name, base_length);
  base[base_length] = '\0';
  const char* rest = name + base_length;
  if (*rest == '\0') return;
  ++rest;  // the dot
  size_t ext_length = 0;
  while (rest[ext_length] != '\0' &&
         !forbidden_in_file_name(static_cast<uint8_t>(rest[ext_length])))
    ++ext_length;
  if (ext_length == 0 || ext_length >= EXTENSION_SIZE - 1 || rest[ext_length] != '\0') return;
  extension[0] = '.';
  std::memcpy(extension + 1, rest, ext_length);
  extension[ext_length + 1] = '\0';
}

}  // namespace

bool is_catalogue_file(const char* name) {
  if (folded_equal(name, CONTROL_FILE_NAME) || folded_equal(name, MERGE_FILE_NAME) ||
      folded_equal(name, WORK_LIST_NAME))
    return true;
  for (int d = 0; d < 10; ++d) {
    char content[CONTENT_FILE_NAME_SIZE];
    content_file_name(d, content);
    if (folded_equal(name, content)) return true;
  }
  return false;
}

void reset_exclusion_list(char* list) {
  std::memset(list, 0, EXCLUSION_BYTES);
  int i = 0;
  for (const char* entry : DEFAULT_ENTRIES)
    std::memcpy(list + EXCLUSION_ENTRY_SIZE * i++, entry, std::strlen(entry));
  for (; i < EXCLUSION_ENTRIES; ++i) list[EXCLUSION_ENTRY_SIZE * i] = '.';
}

bool is_excluded(const char* list, const char* extension) {
  if (extension[0] == '\0') return false;
  for (int i = 0; i < EXCLUSION_ENTRIES; ++i) {
    // An entry holds at most 4 characters; a stored entry without its NUL is cut at 5 bytes.
    char entry[EXCLUSION_ENTRY_SIZE + 1];
    std::memcpy(entry, list + EXCLUSION_ENTRY_SIZE * i, EXCLUSION_ENTRY_SIZE);
    entry[EXCLUSION_ENTRY_SIZE] = '\0';
    if (folded_equal(entry, extension)) return true;
  }
  return false;
}

bool forbidden_in_file_name(uint8_t ch) {
  return in_set(ch, FILE_NAME_SET);
}
bool forbidden_in_directory(uint8_t ch) {
  return in_set(ch, DIRECTORY_SET);
}

void split_name(const char* text, char* base, char* extension) {
  base[0] = '\0';
  extension[0] = '\0';
  if (text[0] != '\0' && text[1] == ':') text += 2;
  // A path keeps only its last part: on this host a relative directory (docs, .) leaves no
  // directory name between two separators, so the file name is whatever follows the last one.
  const char* name = text;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  split_plain(name, base, extension);
}

bool catalogue_path(const char* dir, const char* name, char* out, int out_size) {
  size_t dir_length = std::strlen(dir);
  size_t name_length = std::strlen(name);
  bool has_separator =
      dir_length > 0 && (dir[dir_length - 1] == '\\' || dir[dir_length - 1] == '/');
  size_t total = dir_length + (has_separator ? 0 : 1) + name_length;
  if (out_size <= 0) return false;
  if (total >= static_cast<size_t>(out_size)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, dir, dir_length);
  size_t at = dir_length;
  if (!has_separator) out[at++] = '\\';
  std::memcpy(out + at, name, name_length + 1);
  return true;
}

void content_file_name(int d, char out[CONTENT_FILE_NAME_SIZE]) {
  std::memcpy(out, "kt9loc0.tdx", CONTENT_FILE_NAME_SIZE);
  out[6] = static_cast<char>('0' + d);
}

}  // namespace kt9loc
