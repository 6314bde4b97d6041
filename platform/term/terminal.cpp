// The terminal backend: ncursesw shows the cell screen (code page 437 glyphs as Unicode, the
// 16 PC foreground colours, 8 backgrounds and blink) and turns the terminal's keys into BIOS
// key words. The terminal runs raw with flow control off so that every control key arrives.
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/process.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/term/internal.h"

// Curses defines KEY_UP and its kin as macros: the BIOS key words are taken under other
// names before its header comes in.
namespace term {
namespace {
constexpr uint16_t BIOS_ESCAPE = pc::KEY_ESCAPE;
constexpr uint16_t BIOS_ENTER = pc::KEY_ENTER;
constexpr uint16_t BIOS_BACKSPACE = pc::KEY_BACKSPACE;
constexpr uint16_t BIOS_SHIFT_TAB = pc::KEY_SHIFT_TAB;
constexpr uint16_t BIOS_HOME = pc::KEY_HOME;
constexpr uint16_t BIOS_UP = pc::KEY_UP;
constexpr uint16_t BIOS_PGUP = pc::KEY_PGUP;
constexpr uint16_t BIOS_LEFT = pc::KEY_LEFT;
constexpr uint16_t BIOS_RIGHT = pc::KEY_RIGHT;
constexpr uint16_t BIOS_END = pc::KEY_END;
constexpr uint16_t BIOS_DOWN = pc::KEY_DOWN;
constexpr uint16_t BIOS_PGDN = pc::KEY_PGDN;
constexpr uint16_t BIOS_INSERT = pc::KEY_INSERT;
constexpr uint16_t BIOS_DELETE = pc::KEY_DELETE;
constexpr uint16_t BIOS_F1 = pc::KEY_F1;
}  // namespace
}  // namespace term

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

namespace term {

namespace {

// How colours reach the terminal.
enum class Colours { NONE, PAIRS_DEFAULT_ZERO, PAIRS_8, PAIRS_16 };
Colours colours = Colours::NONE;
bool utf8 = true;
bool running = false;

// PC colour number (blue = 1, green = 2, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// The same for the final screen printed after curses has ended (SGR colour numbers).
constexpr int PC_TO_SGR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Escape reads the next byte this many milliseconds after an ESC.
constexpr int ESCAPE_DELAY_MS = 40;

// The character Ctrl+C sends; the terminal runs raw, so it arrives as a key and not as SIGINT.
constexpr wint_t CTRL_C = 3;

void set_up_colours() {
  colours = Colours::NONE;
  // Whoever sets NO_COLOR gets the screen in reverse and bold only.
  const char* no_color = getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    colours = Colours::PAIRS_16;
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        short f = static_cast<short>(PC_TO_CURSES[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(1 + fg * 8 + bg), f, PC_TO_CURSES[bg]);
      }
    }
  } else if (COLOR_PAIRS >= 65) {
    colours = Colours::PAIRS_8;
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        init_pair(static_cast<short>(1 + fg * 8 + bg), PC_TO_CURSES[fg], PC_TO_CURSES[bg]);
      }
    }
  } else if (COLOR_PAIRS >= 64) {
    // Pair 0 is the terminal's own white on black; the rest are ours.
    colours = Colours::PAIRS_DEFAULT_ZERO;
    for (int fg = 0; fg < 8; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        if (fg * 8 + bg != 0) {
          init_pair(static_cast<short>(fg * 8 + bg), PC_TO_CURSES[fg], PC_TO_CURSES[bg]);
        }
      }
    }
  }
}

// Curses rendition of a PC attribute byte.
void rendition(uint8_t attr, attr_t* a, short* pair) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  *a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  switch (colours) {
    case Colours::PAIRS_16:
      *pair = static_cast<short>(1 + fg * 8 + bg);
      break;
    case Colours::PAIRS_8:
      *pair = static_cast<short>(1 + (fg & 7) * 8 + bg);
      if (fg & 8) *a |= A_BOLD;
      break;
    case Colours::PAIRS_DEFAULT_ZERO:
      *pair = static_cast<short>((fg & 7) * 8 + bg);
      if (fg & 8) *a |= A_BOLD;
      break;
    case Colours::NONE:
      *pair = 0;
      if (bg != 0) *a |= A_REVERSE;
      if (fg & 8) *a |= A_BOLD;
      break;
  }
}

// A glyph for a terminal that cannot show Unicode: line drawing as the terminal's own.
chtype ascii_glyph(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return ACS_RTEE;
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return ACS_LTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return ACS_PLUS;
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBF:
      return ACS_URCORNER;
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xD9:
      return ACS_LRCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xC9:
    case 0xD5:
    case 0xD6:
    case 0xDA:
      return ACS_ULCORNER;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return ACS_BLOCK;
    case 0x00:
    case 0xFF:
      return ' ';
    default:
      return '?';
  }
}

