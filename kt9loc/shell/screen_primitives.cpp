/*
 * Draws on the text screen, reads keys as single integer codes and provides small number, memory
 * and input-field helpers. Most drawing routines ignore a start position off the screen and cut
 * text at the right edge instead of wrapping. Keys pass from the platform's key word through
 * key_code_of() to read_key(), on which the polling and the text field rest. The cursor is shared
 * state: write_text() and put_character() move it, while recolour_cells() restores it.
 */
#include "kt9loc/shell/screen_primitives.h"

#include <cstdlib>
#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace kt9loc {

namespace {

bool row_ok(int row) {
  return row >= 0 && row < SCREEN_ROWS;
}
bool col_ok(int col) {
  return col >= 0 && col < SCREEN_COLS;
}

// Filling a large buffer goes in pieces, as a segment never holds more.
constexpr uint32_t FILL_PIECE = 64000;
// The pieces clear_block looks at: a page of the host.
constexpr uint32_t CLEAR_PIECE = 4096;

}  // namespace

// The argument order is top, left, right, bottom, while screen_clear_rect() takes bottom before
// right. One corner out of range cancels the whole clear.
void clear_window(int top, int left, int right, int bottom, uint8_t attr) {
  if (!row_ok(top) || !row_ok(bottom) || !col_ok(left) || !col_ok(right)) return;
  pc::screen_clear_rect(top, left, bottom, right, attr);
}

void clear_screen(uint8_t attr) {
  pc::screen_clear_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, attr);
  // The high half of the attribute colours the border, so 0x1F gives 1.
  pc::border_set(attr >> 4);
}

void clear_line(int row, uint8_t attr) {
  if (!row_ok(row)) return;
  pc::screen_fill(row, 0, SCREEN_COLS, ' ', attr);
}

void write_text(int row, int col, int length, uint8_t attr, const char* text) {
  if (!row_ok(row) || !col_ok(col)) return;
  // A positive length is copied as given, even past a NUL, so text must hold that many characters.
  // Otherwise the text ends at its NUL.
  int count = length > 0 ? length : static_cast<int>(strnlen(text, SCREEN_COLS));
  if (count > SCREEN_COLS - col) count = SCREEN_COLS - col;
  for (int i = 0; i < count; ++i) {
    // Moving the cursor with each character leaves it on the last one written, not after it.
    pc::cursor_set(row, col + i);
    pc::screen_put(row, col + i, static_cast<uint8_t>(text[i]), attr);
  }
}

void set_cursor(int row, int col) {
  pc::cursor_set(row, col);
}

void put_character(int ch) {
  if (ch == '\r' || ch == '\n') return;
  int row, col;
  pc::cursor_get(&row, &col);
  // The cell keeps its own attribute, so typed text takes the colours already drawn there.
  pc::screen_put(row, col, static_cast<uint8_t>(ch), pc::screen_get(row, col).attr);
  pc::cursor_set(row, col + 1);
}

void recolour_cells(int row, int col, int count, uint8_t attr) {
  if (!row_ok(row) || !col_ok(col)) return;
  int cursor_row, cursor_col;
  pc::cursor_get(&cursor_row, &cursor_col);
  for (int c = col; c < col + count && c < SCREEN_COLS; ++c) pc::screen_set_attr(row, c, attr);
  pc::cursor_set(cursor_row, cursor_col);
}

int key_code_of(uint16_t key_word) {
  uint8_t ch = key_word & 0xFF;
  uint8_t scan = key_word >> 8;
  // The low byte is the character and the high byte the scan code. A character wins, so 0x1C0D
  // gives 13; only words without one go on to the extended keys.
  if (ch != 0) return ch;
  if (key_word == pc::KEY_SHIFT_TAB) return KEY_SHIFT_TAB;
  // The scan codes of F1 to F10 are consecutive: 0x3D gives KEY_F1 + 2, which is F3.
  if (scan >= 0x3B && scan <= 0x44) return KEY_F1 + (scan - 0x3B);
  switch (key_word) {
    case pc::KEY_HOME:
      return KEY_HOME;
    case pc::KEY_UP:
      return KEY_UP;
    case pc::KEY_PGUP:
      return KEY_PGUP;
    case pc::KEY_LEFT:
      return KEY_LEFT;
    case pc::KEY_RIGHT:
      return KEY_RIGHT;
    case pc::KEY_END:
      return KEY_END;
    case pc::KEY_DOWN:
      return KEY_DOWN;
    case pc::KEY_PGDN:
      return KEY_PGDN;
    case pc::KEY_INSERT:
      return KEY_INS;
    case pc::KEY_DELETE:
      return KEY_DEL;
    default:
      return 0;
  }
}

int read_key(bool echo) {
  int key = key_code_of(pc::key_read());
  // Only printable ASCII is echoed; other keys are returned without a trace on screen.
  if (echo && key >= 32 && key < 127) put_character(key);
  return key;
}

int read_key_ack(int ack) {
  // An ack outside 1 to 255 that is not one of the named keys, such as 0, falls back to Escape.
  uint16_t word = ack == KEY_ESCAPE      ? pc::KEY_ESCAPE
                  : ack == KEY_ENTER     ? pc::KEY_ENTER
                  : ack > 0 && ack < 256 ? pc::key_word_of_char(static_cast<uint8_t>(ack))
                                         : pc::KEY_ESCAPE;
  return key_code_of(pc::key_read_ack(word));
}

