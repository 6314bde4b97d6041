/*
 * Holds the PC text screen as one row-major array of 2000 cells, with the cursor and border beside
 * it. Drawing calls change only this memory; nothing reaches a terminal until screen_show passes
 * the request on, which it does only once screen_init has run. Positions off the screen are
 * dropped or clipped, so callers need no range checks of their own. Both reading back through
 * screen_get and dumping as UTF-8 work on the same array, whether or not a terminal is in use.
 */
#include "platform/pc/screen.h"

#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/term/internal.h"

namespace pc {

namespace {

constexpr int SCREEN_CELLS = SCREEN_COLS * SCREEN_ROWS;
constexpr uint8_t BLANK_ATTR = 0x07;

Cell cells[SCREEN_CELLS];
int cursor_row = 0;
int cursor_col = 0;
uint8_t border = 0;
bool active = false;

bool on_screen(int row, int col) {
  return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}

void clear_all() {
  for (Cell& c : cells) c = Cell{' ', BLANK_ATTR};
}

// Cells are blank until the screen starts, so that a test reads back blanks.
struct Blanker {
  Blanker() { clear_all(); }
} blanker;

}  // namespace

void screen_init() {
  if (active) return;
  clear_all();
  cursor_row = cursor_col = 0;
  active = true;
  term::start();
}

bool screen_active() {
  return active;
}

void screen_put(int row, int col, uint8_t ch, uint8_t attr) {
  if (on_screen(row, col)) cells[row * SCREEN_COLS + col] = Cell{ch, attr};
}

void screen_fill(int row, int col, int count, uint8_t ch, uint8_t attr) {
  if (!on_screen(row, col) || count <= 0) return;
  int start = row * SCREEN_COLS + col;
  // Comparing with the room left, instead of adding first, keeps a huge count from overflowing.
  // From (24, 78) start is 1998, so a count of 5 ends at 2000 and fills two cells.
  int end = count > SCREEN_CELLS - start ? SCREEN_CELLS : start + count;
  for (int i = start; i < end; ++i) cells[i] = Cell{ch, attr};
}

void screen_write(int row, int col, const uint8_t* text, int count, uint8_t attr) {
  if (!on_screen(row, col) || count <= 0 || text == nullptr) return;
  int start = row * SCREEN_COLS + col;
  int n = count > SCREEN_CELLS - start ? SCREEN_CELLS - start : count;
  for (int i = 0; i < n; ++i) cells[start + i] = Cell{text[i], attr};
}

void screen_set_attr(int row, int col, uint8_t attr) {
  if (on_screen(row, col)) cells[row * SCREEN_COLS + col].attr = attr;
}

void screen_clear_rect(int top, int left, int bottom, int right, uint8_t attr) {
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
  if (right >= SCREEN_COLS) right = SCREEN_COLS - 1;
  // A rectangle that is inverted or wholly outside after clipping leaves a loop empty, so nothing
  // is cleared.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells[r * SCREEN_COLS + c] = Cell{' ', attr};
  }
}

Cell screen_get(int row, int col) {
  if (!on_screen(row, col)) return Cell{' ', BLANK_ATTR};
  return cells[row * SCREEN_COLS + col];
}

void cursor_set(int row, int col) {
  cursor_row = row < 0 ? 0 : row >= SCREEN_ROWS ? SCREEN_ROWS - 1 : row;
  cursor_col = col < 0 ? 0 : col >= SCREEN_COLS ? SCREEN_COLS - 1 : col;
}

void cursor_get(int* row, int* col) {
  if (row) *row = cursor_row;
  if (col) *col = cursor_col;
}

void border_set(uint8_t colour) {
  border = colour & 0x0F;
}

void screen_show() {
  if (active) term::show();
}

void screen_dump(char* out, int capacity) {
  if (out == nullptr || capacity <= 0) return;
  int len = 0;
  bool full = false;
  // Appends n bytes while they fit with room for the final NUL; the text stops at the first
  // piece that does not.
  auto put = [&](const char* s, int n) {
    // Once full is set, later pieces are refused even if they would fit, so the text never has a
    // gap. With capacity 5, one 3-byte glyph fits, the second would need 6 bytes, and the newline
    // is dropped too.
    if (full || len + n >= capacity) {
      full = true;
      return;
    }
    memcpy(out + len, s, static_cast<size_t>(n));
    len += n;
  };
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    // The cut looks at characters only: blanks with a coloured background at the end of a row are
    // lost from the dump.
    int last = SCREEN_COLS;
    while (last > 0) {
      uint8_t ch = cells[r * SCREEN_COLS + last - 1].ch;
      if (ch != ' ' && ch != 0) break;
      --last;
    }
    for (int c = 0; c < last; ++c) {
      char buf[4];
      int n = utf8_encode(cp437_to_unicode(cells[r * SCREEN_COLS + c].ch), buf);
      put(buf, n);
    }
    put("\n", 1);
  }
  out[len] = '\0';
}

}  // namespace pc
