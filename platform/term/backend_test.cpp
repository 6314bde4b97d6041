// The headless backend: key decoding, the screen dump and the end of the input.
#include "platform/term/backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace term {
namespace {

// The room of 64 keys is enough for inputs of up to 64 bytes, since each key consumes at least one
// byte; a longer input could be cut short unnoticed unless the caller checks used.
std::vector<uint16_t> decode(const std::string& bytes, bool at_end, size_t* used = nullptr) {
  uint16_t out[64];
  size_t u = 0;
  int n = decode_keys(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at_end, out, 64,
                      &u);
  if (used) *used = u;
  return std::vector<uint16_t>(out, out + n);
}

using Keys = std::vector<uint16_t>;

TEST(DecodeKeys, BytesAndSequencesBecomeKeyWords) {
  struct Case {
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
      {"\r\n", {0x1C0D, 0x1C0D}},  // CR and LF are each Enter
      {"\x1b", {0x011B}},
      {"\x08\x7f\t", {0x0E08, 0x0E08, 0x0F09}},
      {"\x11\x13\x01", {0x1011, 0x1F13, 0x1E01}},  // Ctrl+Q, Ctrl+S, Ctrl+A
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1b[H\x1b[F", {0x4700, 0x4F00}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[11~\x1b[14~", {0x3B00, 0x3E00}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"\x1b[Z", {0x0F00}},
      // An ESC that starts no sequence is Escape; the bytes after it are keys of their own.
      {"\x1bx", {0x011B, 0x2D78}},
      {"\x1b[Q", {0x011B, 0x1A5B, 0x1051}},
      {"\x1b\x1b[A", {0x011B, 0x4800}},
      {"\x1b[16~", {0x011B, 0x1A5B, 0x0231, 0x0736, 0x297E}},
      // UTF-8 of a code page 437 character arrives as that byte; other high bytes one each.
      {"\xc3\xa9\xe2\x94\x80", {0x0082, 0x00C4}},
      {"\xff\xc3(", {0x00FF, 0x00C3, 0x0A28}},
  };
  // With at_end true nothing is held back, so each case must be consumed to its last byte. ESC
  // [16~ is in no table entry and therefore comes out as five separate keys.
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, true), c.keys) << c.bytes;
}

TEST(DecodeKeys, UnfinishedSequenceWaitsForMoreInput) {
  size_t used = 0;
  // The a is a finished key and ESC [1 may still grow into F1 or another function key, so just one
  // byte is used.
  EXPECT_EQ(decode("a\x1b[1", false, &used), (Keys{0x1E61}));
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(decode("\x1b", false, &used), Keys{});
  EXPECT_EQ(used, 0u);
  // E2 94 lacks the third byte of its character; neither byte may come out as a raw key yet.
  EXPECT_EQ(decode("\xe2\x94", false, &used), Keys{});
  EXPECT_EQ(used, 0u);
  // The same beginning at the end of the input can no longer grow, so it falls apart into Escape,
  // [ and 1.
  EXPECT_EQ(decode("\x1b[1", true, &used), (Keys{0x011B, 0x1A5B, 0x0231}));
  EXPECT_EQ(used, 3u);
}

TEST(DecodeKeys, StopsAtTheRoomOfItsOutput) {
  uint16_t out[2];
  size_t used = 0;
  // The c stays unconsumed for the next call, which is how a full key queue loses nothing.
  EXPECT_EQ(decode_keys(reinterpret_cast<const uint8_t*>("abc"), 3, true, out, 2, &used), 2);
  EXPECT_EQ(used, 2u);
}

