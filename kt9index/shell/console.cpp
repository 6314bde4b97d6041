/*
 * Draws text in screen cells and reads keys for the generator, keeping its state in the Console
 * passed to each call. Output starts at the logical cursor, in the colours that pc_attribute
 * derives from the current code. The hardware cursor follows only when set_cursor runs, which the
 * key readers do before they wait. Once the stop value is set, drawing calls return at once and
 * key waits give a fixed answer, so loops such as edit_line still end.
 */
#include "kt9index/shell/console.h"

#include <cstring>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace {

bool stopped(const Console& con) {
  return con.stop != nullptr && *con.stop != 0;
}

void build_colour_table(Console& con) {
  // Suite colour number -> PC colour number (black, red, green, brown, blue, magenta, cyan,
  // white).
  static const uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Only the first 64 entries are combinations; the rest stay 0x07. Foreground 1 on background 4
  // is entry 33 and becomes 1 << 4 | 4 = 0x14.
  for (int i = 0; i < 256; ++i) con.colour_table[i] = 0x07;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 8; ++fg) {
      con.colour_table[fg + 8 * bg] = static_cast<uint8_t>(kPcColour[bg] << 4 | kPcColour[fg]);
    }
  }
  // The loop made this entry black on black, which would be unreadable.
  con.colour_table[0] = 0x07;
  con.colour_table_ready = true;
}

// A size out of range gives the full screen, so the result is at least 1 and write_run can divide
// by it.
int width() {
  int w = driver_block.screen_width;
  return w < 1 || w > pc::SCREEN_COLS ? pc::SCREEN_COLS : w;
}

int height() {
  int h = driver_block.screen_height;
  return h < 1 || h > pc::SCREEN_ROWS ? pc::SCREEN_ROWS : h;
}

uint8_t current_attribute(Console& con) {
  return pc_attribute(con, con.current_code);
}

// Writes bytes as one run of cells from the cursor on and moves the cursor past them.
void write_run(Console& con, const char* text, int n) {
  pc::screen_write(con.cursor_row, con.cursor_column, reinterpret_cast<const uint8_t*>(text), n,
                   current_attribute(con));
  // A run may go past the row's end: 5 bytes from row 2, column 78 of 80 end at cell 243, which is
  // row 3, column 3.
  int cell = con.cursor_row * width() + con.cursor_column + n;
  con.cursor_row = cell / width();
  con.cursor_column = cell % width();
}

}  // namespace

uint8_t pc_attribute(Console& con, uint16_t code) {
  if (!con.colour_table_ready) build_colour_table(con);
  if (code == 0) code = static_cast<uint16_t>(driver_block.default_attribute);
  uint8_t attr = con.colour_table[code & 0xFF];
  uint8_t flags = static_cast<uint8_t>(code >> 8);
  // The swap comes before the bright and blink bits are set, so it cannot move them into the other
  // half. Code 0x1121 takes entry 33, 0x14, swaps it to 0x41 and brightens it to 0x49.
  if (flags & 0x10) attr = static_cast<uint8_t>((attr << 4) | (attr >> 4));
  if (flags & 0x01) attr |= 0x08;
  if (flags & 0x04) attr |= 0x80;
  if (flags & 0x08) attr &= 0x88;
  return attr;
}

void screen_init(Console& con) {
  pc::screen_init();
  con.current_code = 0;
  con.cursor_column = con.cursor_row = 0;
  // No real position matches -1, so the first set_cursor does move the hardware cursor.
  con.hardware_column = con.hardware_row = -1;
  pc::border_set(static_cast<uint8_t>(pc_attribute(con, 0) >> 4 & 0x07));
}

void set_attribute_entry(Console& con, int n) {
  if (n >= 0 && n < ATTRIBUTE_CODES) {
    con.current_code = static_cast<uint16_t>(driver_block.attribute_codes[n]);
  }
}

void clear_window(Console& con) {
  if (stopped(con)) return;
  pc::screen_clear_rect(0, 0, height() - 1, width() - 1, current_attribute(con));
  con.cursor_column = 0;
  con.cursor_row = 0;
}

void put_at(Console& con, int column, int row, const char* tmpl, const FormatValue* values,
            int count) {
  if (stopped(con)) return;
  con.cursor_column = column;
  con.cursor_row = row;
  if (column < width()) {
    // Blanking first keeps the tail of a longer earlier message from showing behind this one.
    pc::screen_fill(row, column, width() - column, ' ', current_attribute(con));
  }
  char text[PUT_AT_MAX + 1];
  int n = format_template(text, sizeof text, tmpl, values, count);
  write_run(con, text, n);
}

