/*
 * Pages through the names in the open work-list file and hands the key that ends the browsing back
 * to the caller. The review loop owns the page number and redraws through show_work_list_page(),
 * which reads the records from the file on each draw, so no names are kept between pages. The
 * record count comes from the caller and is not compared with the file. The notes about indexed
 * and unlisted files are drawn by a separate call that does not touch the page state.
 */
#include "kt9loc/shell/review_screen.h"

#include <cstring>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/messages.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"
#include "platform/pc/screen.h"

namespace kt9loc {

void show_work_list_page(int page, int16_t count) {
  const Parameters& params = parameters();
  // Clearing runs down to the last row, so names of a fuller page and its more-names message both
  // go before the new page is drawn.
  clear_window(LIST_TOP, 1, SCREEN_COLS - 2, SCREEN_ROWS - 1, params.normal_attr);
  int16_t work_list = catalogue().work_list;
  int32_t first = static_cast<int32_t>(page) * PAGE_NAMES;
  for (int j = 0; j < PAGE_NAMES && first + j < count; ++j) {
    // An unreadable record shows as an empty name.
    char record[RECORD_SIZE] = {};
    // The extra byte keeps the name terminated when it fills its whole field, since write_text()
    // with length 0 looks for the NUL.
    char name[RECORD_NAME_SIZE + 1] = {};
    dos::file_seek(work_list, RECORD_SIZE * (first + j), dos::SEEK_FROM_START);
    if (dos::file_read(work_list, record, RECORD_SIZE) > 0)
      std::memcpy(name, record, RECORD_NAME_SIZE);
    write_text(list_row(j), list_col(j), 0, params.normal_attr, name);
  }
  // With 51 names page 0 gives 0 + 50 < 51 and shows the message; page 1 gives 100 < 51 and does
  // not.
  if (first + PAGE_NAMES < count)
    show_message(MSG_MORE_NAMES, params.normal_attr, params.highlight_attr);
}

namespace {

// Message n with a count one blank after its text, both in the normal attribute.
void show_count_note(int n, int row, int32_t count) {
  const Parameters& params = parameters();
  const int col = show_message(n, params.normal_attr, params.highlight_attr);
  if (col < 0) return;
  char field[NUMBER_WIDTH_MAX];
  const int width = number_width(count);
  number_field(count, field, width);
  // The width must be passed because number_field() writes no NUL.
  write_text(row, col, width, params.normal_attr, field);
}

// The files of the catalogue directory that no DOS directory search lists.
int32_t unlisted_count() {
  char pattern[CATALOGUE_PATH_SIZE];
  std::vector<std::string> unlisted;
  // A pattern that does not fit its buffer and a failed search both count as no files, so no note
  // appears.
  if (!catalogue_path(parameters().catalogue_dir, "*", pattern, sizeof pattern) ||
      dos::find_unlisted(pattern, &unlisted) != 0)
    return 0;
  return static_cast<int32_t>(unlisted.size());
}

}  // namespace

int32_t show_review_notes(int32_t indexed) {
  if (indexed >= 0) show_count_note(MSG_INDEXED_COUNT, NOTE_ROW, indexed);
  // Files whose names a DOS directory search cannot list are never catalogued: they are
  // counted here so that they are not skipped without a word.
  const int32_t count = unlisted_count();
  if (count > 0) show_count_note(MSG_UNLISTED_COUNT, QUESTION_ROW, count);
  return count;
}

int review(int16_t count) {
  const Parameters& params = parameters();
  // The last page is rounded from count - 1: 50 names give 49 / 50 = 0, 51 give 1. An empty list
  // still has page 0.
  int last_page = count > 0 ? (count - 1) / PAGE_NAMES : 0;
  int page = 0;
  int row, prompt_col;
  // Only the column is used later: the prompt stays where the caller left it unless the empty-list
  // message supplies another.
  pc::cursor_get(&row, &prompt_col);
  show_work_list_page(page, count);
  for (;;) {
    if (count <= 0) {
      int col = show_message(MSG_NOTHING_NEW, params.normal_attr, params.highlight_attr);
      if (col >= 0) prompt_col = col;
    }
    set_cursor(ERROR_ROW, prompt_col);
    int key = translate_key(read_key(false));
    switch (key) {
      case KEY_ENTER:
      case KEY_ESCAPE:
      case CMD_DIRECTORY:
      case CMD_FILE_SPEC:
      case CMD_EXCLUSIONS:
      case CMD_REBUILD:
        return key;
    }
    int wanted = page;
    // PgUp on page 0 and a key without meaning here both give -1, so the one range test below
    // refuses them.
    if (key == KEY_PGUP || key == KEY_BACKSPACE)
      wanted = page - 1;
    else if (key == KEY_PGDN || key == KEY_SPACE)
      wanted = page + 1;
    else if (key == KEY_HOME)
      wanted = 0;
    else if (key == KEY_END)
      wanted = last_page;
    else
      wanted = -1;
    // Home and End redraw even when their page is already shown. With 50 names End draws page 0
    // again, while PgDn asks for page 1 and beeps.
    bool paging = key == KEY_HOME || key == KEY_END;
    if (count <= 0 || wanted < 0 || wanted > last_page || (wanted == page && !paging)) {
      beep();
      continue;
    }
    page = wanted;
    show_work_list_page(page, count);
  }
}

}  // namespace kt9loc
