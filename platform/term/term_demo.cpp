// A small program for trying the screen and keyboard backends: draws a known screen in
// colours with line drawing and shows the key word of every key read, until Escape.
#include <cstdio>
#include <cstring>

#include "platform/dos/process.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace {

// The string holds code page 437 bytes, not UTF-8, and strlen ends it at the first zero byte, so
// character 0 cannot be drawn this way.
void text(int row, int col, const char* s, uint8_t attr) {
  pc::screen_write(row, col, reinterpret_cast<const uint8_t*>(s), static_cast<int>(strlen(s)),
                   attr);
}

void draw_frame() {
  constexpr uint8_t FRAME = 0x1F;
  pc::screen_clear_rect(0, 0, 24, 79, 0x07);
  pc::screen_put(0, 0, 0xC9, FRAME);
  pc::screen_fill(0, 1, 78, 0xCD, FRAME);
  pc::screen_put(0, 79, 0xBB, FRAME);
  for (int r = 1; r < 10; ++r) {
    pc::screen_put(r, 0, 0xBA, FRAME);
    pc::screen_fill(r, 1, 78, ' ', FRAME);
    pc::screen_put(r, 79, 0xBA, FRAME);
  }
  pc::screen_put(10, 0, 0xC8, FRAME);
  pc::screen_fill(10, 1, 78, 0xCD, FRAME);
  pc::screen_put(10, 79, 0xBC, FRAME);
  text(0, 30, " TERMINAL DEMO ", 0x1E);
  text(2, 3, "Box: \xDA\xC4\xC4\xBF  \xB3\xB0\xB1\xB2\xDB\xB3  \xC0\xC4\xC4\xD9", FRAME);
  // A \x escape swallows every hex digit after it, so the text right behind one must not begin
  // with 0 to 9 or a to f; the t here is fine.
  text(3, 3, "Code page 437: \x82t\x82 \x9C \xE1 \xF1 \xFB", FRAME);
  for (int c = 0; c < 16; ++c) {
    char label[4];
    snprintf(label, sizeof label, "%X", c);
    text(5, 3 + c * 3, label, static_cast<uint8_t>(0x10 | c));
    // The mask keeps bit 3 of c out of the blink bit: c = 9 gives background 1 and foreground 6,
    // attribute 0x16.
    text(6, 3 + c * 3, "##", static_cast<uint8_t>(((c << 4) & 0x70) | (c ^ 0x0F)));
  }
  text(8, 3, "Blink", 0x8E);
  text(12, 0, "Press keys; Escape ends.", 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  dos::set_program_name(argc > 0 ? argv[0] : "");
  dos::start_process();
  pc::screen_init();
  draw_frame();
  // Room for the most recent key words on one row.
  constexpr int KEY_ROW = 14;
  constexpr int KEY_COLS = 80;
  char row[KEY_COLS + 1] = "Keys:";
  int count = 0;
  for (;;) {
    pc::cursor_set(KEY_ROW, static_cast<int>(strlen(row)));
    uint16_t key = pc::key_read();
    if (key == pc::KEY_ESCAPE) break;
    char word[8];
    snprintf(word, sizeof word, " %04X", key);
    // The heading and each word take 5 characters, so 15 words fill the 80 columns exactly and the
    // 16th starts the row again.
    if (strlen(row) + strlen(word) > KEY_COLS) snprintf(row, sizeof row, "Keys:");
    strncat(row, word, sizeof row - strlen(row) - 1);
    ++count;
    // A restarted row is shorter than the one before, so the old words must be blanked first.
    pc::screen_fill(KEY_ROW, 0, KEY_COLS, ' ', 0x07);
    text(KEY_ROW, 0, row, 0x0A);
    char total[32];
    snprintf(total, sizeof total, "Keys read: %d", count);
    text(16, 0, total, 0x07);
  }
  // No key read follows to show this line; it appears when dos::terminate finishes the screen.
  text(18, 0, "Ended by Escape.", 0x0C);
  dos::terminate(0);
}
