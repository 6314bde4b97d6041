// Backend choice, the headless keyboard (keys decoded from standard input) and the end of
// the program's screen.
#include "platform/term/backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/process.h"
#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/term/internal.h"

namespace term {

namespace {

Mode current_mode = Mode::HEADLESS;
// Set once the end of the screen has been dealt with. A failed start sets it too, so that finish
// adds no dump after the error message.
bool finished = false;
// At most one of the two hooks is set at a time, because each setter clears the other.
InputEndHook input_end_hook = nullptr;
ContextInputEndHook context_input_end_hook = nullptr;
void* input_end_context = nullptr;

// Headless input: bytes read from standard input in blocks, and the keys decoded from them.
constexpr size_t INPUT_BLOCK = 4096;
constexpr int KEY_QUEUE = 1024;
// Bytes not yet decoded sit at the front, input_len of them; a sequence cut by a block's end stays
// here until the next read completes it.
uint8_t input[INPUT_BLOCK];
size_t input_len = 0;
bool input_at_end = false;
// Not a ring: it is refilled from index 0, and only when it has run empty.
uint16_t queue[KEY_QUEUE];
int queue_head = 0;
int queue_count = 0;

// Test input in place of standard input.
const uint8_t* test_data = nullptr;
size_t test_len = 0;
size_t test_pos = 0;
bool test_input = false;

// The sequences that follow ESC, and their keys.
struct Sequence {
  const char* bytes;
  uint16_t key;
};
// No entry is the beginning of another, so the first match is the only one and the order does not
// matter. A new entry must keep to this, or the shorter one could hide the longer.
constexpr Sequence SEQUENCES[] = {
    {"[A", pc::KEY_UP},
    {"[B", pc::KEY_DOWN},
    {"[C", pc::KEY_RIGHT},
    {"[D", pc::KEY_LEFT},
    {"[H", pc::KEY_HOME},
    {"[F", pc::KEY_END},
    {"[2~", pc::KEY_INSERT},
    {"[3~", pc::KEY_DELETE},
    {"[5~", pc::KEY_PGUP},
    {"[6~", pc::KEY_PGDN},
    {"OP", 0x3B00},
    {"OQ", 0x3C00},
    {"OR", 0x3D00},
    {"OS", 0x3E00},
    {"[11~", 0x3B00},
    {"[12~", 0x3C00},
    {"[13~", 0x3D00},
    {"[14~", 0x3E00},
    {"[15~", 0x3F00},
    {"[17~", 0x4000},
    {"[18~", 0x4100},
    {"[19~", 0x4200},
    {"[20~", 0x4300},
    {"[21~", 0x4400},
    {"[Z", pc::KEY_SHIFT_TAB},
};

// Length of the UTF-8 sequence a lead byte opens (0 when it opens none).
int utf8_length(uint8_t b) {
  // 0xC0 and 0xC1 could open only overlong forms, and lead bytes above 0xF4 lie beyond Unicode's
  // last code point, so they count as single bytes.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Reads the next block of input; false at the end.
bool read_block() {
  // With no room left, read would be asked for 0 bytes and return 0, which would be mistaken for
  // the end of the input.
  if (input_len >= INPUT_BLOCK) return true;
  if (test_input) {
    size_t n = test_len - test_pos;
    if (n == 0) return false;
    if (n > INPUT_BLOCK - input_len) n = INPUT_BLOCK - input_len;
    memcpy(input + input_len, test_data + test_pos, n);
    test_pos += n;
    input_len += n;
    return true;
  }
  for (;;) {
    ssize_t n = ::read(0, input + input_len, INPUT_BLOCK - input_len);
    if (n < 0 && errno == EINTR) {
      // A signal that asks the program to end ends the wait; the keyboard then ends the program.
      if (dos::interrupted()) return false;
      continue;
    }
    // A read error other than EINTR ends the input just as end of file does.
    if (n <= 0) return false;
    input_len += static_cast<size_t>(n);
    return true;
  }
}

void reset_input() {
  input_len = 0;
  input_at_end = false;
  queue_head = queue_count = 0;
}

// Loops because a block may hold no complete key. If it ends after ESC [, decoding yields nothing
// and keeps both bytes; the next read appends A, and the three become KEY_UP. After the end of the
// input, bytes still held are decoded before false is returned.
bool headless_next_key(uint16_t* key) {
  while (queue_count == 0) {
    if (input_at_end && input_len == 0) return false;
    if (!input_at_end && !read_block()) input_at_end = true;
    size_t used = 0;
    queue_head = 0;
    queue_count = decode_keys(input, input_len, input_at_end, queue, KEY_QUEUE, &used);
    memmove(input, input + used, input_len - used);
    input_len -= used;
    if (queue_count == 0 && input_at_end && input_len > 0) input_len = 0;
  }
  *key = queue[queue_head++];
  --queue_count;
  return true;
}

}  // namespace

// Keeps no state between calls: the caller must pass the bytes from *used on again, followed by
// new ones. Every pass of the loop either adds one key and consumes at least one byte, or stops at
// an unfinished sequence.
int decode_keys(const uint8_t* data, size_t len, bool at_end, uint16_t* out, int out_cap,
                size_t* used) {
  size_t i = 0;
  int n = 0;
  while (i < len && n < out_cap) {
    uint8_t b = data[i];
    if (b == 0x1B) {
      const uint8_t* rest = data + i + 1;
      size_t rlen = len - i - 1;
      const Sequence* found = nullptr;
      bool partial = false;
      for (const Sequence& s : SEQUENCES) {
        size_t slen = strlen(s.bytes);
        if (rlen >= slen) {
          if (memcmp(rest, s.bytes, slen) == 0) {
            found = &s;
            break;
          }
        } else if (memcmp(rest, s.bytes, rlen) == 0) {
          // After a lone ESC rlen is 0, and comparing 0 bytes counts as equal, so it too is a
          // possible beginning.
          partial = true;
        }
      }
      if (found) {
        out[n++] = found->key;
        i += 1 + strlen(found->bytes);
      } else if (partial && !at_end) {
        break;
      } else {
        // Only the ESC is consumed; what follows is decoded afresh, so ESC [ Q gives three keys.
        out[n++] = pc::KEY_ESCAPE;
        ++i;
      }
      continue;
    }
    if (b == 0x0D || b == 0x0A) {
      out[n++] = pc::KEY_ENTER;
      ++i;
      continue;
    }
    if (b < 0x80) {
      out[n++] = pc::key_word_of_char(b);
      ++i;
      continue;
    }
    // A character the terminal sends in UTF-8 arrives as its code page 437 byte.
    int ulen = utf8_length(b);
    if (ulen > 0) {
      if (len - i < static_cast<size_t>(ulen)) {
        // A cut character is worth waiting for only while the bytes after the lead byte are
        // continuation bytes; otherwise the lead byte becomes a key at once.
        bool could_be = true;
        for (size_t k = i + 1; k < len; ++k) could_be = could_be && (data[k] & 0xC0) == 0x80;
        if (could_be && !at_end) break;
      } else {
        // The mask leaves the lead byte's payload bits: for E2 94 80, 0xE2 & 0x0F is 2, and two
        // steps of six bits give 0x94 and then 0x2500.
        uint32_t code = b & (0x7F >> ulen);
        bool valid = true;
        for (int k = 1; k < ulen; ++k) {
          uint8_t c = data[i + k];
          valid = valid && (c & 0xC0) == 0x80;
          code = code << 6 | (c & 0x3F);
        }
        int ch = valid ? pc::unicode_to_cp437_high(code) : -1;
        if (ch >= 0) {
          out[n++] = static_cast<uint16_t>(ch);
          i += static_cast<size_t>(ulen);
          continue;
        }
      }
    }
    // Invalid UTF-8 and characters without a code page 437 byte come through one raw byte at a
    // time, with scan code 0.
    out[n++] = b;
    ++i;
  }
  *used = i;
  return n;
}

Mode mode() {
  return current_mode;
}

// The bytes are not copied, so they must outlive the reads. A pointer that is not null with length
// 0 means input that has already ended. Keys left over from the former input are dropped.
void set_headless_input(const uint8_t* data, size_t len) {
  test_input = data != nullptr;
  test_data = data;
  test_len = data ? len : 0;
  test_pos = 0;
  reset_input();
}

void set_input_end_hook(InputEndHook hook) {
  input_end_hook = hook;
  context_input_end_hook = nullptr;
  input_end_context = nullptr;
}

void set_input_end_hook(ContextInputEndHook hook, void* context) {
  input_end_hook = nullptr;
  context_input_end_hook = hook;
  input_end_context = context;
}

void start() {
  // Returning here leaves the mode HEADLESS; test input forces that even under a terminal.
  if (test_input || !isatty(0) || !isatty(1)) return;
  std::string why;
  if (tty_start(&why)) {
    current_mode = Mode::TERMINAL;
    return;
  }
  // On a terminal that cannot be drawn on nothing is shown but the reason.
  finished = true;
  std::string line = dos::program_title() + ": " + why +
                     "; set TERM to the terminal's type, or redirect input or output to run "
                     "without a screen\n";
  dos::write_stderr(line.c_str());
  dos::terminate(1);
}

void show() {
  if (current_mode == Mode::TERMINAL) tty_show();
}

bool next_key(uint16_t* key) {
  if (current_mode == Mode::TERMINAL) return tty_next_key(key);
  return headless_next_key(key);
}

// The hook's return value is what key_read delivers as the key. Without a hook, dos::terminate
// must not return, since there is no value to give after it.
uint16_t input_ended() {
  if (input_end_hook) return input_end_hook();
  if (context_input_end_hook) return context_input_end_hook(input_end_context);
  dos::terminate(3);
}

// Headless this is false even while decoded keys are queued; only a read fetches those.
bool key_waiting() {
  return current_mode == Mode::TERMINAL && tty_key_waiting();
}

void bell() {
  if (current_mode == Mode::TERMINAL) tty_bell();
}

void finish() {
  if (finished || !pc::screen_active()) return;
  // Set before the work, so a further call does not show the screen twice.
  finished = true;
  if (current_mode == Mode::TERMINAL) {
    tty_finish();
    return;
  }
  static char dump[pc::SCREEN_DUMP_MAX];
  pc::screen_dump(dump, sizeof dump);
  dos::write_stdout(dump);
}

}  // namespace term
