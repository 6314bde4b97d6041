// The locator's screen and keyboard primitives: every screen of the program is drawn with these
// few operations on the 80 x 25 cell screen, and every key it reads comes through read_key as a
// key code. They keep no state of their own; the cursor and the cells are the screen's.
#pragma once

#include <cstdint>

namespace kt9loc {

/// Key codes. Characters are 1 to 255; the keys below 256 are named for readability.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_SHIFT_TAB = 15;  ///< the same code as Ctrl+O
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_F1 = 256;  ///< F1 to F10 are 256 to 265
constexpr int KEY_F10 = 265;
constexpr int KEY_HOME = 272;
constexpr int KEY_UP = 273;
constexpr int KEY_PGUP = 274;
constexpr int KEY_LEFT = 275;
constexpr int KEY_RIGHT = 276;
constexpr int KEY_END = 277;
constexpr int KEY_DOWN = 278;
constexpr int KEY_PGDN = 279;
constexpr int KEY_INS = 280;
constexpr int KEY_DEL = 281;
/// Control keys by their character codes.
constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_D = 4;
constexpr int KEY_CTRL_E = 5;
constexpr int KEY_CTRL_F = 6;
constexpr int KEY_CTRL_Q = 17;
constexpr int KEY_CTRL_S = 19;
constexpr int KEY_CTRL_X = 24;

/// The command codes of the main loop, produced only by the message file's key translation.
constexpr int CMD_DIRECTORY = 251;
constexpr int CMD_FILE_SPEC = 252;
constexpr int CMD_EXCLUSIONS = 253;
constexpr int CMD_REBUILD = 254;

/// Cells the number field and text field work in are bounded by the screen width.
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
/// The areas of the screen: the status lines (catalogue directory, file specification) at the
/// top of the header area, the header box from BOX_TOP_ROW (to row 10 on the main screen, to
/// row 9 on a dialog's), the notice rows of the built-in message-file reports.
constexpr int DIRECTORY_ROW = 0;
constexpr int FILE_SPEC_ROW = 1;
constexpr int HEADER_LAST_ROW = 9;
constexpr int BOX_TOP_ROW = 3;
constexpr int MAIN_BOX_LAST_ROW = 10;
constexpr int DIALOG_BOX_LAST_ROW = 9;
constexpr int READ_FAILURE_ROW = 10;
constexpr int START_FAILURE_ROW = 11;

/// Fills the rectangle with blanks in attr; nothing when any coordinate is off the screen.
void clear_window(int top, int left, int right, int bottom, uint8_t attr);
/// Clears the whole screen in attr and sets the border colour to attr's upper four bits.
void clear_screen(uint8_t attr);
/// Writes 80 blanks in attr on row (nothing when the row is off the screen).
void clear_line(int row, uint8_t attr);
/// Writes text cell by cell from (row, col), stopping after column 79. A length of 0 or less
/// means up to the NUL. The cursor is left on the last cell written.
void write_text(int row, int col, int length, uint8_t attr, const char* text);
/// Moves the cursor.
void set_cursor(int row, int col);
/// Writes ch at the cursor keeping the cell's attribute and moves one column right; CR and LF
/// are ignored.
void put_character(int ch);
/// Replaces the attribute of count cells of row from col on (not past column 79); the
/// characters and the cursor stay.
void recolour_cells(int row, int col, int count, uint8_t attr);
/// Waits for a key and returns its key code; with echo a printable character is also put at
/// the cursor.
int read_key(bool echo);
/// Like read_key for a wait that only acknowledges: when input has ended (headless) it returns
/// ack instead of ending the program.
int read_key_ack(int ack);
/// 0 when no key is waiting, otherwise the waiting key's code (read without echo).
int poll_key();
/// The short warning beep.
void beep();
/// The full-width box frame from row top to row bottom with its divider at column 68.
void box_frame(int top, int bottom, uint8_t attr);
/// The value in decimal, right-aligned in width characters of buffer, blank-filled, "-" in the
/// first position when negative. Adds no NUL.
void number_field(int32_t value, char* buffer, int width);
/// Characters the number field needs to show value whole (its digits, and "-" when negative).
int number_width(int32_t value);
/// Widest number field: a 32-bit value whole.
constexpr int NUMBER_WIDTH_MAX = 11;
/// Fills count bytes at address with byte.
void fill_block(void* address, uint32_t count, uint8_t byte);
/// Sets count bytes from address to zero, writing only the pages of them that are not zero
/// already, so that memory the program has not touched yet (a fresh buffer) stays untouched.
void clear_block(void* address, uint32_t count);
/// count bytes of memory from the host, zero and untouched until written; nullptr when there
/// is not enough. Given back with release_block.
uint8_t* zeroed_block(uint32_t count);
void release_block(uint8_t* block);
/// The one-line editor: appends folded characters to buffer (which must hold max_length + 1
/// bytes) and removes from its end. Returns 0 when the text is accepted (Enter, or a character
/// typed into a full field), otherwise the key that ended the field. The buffer is always
/// NUL-terminated when it returns.
int text_field(int row, int col, int max_length, char* buffer);

/// The key code of a BIOS key word.
int key_code_of(uint16_t key_word);

}  // namespace kt9loc
