/*
 * Checks the message compiler against exact bytes and exact error texts. The layout tests compile
 * small sources in memory and compare slices of the result with offsets and lengths worked out by
 * hand, and the limit tests use the largest values that still pass. A table of malformed sources
 * then pins the line and reason of each fault. The last group goes through real files in a
 * temporary directory, to cover reading, replacing and removing the output.
 */
#include "tools/msgc/message_compiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace msgc {
namespace {

using Bytes = std::vector<uint8_t>;

// A failed compile is recorded without stopping the test, so the bytes returned may be incomplete;
// callers check the size or go through slice() before relying on them.
Bytes compiled(Layout layout, const std::string& source) {
  Bytes out;
  Fault fault;
  EXPECT_TRUE(compile(layout, source, &out, &fault)) << fault.line << ": " << fault.reason;
  return out;
}

// Gives an empty result when the range runs past the end, so a short file fails the comparison
// instead of being read out of bounds.
Bytes slice(const Bytes& b, size_t at, size_t n) {
  if (at + n > b.size()) return {};
  return Bytes(b.begin() + at, b.begin() + at + n);
}

// The tag must fit in size; the bytes after it stay zero, like the padding in the file.
Bytes tag_bytes(const char* tag, size_t size) {
  Bytes b(size, 0);
  for (size_t i = 0; tag[i] != 0; ++i) b[i] = static_cast<uint8_t>(tag[i]);
  return b;
}

// Does no bounds check, so assert the file size first. The top byte is made unsigned before the
// shift because 24 places could reach the sign bit of an int.
uint32_t u32_at(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The source mixes a comment, a CRLF ending, a blank line, indentation and descending numbers,
// none of which may affect the output.
TEST(MsgcGenerator, HeadTableAndRecordsIncludingAbsentAndNegative) {
  Bytes out = compiled(Layout::generator,
                       "# a comment\n"
                       "2 \"ab\"\r\n"
                       "\n"
                       "   0 -\"x\\n\"\n");
  // msg_highest 2, a word 0, three offsets: 0 at 74, 1 absent, 2 at 81.
  ASSERT_EQ(out.size(), 86u);
  EXPECT_EQ(slice(out, 0, 64), tag_bytes(GENERATOR_TAG, 64));
  // Highest number 2, the zero word, then the offsets 0x4A = 74, 0 for the absent message 1, and
  // 0x51 = 81.
  EXPECT_EQ(slice(out, 0x40, 10), (Bytes{0x02, 0, 0, 0, 0x4A, 0, 0, 0, 0x51, 0}));
  // Length -3 (0xFFFD), "x\n" and its zero, the extra word.
  EXPECT_EQ(slice(out, 74, 7), (Bytes{0xFD, 0xFF, 'x', 0x0A, 0, 0, 0}));
  // The record of message 2 follows the 7 bytes of message 0, although it comes first in the
  // source.
  EXPECT_EQ(slice(out, 81, 5), (Bytes{0x03, 0, 'a', 'b', 0}));
}

// With message 0 alone the table is one entry long, so the record starts at 0x46. The eight text
// bytes and the terminator give length 9, which shows that a zero byte inside the text is counted
// and does not cut it short.
TEST(MsgcGenerator, EscapesGiveTheirBytes) {
  Bytes out = compiled(Layout::generator, R"(0 "\"\\\r\t\xE9\x00%s")");
  EXPECT_EQ(slice(out, 0x46, 11), (Bytes{0x09, 0, '"', '\\', 0x0D, 0x09, 0xE9, 0x00, '%', 's', 0}));
}

TEST(MsgcGenerator, LimitsAreAccepted) {
  Bytes out = compiled(Layout::generator, "599 \"" + std::string(1999, 'a') + "\"\n");
  // 600 offsets end at 0x44 + 1200 = 1268; the record is 2 + 2000 bytes.
  ASSERT_EQ(out.size(), 1268u + 2002u);
  // 599 is 0x0257, stored low byte first.
  EXPECT_EQ(slice(out, 0x40, 2), (Bytes{0x57, 0x02}));
  // Spans the last table entry and the first word of the record right behind it: offset 1268 =
  // 0x04F4 and length 2000 = 0x07D0.
  EXPECT_EQ(slice(out, 0x44 + 2 * 599, 4), (Bytes{0xF4, 0x04, 0xD0, 0x07}));
  EXPECT_EQ(out.back(), 0);
}

// Key lines stand before, inside and after messages, and message 2 precedes message 0. Keys must
// come out in source order and sections in number order.
TEST(MsgcLocator, OffsetsTagKeysAndSections) {
  Bytes out = compiled(Layout::locator,
                       "key 'A' 251\n"
                       "message 2\n"
                       "3 4 1 \"Hi\"\n"
                       "0 0 -1 \"\"\n"
                       "key 0x1B '\\r'\n"
                       "message 0\n"
                       "12 0 0 \"\\xE9\"\n"
                       "key ' ' 0\n");
  // Sections start at 558: 0 has 10 bytes, 1 is empty, 2 has 11 + 9 bytes.
  ASSERT_EQ(out.size(), 588u);
  EXPECT_EQ(u32_at(out, 0), 558u);
  // Messages 1 and 2 share an offset because section 1 is empty.
  EXPECT_EQ(u32_at(out, 4), 568u);
  EXPECT_EQ(u32_at(out, 8), 568u);
  // Numbers after the last message, and the closing entry 127, all hold the file size 558 + 10 +
  // 20.
  for (size_t n = 3; n < 128; ++n) EXPECT_EQ(u32_at(out, 4 * n), 588u) << n;
  EXPECT_EQ(slice(out, 512, 28), tag_bytes(LOCATOR_TAG, 28));
  Bytes keys(18, 0);
  // The third pair is a space with replacement 0, so its second byte is already zero in the array.
  keys[0] = 0x41, keys[1] = 0xFB, keys[2] = 0x1B, keys[3] = 0x0D, keys[4] = 0x20;
  EXPECT_EQ(slice(out, 540, 18), keys);
  EXPECT_EQ(slice(out, 558, 10), (Bytes{0, 0, 12, 0, 0, 0, 0, 0, 0xE9, 0}));
  EXPECT_EQ(slice(out, 568, 20), (Bytes{2, 0, 3, 0, 4, 0, 1,    0,    'H', 'i', 0,  //
                                        2, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}));
}

// Reaches several limits at once: nine keys, the highest message, the last row, a text ending
// exactly at column 80 and a full section.
TEST(MsgcLocator, LimitsAreAccepted) {
  std::string source;
  for (int i = 0; i < 9; ++i) source += "key " + std::to_string(i + 1) + " 0x" + "FF\n";
  source += "message 126\n";
  // 23 records of 8 + 80 bytes and one of 8 + 16 fill the section to exactly 2048 bytes.
  for (int i = 0; i < 23; ++i) source += "24 1 0 \"" + std::string(79, 'w') + "\"\n";
  // Column 78 plus 15 characters is beyond 80, yet it passes because the row fit applies to kinds
  // 0 and 1 only.
  source += "0 78 2 \"" + std::string(15, 'h') + "\"\n";
  Bytes out = compiled(Layout::locator, source);
  ASSERT_EQ(out.size(), 558u + 2048u);
  EXPECT_EQ(u32_at(out, 4 * 125), 558u);
  // All earlier sections are empty, so message 126 starts directly after the head.
  EXPECT_EQ(u32_at(out, 4 * 126), 558u);
  EXPECT_EQ(u32_at(out, 4 * 127), 558u + 2048u);
  // The ninth pair sits at 540 + 16 = 556, the last two bytes of the head.
  EXPECT_EQ(slice(out, 556, 2), (Bytes{9, 0xFF}));
  EXPECT_EQ(slice(out, 558 + 23 * 88, 8), (Bytes{126, 0, 0, 0, 78, 0, 2, 0}));
}

std::string lines(const std::string& line, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += line + "\n";
  return s;
}

// Message n lands on line n + 1, and each record takes the text length plus 3 bytes in the file.
std::string numbered_messages(int count, size_t length) {
  std::string s;
  for (int n = 0; n < count; ++n)
    s += std::to_string(n) + " \"" + std::string(length, 'a') + "\"\n";
  return s;
}

TEST(MsgcMalformed, EachSourceGivesItsLineAndReason) {
  struct Case {
    Layout layout;
    std::string source;
    int line;
    std::string reason;
  };
  const Layout G = Layout::generator, L = Layout::locator;
  const std::string msg = "message 1\n";
  const Case cases[] = {
      {G, "1 \"a\\qb\"", 1, "bad escape \\q"},
      {G, "\n1 \"\\x4\"", 2, "bad escape \\x (two hex digits must follow)"},
      {G, "600 \"a\"", 1, "message number out of range (0..599)"},
      {G, "-1 \"a\"", 1, "message number out of range (0..599)"},
      {G, "1 \"a\"\n# c\n1 \"b\"", 3, "duplicate message number 1 (first on line 1)"},
      {G, "1 \"abc", 1, "unterminated quote"},
      {G, "1 \"a\\\"\n2 \"b\"", 1, "unterminated quote"},
      {G, "1 \"a\" b", 1, "unexpected text after the end of the line"},
      {G, "1 - \"a\"", 1, "expected a quoted text"},
      {G, "x \"a\"", 1, "expected a message number"},
      {G, "1 \"\xC3\xA9\"", 1, "byte 0xC3 in text (write it as \\xC3)"},
      {G, "1 \"" + std::string(2000, 'a') + "\"", 1, "text longer than 1999 bytes"},
      // 34 records of 2002 bytes after a 136-byte head: number 33 would start at 66202.
      {G, numbered_messages(34, 1999), 34, "message 33 would start at offset 66202, over 65535"},
      {L, "3 4 0 \"x\"", 1, "record before any message line"},
      {L, msg + "25 0 0 \"x\"", 2, "row out of range (0..24)"},
      {L, msg + "0 80 2 \"\"", 2, "column out of range (0..79)"},
      {L, msg + "0 0 32768 \"\"", 2, "kind out of range (-32768..32767)"},
      {L, msg + "0 78 1 \"abc\"", 2, "text does not fit on its row (column + length over 80)"},
      {L, msg + "0 0 7 \"" + std::string(80, 'a') + "\"", 2, "text longer than 79 bytes"},
      {L, msg + "0 0 0 \"a\\x00\"", 2, "NUL byte in text"},
      {L, msg + "0 0 0 \"a", 2, "unterminated quote"},
      {L, msg + "0 0 \"a\"", 2, "expected a kind"},
      {L, "message 5\n" + lines("1 1 0 \"" + std::string(79, 'a') + "\"", 24), 25,
       "message 5 longer than 2048 bytes"},
      {L, lines("key 1 2", 10), 10, "more than 9 key lines"},
      {L, "key 256 1", 1, "key value out of range (0..255)"},
      {L, "key 0x1G 1", 1, "bad hex value (write 0xHH)"},
      {L, "key 'ab' 1", 1, "bad character value (write 'c')"},
      {L, "key 'a'", 1, "expected a key value"},
      {L, "key ''' 1", 1, "bad character value (write 'c')"},
      {L, "key 'a 1", 1, "bad character value (write 'c')"},
      {L, "message 127", 1, "message number out of range (0..126)"},
      {L, msg + "0 0 0 \"a\"\nmessage 1", 3, "duplicate message number 1 (first on line 1)"},
      {L, "message 4\nmessage 5\n0 0 0 \"x\"", 1, "message 4 has no records"},
      {L, msg + "0 0 0 \"a\"\n\nmessage 9\n", 4, "message 9 has no records"},
      {L, "show 3", 1, "unknown line (expected key, message or a record)"},
  };
  for (const Case& c : cases) {
    Bytes out;
    Fault fault;
    // The expected reason labels each check, so a failure shows which case it came from.
    EXPECT_FALSE(compile(c.layout, c.source, &out, &fault)) << c.reason;
    EXPECT_EQ(fault.line, c.line) << c.reason;
    EXPECT_EQ(fault.reason, c.reason);
  }
}

// Gives each test its own directory, which is removed with its contents afterwards.
class MsgcCompileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name and a random number keep runs that happen at the same time apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("msgc_test_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  void write(const std::string& p, const std::string& text) {
    // Binary mode keeps the line endings as written. The temporary stream closes at the end of the
    // statement, so the text is on disk before the compiler reads it.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(MsgcCompileFile, WritesTheFileAndNoTemporary) {
  write(path("g.msg"), "1 \"a\"\n");
  std::string err;
  ASSERT_TRUE(compile_file(Layout::generator, path("g.msg"), path("g.ovr"), &err)) << err;
  std::ifstream in(path("g.ovr"), std::ios::binary);
  Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), 0x48u + 4u);
  // Message 0 is absent, so its offset is 0. The two-entry table ends at 0x48, where the record of
  // message 1 begins with length 2.
  EXPECT_EQ(slice(got, 0x40, 12), (Bytes{1, 0, 0, 0, 0, 0, 0x48, 0, 2, 0, 'a', 0}));
  EXPECT_FALSE(std::filesystem::exists(path("g.ovr.tmp")));
}

