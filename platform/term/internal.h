// What the pc/ screen and keyboard need from the backends; not for the programs.
#pragma once

#include <cstdint>
#include <string>

namespace term {

/// Chooses and starts the backend (called once by screen_init).
void start();
/// Draws the cell screen and the cursor on the terminal (nothing when headless).
void show();
/// Waits for the next key; false when the input has ended.
bool next_key(uint16_t* key);
/// What happens to a non-acknowledging read at the end of the input.
uint16_t input_ended();
/// True when a key is waiting on the terminal.
bool key_waiting();
/// The terminal's bell.
void bell();

// The ncursesw terminal, in terminal.cpp.
/// Starts curses on the terminal; false with *why set when the terminal cannot be drawn on.
bool tty_start(std::string* why);
void tty_show();
bool tty_next_key(uint16_t* key);
bool tty_key_waiting();
void tty_bell();
/// Restores the terminal and prints the last screen into it.
void tty_finish();

}  // namespace term