bool too_small() {
  return LINES < pc::SCREEN_ROWS || COLS < pc::SCREEN_COLS;
}

// Consecutive failed reads after which the terminal counts as gone.
constexpr int MAX_FAILED_READS = 100;

// Says the terminal is too small and waits until it is large enough. At the start, Escape
// ends the program before anything is changed; later the program's own screen must come
// back before it can take keys again, so keys are not taken meanwhile. False when the
// terminal is gone.
bool wait_for_size(bool at_start) {
  int failed = 0;
  while (too_small()) {
    erase();
    char text[80];
    snprintf(text, sizeof text, "The terminal is %d x %d; this program needs %d x %d.", COLS, LINES,
             pc::SCREEN_COLS, pc::SCREEN_ROWS);
    mvaddnstr(0, 0, text, COLS);
    mvaddnstr(1, 0,
              at_start ? "Enlarge the terminal, or press Escape to end." : "Enlarge the terminal.",
              COLS);
    refresh();
    wint_t wc;
    int r = wget_wch(stdscr, &wc);
    if (r == OK && wc == CTRL_C) dos::interrupt(SIGINT);
    if (dos::interrupted()) {
      if (!at_start) return false;
      endwin();
      _exit(128 + dos::interrupted());
    }
    if (r == ERR && ++failed >= MAX_FAILED_READS) {
      if (!at_start) return false;
      endwin();
      _exit(0);
    }
    if (r != ERR) failed = 0;
    if (at_start && r == OK && wc == 27) {
      endwin();
      _exit(0);
    }
  }
  clearok(stdscr, TRUE);
  return true;
}

}  // namespace

bool tty_start(std::string* why) {
  // Only the character set follows the user's locale: numbers and sorting in the programs'
  // files stay those of the C locale.
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8 = codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
  const char* type = getenv("TERM");
  if (type == nullptr || type[0] == '\0') {
    *why = "TERM is not set, so the terminal cannot be drawn on";
    return false;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    *why = std::string("the terminal type \"") + type + "\" is unknown";
    return false;
  }
  // A terminal that cannot put the cursor anywhere (such as "dumb") would garble the screen.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(screen);
    *why = std::string("the terminal type \"") + type + "\" cannot place the cursor";
    return false;
  }
  running = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(ESCAPE_DELAY_MS);
  set_up_colours();
  wait_for_size(true);
  return true;
}

void tty_show() {
  if (!running) return;
  for (int r = 0; r < pc::SCREEN_ROWS; ++r) {
    for (int c = 0; c < pc::SCREEN_COLS; ++c) {
      pc::Cell cell = pc::screen_get(r, c);
      attr_t a = A_NORMAL;
      short pair = 0;
      rendition(cell.attr, &a, &pair);
      if (utf8) {
        wchar_t w[2] = {static_cast<wchar_t>(pc::cp437_to_unicode(cell.ch)), 0};
        cchar_t cc;
        setcchar(&cc, w, a, pair, nullptr);
        mvadd_wch(r, c, &cc);
      } else {
        mvaddch(r, c, ascii_glyph(cell.ch) | a | COLOR_PAIR(pair));
      }
    }
  }
  int row, col;
  pc::cursor_get(&row, &col);
  move(row, col);
  refresh();
}

