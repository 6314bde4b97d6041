// The PC text screen of the host layer: 80 x 25 cells of a code page 437 character and a PC
// attribute byte, a cursor and a border colour. The programs draw here; the backend shows it
// (ncursesw on a terminal, memory only when headless) and tests read the cells back.
#pragma once

#include <cstdint>

namespace pc {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

/// One screen cell.
struct Cell {
  uint8_t ch;
  uint8_t attr;
};

/// Starts the backend (terminal or headless, see term/backend.h) and clears the screen to
/// blanks in attribute 0x07. Calling it again does nothing.
void screen_init();
/// True once screen_init has run.
bool screen_active();

/// Writes one cell; out-of-range positions are ignored.
void screen_put(int row, int col, uint8_t ch, uint8_t attr);
/// Writes count cells of one character from (row, col) on as one run of video memory:
/// past column 79 the run goes on at the next row; it stops at the end of the screen.
void screen_fill(int row, int col, int count, uint8_t ch, uint8_t attr);
/// Writes count characters from text from (row, col) on, as one run like screen_fill.
void screen_write(int row, int col, const uint8_t* text, int count, uint8_t attr);
/// Changes the attribute of one cell, keeping its character.
void screen_set_attr(int row, int col, uint8_t attr);
/// Fills the rectangle with blanks in attr (BIOS scroll-up of 0 lines); clipped to the screen.
void screen_clear_rect(int top, int left, int bottom, int right, uint8_t attr);
/// Reads one cell back (blank 0x07 outside the screen).
Cell screen_get(int row, int col);

/// Moves the hardware cursor (clamped to the screen).
void cursor_set(int row, int col);
void cursor_get(int* row, int* col);

/// Sets the border colour (0 to 15); the terminal shows no border.
void border_set(uint8_t colour);

/// Makes the screen visible now (the terminal backend draws; headless does nothing).
/// Key reads call it themselves.
void screen_show();

/// The screen as 25 lines of UTF-8 text, trailing blanks cut, each line ending in "\n".
void screen_dump(char* out, int capacity);
/// Size of a buffer that always holds screen_dump's text.
constexpr int SCREEN_DUMP_MAX = SCREEN_ROWS * (SCREEN_COLS * 3 + 1) + 1;

/// Unicode code point of a code page 437 byte (line drawing included; 0 shows as blank).
uint32_t cp437_to_unicode(uint8_t ch);

}  // namespace pc
