// The generator's console: an 80 x 25 cell screen with attribute codes mapped through the
// colour table, positioned writes of formatted messages, the key reader and the one-line
// editor of the setup dialog. The screen size, the default attribute code and the
// attribute-code table come from the driver block, which an installer may patch.
#pragma once

#include <cstdint>

#include "kt9index/document/message_format.h"

/// Entries of the attribute-code table.
constexpr int ATTRIBUTE_CODES = 10;
/// Longest text put_at writes (the row's 80 cells less one).
constexpr int PUT_AT_MAX = 79;

/// The installer-patchable block: marker, driver name, screen size, attributes.
struct DriverBlock {
  char marker[20];  ///< " (VELM_PAT01_02.00)"
  char driver[20];  ///< "IBMPC MEMORY MAPPED"
  int16_t screen_width;
  int16_t screen_height;
  int16_t default_attribute;
  int16_t attribute_codes[ATTRIBUTE_CODES];
};
/// The block as built into the program file.
extern const DriverBlock driver_block;

/// The console's part of a run: the colour table, the attribute code in use, the cursor and
/// where the hardware cursor was last put.
struct Console {
  /// Index = foreground + 8 * background in the suite's numbering, entry = PC attribute;
  /// built on first use from the numbering map.
  uint8_t colour_table[256] = {};
  bool colour_table_ready = false;
  uint16_t current_code = 0;
  int cursor_column = 0, cursor_row = 0;
  int hardware_column = -1, hardware_row = -1;
  /// When this points to a value other than 0 (the message file's failure), the console
  /// draws nothing more and waits for no key: a wait gives what ends it at once (the key
  /// acknowledged, Escape for any other), so the screen stays as it was at the failure.
  const int* stop = nullptr;
};

/// PC text attribute of an attribute code (0 means the default code).
uint8_t pc_attribute(Console& console, uint16_t code);

/// Starts the screen: full-screen window, current attribute code 0, border from the default.
void screen_init(Console& console);
/// Current attribute code = entry n of the attribute-code table.
void set_attribute_entry(Console& console, int n);
/// Blanks the window in the current attribute; cursor to column 0 of its top row.
void clear_window(Console& console);
/// Moves to (column, row), blanks the rest of the row, writes tmpl formatted with values.
void put_at(Console& console, int column, int row, const char* tmpl,
            const FormatValue* values = nullptr, int count = 0);
/// put_at with one text value (the common case of a message and a file name).
void put_at_text(Console& console, int column, int row, const char* tmpl, const char* value);
/// Writes one byte at the cursor and moves one column right.
void put_char(Console& console, uint8_t c);
/// Puts the cursor at (column, row) without moving the hardware cursor.
void move_cursor(Console& console, int column, int row);
/// Moves the hardware cursor to the cursor position if it changed.
void set_cursor(Console& console);
/// Waits for a key: its character code, or scan code * 256 for keys without one.
uint16_t read_key(Console& console);
/// An acknowledging wait: like read_key, but the end of headless input counts as key ack.
uint16_t read_key_ack(Console& console, uint16_t ack);
/// Lets the user edit text (room for cap bytes) after prompt at (column, row), with at most
/// max_len characters typed; 1 when accepted with Enter, 0 when cancelled with Escape.
int edit_line(Console& console, const char* prompt, char* text, int cap, int column, int row,
              int max_len);