int poll_key() {
  // Asking first avoids waiting for a key. A result of 0 means either that none waits or that the
  // one taken has no code.
  return pc::key_waiting() ? read_key(false) : 0;
}

void beep() {
  pc::beep();
}

void box_frame(int top, int bottom, uint8_t attr) {
  constexpr int DIVIDER = 68;
  constexpr int LAST = SCREEN_COLS - 1;
  pc::screen_put(top, 0, 0xDA, attr);
  pc::screen_fill(top, 1, LAST - 1, 0xC4, attr);
  pc::screen_put(top, LAST, 0xBF, attr);
  pc::screen_put(bottom, 0, 0xC0, attr);
  pc::screen_fill(bottom, 1, LAST - 1, 0xC4, attr);
  pc::screen_put(bottom, LAST, 0xD9, attr);
  // The joints come after the horizontal lines, which would otherwise overwrite them.
  pc::screen_put(top, DIVIDER, 0xC2, attr);
  pc::screen_put(bottom, DIVIDER, 0xC1, attr);
  for (int row = top + 1; row < bottom; ++row) {
    pc::screen_put(row, 0, 0xB3, attr);
    pc::screen_put(row, DIVIDER, 0xB3, attr);
    pc::screen_put(row, LAST, 0xB3, attr);
  }
}

// Fills exactly width bytes, right-aligned and without a NUL. A narrow field loses the leading
// digits: 12345 in width 3 gives "345". A minus goes into the first cell, so -42 in width 5 gives
// "-  42".
void number_field(int32_t value, char* buffer, int width) {
  static constexpr char DIGITS[] = "0123456789";
  if (width <= 0) return;
  // The 64-bit type holds the magnitude of the lowest int32_t, whose negation would overflow 32
  // bits.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  int at = width - 1;
  do {
    buffer[at--] = DIGITS[magnitude % 10];
    magnitude /= 10;
  } while (magnitude > 0 && at >= 0);
  while (at >= 0) buffer[at--] = ' ';
  if (value < 0) buffer[0] = '-';
}

int number_width(int32_t value) {
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  // The sign takes a cell of its own: -42 starts at 2 and ends at 3, while 0 needs 1.
  int width = value < 0 ? 2 : 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++width;
  }
  return width;
}

void fill_block(void* address, uint32_t count, uint8_t byte) {
  auto* at = static_cast<uint8_t*>(address);
  while (count > 0) {
    uint32_t piece = count < FILL_PIECE ? count : FILL_PIECE;
    std::memset(at, byte, piece);
    at += piece;
    count -= piece;
  }
}

// Zeroes a block but writes only to pieces that hold something else, so pages already zero are
// read and left untouched.
void clear_block(void* address, uint32_t count) {
  auto* at = static_cast<uint8_t*>(address);
  while (count > 0) {
    const uint32_t piece = count < CLEAR_PIECE ? count : CLEAR_PIECE;
    // A piece is zero when its first byte is and every byte equals the one before it.
    if (at[0] != 0 || std::memcmp(at, at + 1, piece - 1) != 0) std::memset(at, 0, piece);
    at += piece;
    count -= piece;
  }
}

// Edits the text in buffer in place; buffer needs max_length + 1 bytes. Returns 0 for Enter or for
// a key typed when the field is full, otherwise the control or extended key that ended the input.
int text_field(int row, int col, int max_length, char* buffer) {
  if (max_length < 0) max_length = 0;
  // Looking one byte further than max_length detects text that is too long or unterminated; it is
  // left as it is and no key is read.
  int n = static_cast<int>(strnlen(buffer, static_cast<size_t>(max_length) + 1));
  if (n > max_length) return 0;
  set_cursor(row, col + n);
  int key;
  for (;;) {
    key = read_key(false);
    if (key >= 256) break;
    if (key == KEY_ENTER) {
      key = 0;
      break;
    }
    if (key == KEY_BACKSPACE) {
      if (n > 0) {
        --n;
        set_cursor(row, col + n);
        put_character(' ');
        // put_character() has advanced the cursor over the blank, so it is set back for the next
        // character.
        set_cursor(row, col + n);
      }
      continue;
    }
    // Enter is handled earlier because its code, 13, would end the field here and be returned as
    // 13 instead of 0.
    if (key >= 1 && key <= 27) break;
    if (n == max_length) {
      key = 0;
      break;
    }
    // An extended key without a character (Alt with a letter) would put a NUL into the text
    // and cut it there; it is dropped.
    if (key == 0) continue;
    uint8_t folded = fold_char(static_cast<uint8_t>(key));
    put_character(folded);
    // The folded character goes to both screen and buffer, so the user sees what is stored.
    buffer[n++] = static_cast<char>(folded);
  }
  buffer[n] = '\0';
  return key;
}

uint8_t* zeroed_block(uint32_t count) {
  // The result is null when the allocation fails. The caller owns the block and gives it back
  // through release_block(), which accepts null.
  return static_cast<uint8_t*>(std::calloc(count, 1));
}

void release_block(uint8_t* block) {
  std::free(block);
}

}  // namespace kt9loc