TEST_F(MsgcCompileFile, FaultNamesFileAndLineAndLeavesNoOutput) {
  write(path("v.msg"), "message 1\n0 0 0 \"\\y\"\n");
  // An output from an earlier run must be gone after the failed compile, so one is planted here.
  write(path("v.ovr"), "stale");
  std::string err;
  EXPECT_FALSE(compile_file(Layout::locator, path("v.msg"), path("v.ovr"), &err));
  EXPECT_EQ(err, path("v.msg") + ":2: bad escape \\y");
  EXPECT_FALSE(std::filesystem::exists(path("v.ovr")));
  EXPECT_FALSE(std::filesystem::exists(path("v.ovr.tmp")));
}

TEST_F(MsgcCompileFile, MissingSourceOrUnwritableOutput) {
  std::string err;
  EXPECT_FALSE(compile_file(Layout::locator, path("none.msg"), path("x.ovr"), &err));
  EXPECT_EQ(err, path("none.msg") + ": cannot open the source");
  write(path("v.msg"), "message 1\n0 0 0 \"a\"\n");
  EXPECT_FALSE(compile_file(Layout::locator, path("v.msg"), path("no/dir/x.ovr"), &err));
  // Tests only the start of the message, since the rest is not fixed here. Faults in opening or
  // creating a file carry no line number.
  EXPECT_EQ(err.rfind(path("no/dir/x.ovr") + ": cannot create", 0), 0u) << err;
}

}  // namespace
}  // namespace msgc
