#include "kt9loc/shell/screen_host.h"

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/messages.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/review_screen.h"
#include "kt9loc/shell/screen_primitives.h"

namespace kt9loc {

void ScreenHost::error_line(int message) {
  kt9loc::error_line(message);
}

void ScreenHost::show_notice(int message) {
  const Parameters& params = parameters();
  show_message(message, params.normal_attr, params.highlight_attr);
}

void ScreenHost::clear_notice() {
  clear_line(ERROR_ROW, parameters().normal_attr);
  clear_line(QUESTION_ROW, parameters().normal_attr);
}

void ScreenHost::clear_long_notice() {
  for (int row = ERROR_ROW; row <= NOTICE_LAST_ROW; ++row)
    clear_line(row, parameters().normal_attr);
}

bool ScreenHost::confirm_abandon() {
  const Parameters& params = parameters();
  // A new catalogue is deleted; an existing one goes back to what it was before this run.
  const int question = catalogue().new_catalogue ? MSG_ABANDON_QUESTION : MSG_ABANDON_KEEPS;
  const int col = show_message(question, params.normal_attr, params.highlight_attr);
  if (col >= 0) set_cursor(QUESTION_ROW, col);
  beep();
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') {
      clear_notice();
      return false;
    }
    beep();
  }
}

bool ScreenHost::escape_pressed() {
  return poll_key() == KEY_ESCAPE;
}

void ScreenHost::show_counters(int32_t active, int32_t dead) {
  const Parameters& params = parameters();
  const int32_t values[2] = {active, dead};
  const int rows[2] = {ACTIVE_ROW, DEAD_ROW};
  const int messages[2] = {MSG_ACTIVE_COUNT, MSG_DEAD_COUNT};
  // A count that does not fit the field of 4 widens both fields to the right, so that the two
  // stay aligned and 17000 never shows as "7000". Cells a wider field took before are given
  // back to the header area.
  int width = COUNTER_WIDTH;
  for (int32_t v : values)
    if (number_width(v) > width) width = number_width(v);
  char field[NUMBER_WIDTH_MAX];
  for (int k = 0; k < 2; ++k) {
    show_message(messages[k], params.status_attr, params.highlight_attr);
    number_field(values[k], field, width);
    write_text(rows[k], COUNTER_COL, width, params.status_attr, field);
    const int spare = NUMBER_WIDTH_MAX - width;
    if (spare > 0)
      write_text(rows[k], COUNTER_COL + width, spare, params.header_attr, "           ");
  }
}

void ScreenHost::progress_next(int16_t entry, int16_t count) {
  if (entry % PAGE_NAMES != 0) return;
  show_work_list_page(entry / PAGE_NAMES, count);
  set_cursor(PARK_ROW, PARK_COL);
}

void ScreenHost::progress_indexing(int16_t entry) {
  const int v = entry % PAGE_NAMES;
  recolour_cells(list_row(v), list_col(v), PROGRESS_CELL_WIDTH, parameters().normal_attr | BLINK);
}

void ScreenHost::progress_done(int16_t entry) {
  const int v = entry % PAGE_NAMES;
  const int row = list_row(v), col = list_col(v);
  write_text(row, col - 1, 1, parameters().normal_attr, "*");
  recolour_cells(row, col, PROGRESS_CELL_WIDTH, parameters().normal_attr);
}

Host& screen_host() {
  // It keeps no state: one for the whole program is enough.
  static ScreenHost host;
  return host;
}

}  // namespace kt9loc