void put_at_text(Console& con, int column, int row, const char* tmpl, const char* value) {
  FormatValue v = FormatValue::str(value);
  put_at(con, column, row, tmpl, &v, 1);
}

void put_char(Console& con, uint8_t c) {
  if (stopped(con)) return;
  char b = static_cast<char>(c);
  write_run(con, &b, 1);
}

void move_cursor(Console& con, int column, int row) {
  con.cursor_column = column;
  con.cursor_row = row;
}

void set_cursor(Console& con) {
  if (stopped(con)) return;
  if (con.cursor_column == con.hardware_column && con.cursor_row == con.hardware_row) return;
  con.hardware_column = con.cursor_column;
  con.hardware_row = con.cursor_row;
  pc::cursor_set(con.cursor_row, con.cursor_column);
}

namespace {
// Enter arrives as 0x1C0D and gives 13; Delete has no character and stays 0x5300.
uint16_t key_code(uint16_t word) {
  uint8_t ch = static_cast<uint8_t>(word & 0xFF);
  return ch != 0 ? ch : static_cast<uint16_t>(word & 0xFF00);
}
}  // namespace

uint16_t read_key(Console& con) {
  // Escape makes edit_line return 0 instead of waiting on.
  if (stopped(con)) return 27;
  set_cursor(con);
  return key_code(pc::key_read());
}

uint16_t read_key_ack(Console& con, uint16_t ack) {
  if (stopped(con)) return ack;
  set_cursor(con);
  return key_code(pc::key_read_ack(pc::key_word_of_char(static_cast<uint8_t>(ack))));
}

// The index i stays between 0 and the text length. Typing overwrites at i or appends at the end,
// while Backspace and the space bar only move.
int edit_line(Console& con, const char* prompt, char* text, int cap, int column, int row,
              int max_len) {
  if (cap < 1) return 0;
  text[cap - 1] = '\0';
  FormatValue v[] = {FormatValue::str(prompt), FormatValue::str(text)};
  put_at(con, column, row, "%s%s", v, 2);
  int field = column + static_cast<int>(strlen(prompt));
  int i = 0;
  for (;;) {
    move_cursor(con, field + i, row);
    uint16_t key = read_key(con);
    int len = static_cast<int>(strlen(text));
    if (key == 27) return 0;
    if (key == 13) {
      // The name ends at its first blank, so "A B" is accepted as "A". Text that starts with a
      // blank becomes empty and editing goes on.
      if (char* blank = strchr(text, ' ')) *blank = '\0';
      if (text[0] != '\0') return 1;
      if (i > 0) i = 0;
    } else if (key == 8) {
      if (i > 0) --i;
    } else if (key == ' ') {
      if (i < max_len && i < len) ++i;
    } else if (key == 0x5300) {
      if (i < len) {
        // The count takes the terminator along: at i = 2 of 5 characters it moves 3 bytes. The
        // blank written after the redraw clears the old last cell.
        memmove(text + i, text + i + 1, static_cast<size_t>(len - i));
        move_cursor(con, field, row);
        for (int k = 0; text[k] != '\0'; ++k) put_char(con, static_cast<uint8_t>(text[k]));
        put_char(con, ' ');
      }
    } else if (key == 0x5200) {
      // The buffer's room bounds an insertion; the field length does not.
      if (i < len && len + 1 < cap) {
        memmove(text + i + 1, text + i, static_cast<size_t>(len - i + 1));
        text[i] = ' ';
        move_cursor(con, field, row);
        for (int k = 0; text[k] != '\0'; ++k) put_char(con, static_cast<uint8_t>(text[k]));
      }
    } else if (key >= 0x21 && key <= 0xFF) {
      // Overwriting needs no room, but appending must leave space for the terminator: with cap 13,
      // a twelfth character fits and a thirteenth is refused.
      if (i < max_len && (i < len || len + 1 < cap)) {
        text[i] = static_cast<char>(key);
        if (i == len) text[i + 1] = '\0';
        move_cursor(con, field + i, row);
        put_char(con, static_cast<uint8_t>(key));
        ++i;
      }
    }
  }
}
