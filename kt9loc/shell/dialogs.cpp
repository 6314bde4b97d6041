#include "kt9loc/shell/dialogs.h"

#include <cstdio>
#include <cstring>

#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/messages.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

constexpr const char* FILE_SPEC_TITLE = " C H A N G E   F I L E   S P E C I F I C A T I O N ";
// Inside the header box, where the other two dialogs have their titles.
constexpr int FILE_SPEC_TITLE_ROW = 4;
constexpr int FILE_SPEC_TITLE_COL = 2;
/// The dialog line and where the directory dialog shows the current directory.
constexpr int DIALOG_ROW = 10;
constexpr int DIRECTORY_COL = 11;
/// Parts of a file specification.
constexpr int SPEC_BASE_MAX = 8;
constexpr int SPEC_EXTENSION_MAX = 3;
/// Layout of the exclusion-list editor: 8 rows of 5 entries from row 14, 9 columns apart.
constexpr int EDITOR_TOP = 14;
constexpr int EDITOR_LEFT = 26;
constexpr int EDITOR_STEP = 9;
constexpr int EDITOR_PER_ROW = 5;
constexpr int EXTENSION_MAX = EXCLUSION_ENTRY_SIZE - 2;

// The screen all three dialogs start from, with the header box of message.
void draw_dialog_screen(int message) {
  const Parameters& params = parameters();
  clear_screen(params.normal_attr);
  clear_window(0, 0, SCREEN_COLS - 1, HEADER_LAST_ROW, params.header_attr);
  write_text(DIRECTORY_ROW, 0, 0, params.status_attr, params.catalogue_dir);
  write_text(FILE_SPEC_ROW, 0, 0, params.status_attr, params.file_spec);
  box_frame(BOX_TOP_ROW, DIALOG_BOX_LAST_ROW, params.header_attr);
  show_message(message, params.header_attr, params.header_highlight_attr);
}

// True when the first length characters of text may stand in a file name part.
bool name_part_ok(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (forbidden_in_file_name(static_cast<uint8_t>(text[i]))) return false;
  return true;
}

int entry_row(int e) {
  return EDITOR_TOP + e / EDITOR_PER_ROW;
}
int entry_col(int e) {
  return EDITOR_LEFT + EDITOR_STEP * (e % EDITOR_PER_ROW);
}

// The characters after an entry's dot, blanked first, in attr.
void show_entry_characters(int e, uint8_t attr) {
  const char* entry = parameters().exclusion_list + EXCLUSION_ENTRY_SIZE * e;
  write_text(entry_row(e), entry_col(e) + 1, EXTENSION_MAX, attr, "   ");
  write_text(entry_row(e), entry_col(e) + 1, 0, attr, entry + 1);
}

}  // namespace

bool valid_directory(const char* path) {
  const size_t length = strnlen(path, DIRECTORY_TYPED_MAX + 1);
  if (length > DIRECTORY_TYPED_MAX) return false;
  for (size_t i = 0; i < length; ++i)
    if (forbidden_in_directory(static_cast<uint8_t>(path[i]))) return false;
  if (length == 0 || std::strcmp(path, "\\") == 0) return true;
  if (path[1] == ':' && (length == 2 || (length == 3 && path[2] == '\\'))) return true;
  // A search of its own, so that the scan's is not disturbed.
  dos::FindState search;
  dos::FindEntry entry;
  if (dos::find_first(path, dos::ATTR_DIRECTORY, &search, &entry) != 0) return false;
  return (entry.attribute & dos::ATTR_DIRECTORY) != 0;
}

bool valid_file_spec(const char* spec) {
  const size_t length = strnlen(spec, FILE_SPEC_SIZE);
  const char* dot = static_cast<const char*>(std::memchr(spec, '.', length));
  const size_t base = dot != nullptr ? static_cast<size_t>(dot - spec) : length;
  if (base > SPEC_BASE_MAX || !name_part_ok(spec, base)) return false;
  if (dot == nullptr) return true;
  const size_t extension = length - base - 1;
  return extension <= SPEC_EXTENSION_MAX && name_part_ok(dot + 1, extension);
}

void normalise_file_spec(char* spec) {
  char base[BASE_NAME_SIZE], extension[EXTENSION_SIZE];
  split_name(spec, base, extension);
  std::snprintf(spec, FILE_SPEC_SIZE, "%s%s", base[0] != '\0' ? base : "*",
                extension[0] != '\0' ? extension : ".*");
}

int next_exclusion_entry(int e, int code) {
  constexpr int last = EXCLUSION_ENTRIES - 1;
  constexpr int column_jump = last - EDITOR_PER_ROW;  // 34: bottom row to the next top row
  switch (code) {
    case 0:
    case KEY_RIGHT:
    case KEY_CTRL_D:
    case KEY_CTRL_F:
      return e == last ? 0 : e + 1;
    case KEY_LEFT:
    case KEY_CTRL_A:
    case KEY_CTRL_S:
      return e == 0 ? last : e - 1;
    case KEY_DOWN:
    case KEY_CTRL_X:
      if (e == last) return 0;
      return e >= EXCLUSION_ENTRIES - EDITOR_PER_ROW ? e - column_jump : e + EDITOR_PER_ROW;
    case KEY_UP:
    case KEY_CTRL_E:
      if (e == 0) return last;
      return e < EDITOR_PER_ROW ? e + column_jump : e - EDITOR_PER_ROW;
    case KEY_HOME:
      return 0;
    case KEY_END:
      return last;
  }
  return -1;
}