TEST(DecodeKeys, AnyBytesSplitAnywhereGiveTheSameKeys) {
  // Input arrives in blocks that may cut a sequence; the keys must not depend on where.
  uint32_t seed = 12345;
  // A fixed seed makes every run try the same inputs, so a failing round can be repeated. The
  // upper bits are returned because the low bits of such a generator repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // Built from pieces of real sequences and of two UTF-8 characters, so that random strings often
  // contain whole, broken and cut ones.
  const char alphabet[] = "\x1b[O~12345AZHF\xc3\xa9\xe2\x94\x80\r\nq";
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    int len = static_cast<int>(next() % 40);
    // The -1 leaves out the string's terminating NUL.
    for (int i = 0; i < len; ++i) bytes.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    Keys whole = decode(bytes, true);
    size_t cut = bytes.empty() ? 0 : next() % bytes.size();
    size_t used = 0;
    Keys first = decode(bytes.substr(0, cut), false, &used);
    ASSERT_LE(used, cut);
    // Decoding resumes at used and not at cut, so the held-back tail is seen again together with
    // the bytes that complete it, as headless_next_key does it.
    Keys rest = decode(bytes.substr(used), true);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, whole) << round;
  }
}

TEST(KeyWords, UsKeyboardScanCodes) {
  struct Case {
    uint8_t ch;
    uint16_t word;
  } cases[] = {{'a', 0x1E61},  {'A', 0x1E41},  {'q', 0x1071}, {'0', 0x0B30}, {'!', 0x0221},
               {'@', 0x0340},  {'~', 0x297E},  {'/', 0x352F}, {'?', 0x353F}, {'\r', 0x1C0D},
               {0x1B, 0x011B}, {0x11, 0x1011}, {0x82, 0x0082}};
  // Codes from 0x80 up have no key on the US keyboard, so 0x82 keeps scan code 0.
  for (const Case& c : cases) EXPECT_EQ(pc::key_word_of_char(c.ch), c.word) << int(c.ch);
}

// A plain hook takes no context, so its calls are counted in a global.
int input_end_calls = 0;
uint16_t record_input_end() {
  ++input_end_calls;
  return 0xABCD;
}

TEST(HeadlessKeys, InputEndAcknowledgesOrEndsTheWait) {
  static const uint8_t bytes[] = {'x', 0x1B, '[', 'A'};
  set_headless_input(bytes, sizeof bytes);
  set_input_end_hook(record_input_end);
  // False although four bytes are ready, because headless input is not looked at here.
  EXPECT_FALSE(pc::key_waiting());
  EXPECT_EQ(pc::key_read(), 0x2D78);
  EXPECT_EQ(pc::key_read_ack(pc::KEY_ENTER), pc::KEY_UP);
  // The input is used up by now: an acknowledging read returns its own argument and leaves the
  // hook alone, while the plain read after it calls the hook.
  EXPECT_EQ(pc::key_read_ack(pc::KEY_ESCAPE), pc::KEY_ESCAPE);
  EXPECT_EQ(input_end_calls, 0);
  EXPECT_EQ(pc::key_read(), 0xABCD);
  EXPECT_EQ(input_end_calls, 1);
  // Input and hooks are globals of the backend, so each test puts them back for the next one.
  set_input_end_hook(nullptr);
  set_headless_input(nullptr, 0);
}

// The hook with a context gets it; setting either form replaces the other.
TEST(HeadlessKeys, InputEndHookWithAContext) {
  set_headless_input(nullptr, 0);
  static const uint8_t none[1] = {0};
  // The pointer must not be null, or the read would go to the real standard input; length 0 makes
  // the first read meet the end.
  set_headless_input(none, 0);
  int calls = 0;
  // The context points to a local variable, so this hook must be replaced before the test returns.
  set_input_end_hook(
      [](void* context) -> uint16_t {
        ++*static_cast<int*>(context);
        return 0x1234;
      },
      &calls);
  EXPECT_EQ(pc::key_read(), 0x1234);
  EXPECT_EQ(calls, 1);
  input_end_calls = 0;
  set_input_end_hook(record_input_end);
  EXPECT_EQ(pc::key_read(), 0xABCD);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(input_end_calls, 1);
  set_input_end_hook(nullptr);
  set_headless_input(nullptr, 0);
}

