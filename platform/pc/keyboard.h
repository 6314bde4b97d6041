// The PC keyboard of the host layer: BIOS key words (scan code * 256 + character code), a
// blocking read and a key-waiting test, and the speaker's beep. Each program turns key words
// into its own key codes.
#pragma once

#include <cstdint>

namespace pc {

/// Key words of the keys the programs name.
constexpr uint16_t KEY_ESCAPE = 0x011B;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_BACKSPACE = 0x0E08;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_PGUP = 0x4900;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INSERT = 0x5200;
constexpr uint16_t KEY_DELETE = 0x5300;
constexpr uint16_t KEY_F1 = 0x3B00;  ///< F1 to F10 are 0x3B00 to 0x4400

/// Waits for a key and returns its key word. When the input has ended (headless), the
/// program ends with exit status 3 through dos::terminate (its exit hook removes its own
/// temporary files). Use key_read_ack for a wait that only acknowledges.
uint16_t key_read();
/// A wait that only acknowledges (press Enter, press Escape, press any key): like key_read,
/// but when the input has ended it returns ack as if that key had been pressed.
uint16_t key_read_ack(uint16_t ack);
/// True when a key is waiting (always false when headless).
bool key_waiting();

/// BIOS key word of an ASCII character as a US keyboard gives it (scan code and character).
uint16_t key_word_of_char(uint8_t ch);

/// The speaker's short warning beep (the terminal's bell; nothing when headless).
void beep();

}  // namespace pc