void directory_dialog() {
  Parameters& params = parameters();
  draw_dialog_screen(MSG_DIRECTORY_SCREEN);
  for (;;) {
    char edit[DIRECTORY_SIZE];
    std::memcpy(edit, params.catalogue_dir, DIRECTORY_SIZE);
    clear_line(DIALOG_ROW, params.normal_attr);
    int col = show_message(MSG_DIRECTORY_LINE, params.normal_attr, params.highlight_attr);
    if (col < 0) col = DIRECTORY_COL;
    write_text(DIALOG_ROW, DIRECTORY_COL, 0, params.normal_attr, edit);
    const int code = translate_key(text_field(DIALOG_ROW, col, DIRECTORY_MAX, edit));
    if (code == 0) {
      // The field takes 65 characters, the catalogue at most 45: a path that is too long is
      // told as such, not as a directory that does not exist.
      if (std::strlen(edit) > DIRECTORY_TYPED_MAX) {
        error_line(MSG_DIRECTORY_TOO_LONG);
      } else if (!valid_directory(edit)) {
        error_line(MSG_BAD_DIRECTORY);
      } else if (!lock_catalogue(edit)) {
        // Another run works on that catalogue: this one stays with its own.
        error_line(MSG_CATALOGUE_BUSY);
      } else {
        std::memcpy(params.catalogue_dir, edit, DIRECTORY_SIZE);
        return;
      }
    } else if (code == KEY_ESCAPE) {
      run_state().list_kept = false;
      return;
    } else {
      beep();
    }
  }
}

void file_spec_dialog() {
  Parameters& params = parameters();
  draw_dialog_screen(MSG_FILE_SPEC_SCREEN);
  write_text(FILE_SPEC_TITLE_ROW, FILE_SPEC_TITLE_COL, 0, params.header_highlight_attr,
             FILE_SPEC_TITLE);
  show_message(MSG_FILE_SPEC_NOTE, params.normal_attr, params.highlight_attr);
  char before[FILE_SPEC_SIZE];
  std::memcpy(before, params.file_spec, FILE_SPEC_SIZE);
  for (;;) {
    clear_line(DIALOG_ROW, params.normal_attr);
    const int col = show_message(MSG_FILE_SPEC_LINE, params.normal_attr, params.highlight_attr);
    write_text(DIALOG_ROW, col, 0, params.normal_attr, params.file_spec);
    const int code = text_field(DIALOG_ROW, col, FILE_SPEC_SIZE - 1, params.file_spec);
    if (code == 0) {
      if (valid_file_spec(params.file_spec)) {
        normalise_file_spec(params.file_spec);
        return;
      }
      error_line(MSG_BAD_FILE_SPEC);
    } else if (code == KEY_ESCAPE) {
      std::memcpy(params.file_spec, before, FILE_SPEC_SIZE);
      return;
    } else {
      beep();
    }
  }
}

void exclusion_editor() {
  Parameters& params = parameters();
  RunState& st = run_state();
  draw_dialog_screen(MSG_EXCLUSIONS_SCREEN);
  clear_line(DIALOG_ROW, params.normal_attr);
  show_message(MSG_EXCLUSIONS_LINE, params.normal_attr, params.highlight_attr);
  show_message(MSG_KEPT_LIST_NOTE, params.normal_attr, params.highlight_attr);
  for (int e = 0; e < EXCLUSION_ENTRIES; ++e) {
    char entry[EXCLUSION_ENTRY_SIZE + 1] = {};
    std::memcpy(entry, params.exclusion_list + EXCLUSION_ENTRY_SIZE * e, EXCLUSION_ENTRY_SIZE);
    write_text(entry_row(e), entry_col(e), 0, params.normal_attr, entry);
  }
  int e = 0;
  for (;;) {
    char* entry = params.exclusion_list + EXCLUSION_ENTRY_SIZE * e;
    // An entry read from a damaged file may lack its NUL; the field needs one.
    entry[EXCLUSION_ENTRY_SIZE - 1] = '\0';
    int code;
    size_t length;
    for (;;) {
      show_entry_characters(e, params.highlight_attr);
      code = text_field(entry_row(e), entry_col(e) + 1, EXTENSION_MAX, entry + 1);
      length = std::strlen(entry + 1);
      if (name_part_ok(entry + 1, length)) break;
      beep();
    }
    // The bytes after the NUL are zero, whatever the field left there.
    std::memset(entry + 1 + length, 0, EXCLUSION_ENTRY_SIZE - 1 - length);
    show_entry_characters(e, params.normal_attr);
    if (code == KEY_CTRL_Q || code == KEY_ESCAPE) {
      st.list_kept = code == KEY_CTRL_Q;
      return;
    }
    const int next = next_exclusion_entry(e, code);
    if (next < 0)
      beep();
    else
      e = next;
  }
}

}  // namespace kt9loc