// The 15000 bytes exceed both the 4096-byte block and the 1024-key queue. The first decode stops
// at 1024 keys, or 3072 bytes, and keeps 1024 bytes; their last byte is an ESC whose sequence
// arrives with the next read. The loop ends when the hook's 0xABCD comes back, so a lost or broken
// key would show as a wrong count.
TEST(HeadlessKeys, ReadsLongInputInBlocks) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "\x1b[B";
  set_headless_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  set_input_end_hook(record_input_end);
  int downs = 0;
  while (pc::key_read() == pc::KEY_DOWN) ++downs;
  EXPECT_EQ(downs, 5000);
  set_input_end_hook(nullptr);
  set_headless_input(nullptr, 0);
}

TEST(HeadlessScreen, DumpShowsCodePage437AsUtf8WithTrailingBlanksCut) {
  static const uint8_t empty = 0;
  set_headless_input(&empty, 0);  // keeps the backend headless under a terminal too
  pc::screen_init();
  EXPECT_EQ(mode(), Mode::HEADLESS);
  pc::screen_put(0, 0, 0xC9, 0x1F);
  pc::screen_fill(0, 1, 3, 0xCD, 0x1F);
  pc::screen_put(0, 4, 0xBB, 0x1F);
  // Starting at column 78, a and b fill row 1 and the third byte lands at row 2, column 0.
  pc::screen_write(1, 78, reinterpret_cast<const uint8_t*>("ab\x82"), 3, 0x07);
  pc::screen_put(3, 5, 'x', 0x70);
  // These blanks have a visible background but are still cut from the expected text, as the dump
  // ignores attributes.
  pc::screen_fill(3, 6, 4, ' ', 0x70);
  pc::screen_put(24, 79, 0x01, 0x07);
  pc::screen_put(25, 0, 'z', 0x07);  // off the screen
  EXPECT_EQ(pc::screen_get(1, 79).ch, 'b');
  EXPECT_EQ(pc::screen_get(2, 0).ch, 0x82);  // the run went on at the next row
  EXPECT_EQ(pc::screen_get(0, 1).attr, 0x1F);
  static char dump[pc::SCREEN_DUMP_MAX];
  pc::screen_dump(dump, sizeof dump);
  // Rows 4 to 23 are empty and give the 20 bare newlines. In row 24 the 79 blanks stay because a
  // glyph follows them.
  std::string expected = "\u2554\u2550\u2550\u2550\u2557\n" + std::string(78, ' ') + "ab\n" +
                         "\u00e9\n" + "     x\n" + std::string(20, '\n') + std::string(79, ' ') +
                         "\u263a\n";
  EXPECT_EQ(std::string(dump), expected);
  // A short buffer is filled as far as it goes and stays terminated.
  char small[5];
  pc::screen_dump(small, sizeof small);
  // The first glyph takes 3 of the 5 bytes; a second would leave no room for the NUL.
  EXPECT_EQ(std::string(small), "\u2554");
  // A later screen_init would not clear the cells again, so the test blanks them itself.
  pc::screen_clear_rect(0, 0, 24, 79, 0x07);
  set_headless_input(nullptr, 0);
}

TEST(Cp437, GlyphsOfTheWholeRange) {
  struct Case {
    uint8_t ch;
    uint32_t code;
  } cases[] = {{0x00, 0x20},   {0x01, 0x263A}, {0x1F, 0x25BC}, {'A', 'A'},
               {0x7F, 0x2302}, {0x80, 0xC7},   {0xB3, 0x2502}, {0xC4, 0x2500},
               {0xDA, 0x250C}, {0xE1, 0xDF},   {0xFE, 0x25A0}, {0xFF, 0xA0}};
  // 0x7F has a glyph of its own here, unlike the ASCII control character, and 0x00 reads as a
  // blank.
  for (const Case& c : cases) EXPECT_EQ(pc::cp437_to_unicode(c.ch), c.code) << int(c.ch);
}

}  // namespace
}  // namespace term
