#include "platform/pc/keyboard.h"

#include <time.h>

#include "platform/dos/process.h"
#include "platform/pc/screen.h"
#include "platform/term/internal.h"

namespace pc {

namespace {

// Scan codes of the US keyboard for the characters 0x20 to 0x7E.
constexpr uint8_t PRINTABLE_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

}  // namespace

uint16_t key_word_of_char(uint8_t ch) {
  switch (ch) {
    case 0x00:
      return 0x0300;  // Ctrl+@
    case 0x08:
      return KEY_BACKSPACE;
    case 0x09:
      return KEY_TAB;
    case 0x0A:
      return 0x1C0A;  // Ctrl+Enter
    case 0x0D:
      return KEY_ENTER;
    case 0x1B:
      return KEY_ESCAPE;
    case 0x1C:
      return 0x2B1C;
    case 0x1D:
      return 0x1B1D;
    case 0x1E:
      return 0x071E;
    case 0x1F:
      return 0x0C1F;
    case 0x7F:
      return KEY_BACKSPACE;
    default:
      break;
  }
  if (ch < 0x1B) {
    // Ctrl+letter: the letter's scan code with the control character.
    return static_cast<uint16_t>(PRINTABLE_SCAN['A' + ch - 1 - 0x20] << 8 | ch);
  }
  if (ch < 0x7F) return static_cast<uint16_t>(PRINTABLE_SCAN[ch - 0x20] << 8 | ch);
  return ch;
}

uint16_t key_read() {
  dos::check_interrupt();
  screen_show();
  uint16_t key;
  bool got = term::next_key(&key);
  dos::check_interrupt();
  if (got) return key;
  return term::input_ended();
}

uint16_t key_read_ack(uint16_t ack) {
  dos::check_interrupt();
  screen_show();
  uint16_t key;
  bool got = term::next_key(&key);
  dos::check_interrupt();
  if (got) return key;
  return ack;
}

bool key_waiting() {
  // Showing the screen and asking the terminal cost far more than the work between two
  // questions (the catalogue asks at every 256 bytes it reads), so the terminal is asked at most
  // once every 20 ms: a key still counts at once for a person, and the screen stays current.
  dos::check_interrupt();
  // The coarse clock is read from memory the kernel keeps, in a few nanoseconds, where the
  // fine one may cost as much as the 256 bytes scanned between two questions; its ticks of a
  // few milliseconds are fine enough for 20.
  static long long last_look = 0;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long long now_ms = now.tv_sec * 1000LL + now.tv_nsec / 1000000;
  if (now_ms - last_look < 20) return false;
  last_look = now_ms;
  screen_show();
  bool waiting = term::key_waiting();
  dos::check_interrupt();
  return waiting;
}

void beep() {
  term::bell();
}

}  // namespace pc