namespace {

// BIOS key word of a curses function key, or 0.
uint16_t function_key(wint_t k) {
  switch (k) {
    case KEY_UP:
      return BIOS_UP;
    case KEY_DOWN:
      return BIOS_DOWN;
    case KEY_LEFT:
      return BIOS_LEFT;
    case KEY_RIGHT:
      return BIOS_RIGHT;
    case KEY_HOME:
      return BIOS_HOME;
    case KEY_END:
      return BIOS_END;
    case KEY_PPAGE:
      return BIOS_PGUP;
    case KEY_NPAGE:
      return BIOS_PGDN;
    case KEY_IC:
      return BIOS_INSERT;
    case KEY_DC:
      return BIOS_DELETE;
    case KEY_BTAB:
      return BIOS_SHIFT_TAB;
    case KEY_BACKSPACE:
      return BIOS_BACKSPACE;
    case KEY_ENTER:
      return BIOS_ENTER;
    default:
      break;
  }
  if (k >= KEY_F(1) && k <= KEY_F(10))
    return static_cast<uint16_t>(BIOS_F1 + ((k - KEY_F(1)) << 8));
  if (k == KEY_F(11)) return 0x8500;
  if (k == KEY_F(12)) return 0x8600;
  // Shifted F1 to F10 come as F13 to F22.
  if (k >= KEY_F(13) && k <= KEY_F(22))
    return static_cast<uint16_t>(0x5400 + ((k - KEY_F(13)) << 8));
  return 0;
}

// Alt key word of a character sent after ESC, or 0.
uint16_t alt_key(wint_t c) {
  if (c >= 'a' && c <= 'z') c -= 32;
  if (c >= 'A' && c <= 'Z')
    return static_cast<uint16_t>(pc::key_word_of_char(static_cast<uint8_t>(c)) & 0xFF00);
  if (c >= '1' && c <= '9') return static_cast<uint16_t>(0x7800 + ((c - '1') << 8));
  if (c == '0') return 0x8100;
  return 0;
}

// Key word of a character the terminal sent, or 0 when it has none.
uint16_t char_key(wint_t c) {
  if (c == 13 || c == 10) return BIOS_ENTER;
  if (c < 0x80) return pc::key_word_of_char(static_cast<uint8_t>(c));
  int ch = pc::unicode_to_cp437_high(static_cast<uint32_t>(c));
  return ch >= 0 ? static_cast<uint16_t>(ch) : 0;
}

// Reads one key: true with a key word, false when the input is gone.
bool read_one(uint16_t* key) {
  int failed = 0;
  for (;;) {
    wint_t wc;
    int r = wget_wch(stdscr, &wc);
    if (r == OK && wc == CTRL_C) dos::interrupt(SIGINT);
    if (dos::interrupted()) return false;
    if (r == ERR) {
      if (++failed >= MAX_FAILED_READS) return false;
      continue;
    }
    failed = 0;
    if (r == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        if (!wait_for_size(false)) return false;
        tty_show();
        continue;
      }
      uint16_t k = function_key(wc);
      if (k) {
        *key = k;
        return true;
      }
      continue;
    }
    if (wc == 27) {
      // ESC and a character at once is the terminal's Alt.
      wtimeout(stdscr, 0);
      wint_t next;
      int r2 = wget_wch(stdscr, &next);
      wtimeout(stdscr, -1);
      if (r2 == OK) {
        uint16_t alt = alt_key(next);
        if (alt) {
          *key = alt;
          return true;
        }
        unget_wch(static_cast<wchar_t>(next));
      } else if (r2 == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      }
      *key = BIOS_ESCAPE;
      return true;
    }
    uint16_t k = char_key(wc);
    if (k) {
      *key = k;
      return true;
    }
  }
}

}  // namespace

bool tty_next_key(uint16_t* key) {
  if (!running) return false;
  return read_one(key);
}

bool tty_key_waiting() {
  if (!running) return false;
  wtimeout(stdscr, 0);
  wint_t wc;
  int r = wget_wch(stdscr, &wc);
  wtimeout(stdscr, -1);
  if (r == OK && wc == CTRL_C) {
    dos::interrupt(SIGINT);
    return false;
  }
  if (r == OK) {
    unget_wch(static_cast<wchar_t>(wc));
    return true;
  }
  if (r == KEY_CODE_YES) {
    if (wc == KEY_RESIZE) {
      wait_for_size(false);
      tty_show();
      return false;
    }
    ungetch(static_cast<int>(wc));
    return true;
  }
  return false;
}

void tty_bell() {
  if (running) beep();
}

void tty_finish() {
  if (!running) return;
  tty_show();
  endwin();
  running = false;
  // Leaving curses brings back what the terminal showed before; the program's last screen
  // is printed again so that it stays, as on the PC.
  std::string out = "\r\n";
  char buf[32];
  for (int r = 0; r < pc::SCREEN_ROWS; ++r) {
    int last = pc::SCREEN_COLS;
    while (last > 0) {
      pc::Cell cell = pc::screen_get(r, last - 1);
      if ((cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0) break;
      --last;
    }
    int prev = -1;
    for (int c = 0; c < last; ++c) {
      pc::Cell cell = pc::screen_get(r, c);
      if (cell.attr != prev) {
        int fg = cell.attr & 0x0F;
        snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", (fg & 8 ? 90 : 30) + PC_TO_SGR[fg & 7],
                 40 + PC_TO_SGR[(cell.attr >> 4) & 7], (cell.attr & 0x80) ? ";5" : "");
        out += buf;
        prev = cell.attr;
      }
      if (utf8) {
        int n = pc::utf8_encode(pc::cp437_to_unicode(cell.ch), buf);
        out.append(buf, static_cast<size_t>(n));
      } else {
        out.push_back(cell.ch >= 0x20 && cell.ch < 0x7F ? static_cast<char>(cell.ch) : ' ');
      }
    }
    out += "\x1b[0m\r\n";
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
}

}  // namespace term
