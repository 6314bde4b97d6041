/*
 * Checks the notation from three sides: fixed pairs of bytes and text compared in both directions,
 * random byte strings that must survive the trip to text and back, and malformed texts that must
 * be refused with the right line number. The fixed pairs pin the exact spelling, which a round
 * trip alone would not notice changing.
 */
#include "tools/kt9doc/doc_notation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string bytes_of(const std::string& text) {
  std::string bytes, err;
  EXPECT_TRUE(doc_from_text(text, &bytes, &err)) << err;
  return bytes;
}

// Takes the length because a zero byte would end a C string.
std::string S(const char* s, size_t n) {
  return std::string(s, n);
}

TEST(DocNotation, WritesTextCommandsAndEscapes) {
  // Marker and code, two blocks of 64 bytes, code and marker: 2 + 64 + 64 + 2 = 132 bytes.
  std::string ruler = "\x7F[" + std::string("\x0A\x46") + std::string(62, '\xFF') +
                      std::string("\x0A\x46") + std::string(62, '\xFF') + "[\x7F";
  // A closed command has its code at both ends, so 7F J 1 2 J 7F is {J:12}. A lone LF is written
  // as its escape and then a backslash at the line end, which adds no byte.
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"\x7F Title Author 123456 \x7F", "{#20:Title Author 123456}"},
      {"line one\r\nline two", "line one\nline two"},
      {"a\nb\rc\td", "a\\n\\\nb\\rc\\td"},
      {"\x7FJ12J\x7F", "{J:12}"},
      {"\x7Fv\x7F", "{v}"},
      {"\x7F\x01\x7F", "{#01}"},
      {"\x7FQQUOTE.DOC Q\x7F", "{Q:QUOTE.DOC }"},
      {"\x7F\x7F\x7F", "{#7F}"},
      {"\x7FW\x35 W\x7F", "{W:5 }"},
      {"\x7F\x03\x41", "\\x7F\\x03A"},  // a plain command not closed by its marker
      {"\x7F\xC1z", "\\x7F\\xC1z"},     // a code above 0x7F is no command
      {"\x7FJ12", "\\x7FJ12"},          // the file ends inside the parameters
      {"a\\b{c}", "a\\\\b\\{c}"},
      {"\x7F"
       "K{x}\\ K\x7F",
       "{K:\\{x\\}\\\\ }"},
      {S("\0\0\0\0\0", 5), "\\(00*5)"},
      {ruler, "{[:\\x0A\\x46\\(FF*62)\\x0A\\x46\\(FF*62)}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc_to_text(c.bytes), c.text);
    EXPECT_EQ(bytes_of(c.text), c.bytes) << c.text;
  }
}

TEST(DocNotation, EveryByteSequenceComesBack) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(20240611);
  // Pieces that make commands, broken commands and line ends likely.
  const std::string pieces[] = {"\x7F", "J", "k", "[", "\x01", "\r\n", "\n",   "\\",
                                "{",    "}", "#", ":", " ",    "1",    "\xFF", std::string(1, '\0'),
                                "Q"};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    // 0 to 59 pieces, so the empty document is tried too.
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      if (rng() % 2) {
        bytes += static_cast<char>(rng() % 256);
      } else {
        bytes += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    std::string text = doc_to_text(bytes);
    std::string back, err;
    ASSERT_TRUE(doc_from_text(text, &back, &err)) << err << "\n" << text;
    ASSERT_EQ(back, bytes) << text;
  }
}

TEST(DocNotation, RefusesMalformedNotation) {
  const char* bad[] = {"{J:12",  "{}",      "\\q",       "\\x4", "\\(FF*0)",
                       "\\(FF)", "{K:a{b}", "tab\there", "\\",   "{#4:1}"};
  for (const char* text : bad) {
    std::string bytes, err;
    EXPECT_FALSE(doc_from_text(text, &bytes, &err)) << text;
    EXPECT_NE(err.find("line 1"), std::string::npos) << err;
  }
  std::string bytes, err;
  EXPECT_FALSE(doc_from_text("ok\nok\n{", &bytes, &err));
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;
  // A command never closed is reported where it opened, not where the text ends.
  EXPECT_FALSE(doc_from_text("ok\n{J:1\nmore\nand more\n", &bytes, &err));
  EXPECT_EQ(err, "line 2: a command is not closed by }");
}

}  // namespace
