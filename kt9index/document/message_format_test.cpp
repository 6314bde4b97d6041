/*
 * Checks format_template with tables of template, values and wanted text, all but one case through
 * the helper fmt. The tables cover the known conversions and those that must be shown as they
 * stand; the last test covers the limits of buffer and field width.
 */
#include "kt9index/document/message_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V = FormatValue;

std::string fmt(const char* tmpl, std::vector<V> values, int cap = 200) {
  std::vector<char> out(static_cast<size_t>(cap));
  int n = format_template(out.data(), cap, tmpl, values.data(), static_cast<int>(values.size()));
  // Built from the returned length, not up to the first zero byte, so that a %c of 0 can be
  // checked.
  return std::string(out.data(), static_cast<size_t>(n));
}

TEST(MessageFormat, FillsKnownConversions) {
  struct Case {
    const char* tmpl;
    std::vector<V> values;
    const char* want;
  } cases[] = {
      {"Cannot open %s", {V::str("A.DOC")}, "Cannot open A.DOC"},
      {"%3d|%-4d|%04d|%+d|% d",
       {V::word(5), V::word(7), V::word(-3), V::word(2), V::word(9)},
       "  5|7   |-003|+2| 9"},
      {"%d", {V::word(40000)}, "-25536"},  // a word wraps as a 16-bit value
      {"%6ld %8ld", {V::dword(123456), V::dword(-70000)}, "123456   -70000"},
      {"%x %lx %#x", {V::word(-1), V::dword(0x12345678), V::word(255)}, "ffff 12345678 0xff"},
      {"[%c]", {V::word('Q')}, "[Q]"},
      {"%-6s|%6s|%.2s", {V::str("ab"), V::str("cd"), V::str("xyz")}, "ab    |    cd|xy"},
      {"100%% done", {}, "100% done"},
      {"%s", {V::word(12)}, "12"},  // a number under %s shows in decimal
      {"%s", {V::str(nullptr)}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.tmpl, c.values), c.want) << c.tmpl;
}

// In the row with %n, %p and %f the one value is never used. A "%5" at the end has a width but no
// letter, so it is not a conversion either.
TEST(MessageFormat, ShowsUnknownSurplusAndMismatchedConversionsLiterally) {
  struct Case {
    const char* tmpl;
    std::vector<V> values;
    const char* want;
  } cases[] = {
      {"%n%p%f", {V::word(1)}, "%n%p%f"},
      {"%s and %s", {V::str("one")}, "one and %s"},
      {"%d", {V::str("text")}, "%d"},  // a text is never read as a number
      {"%ls %lc", {V::str("a"), V::word(1)}, "%ls %lc"},
      {"ends in %", {}, "ends in %"},
      {"%5", {V::word(1)}, "%5"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt(c.tmpl, c.values), c.want) << c.tmpl;
}

TEST(MessageFormat, StaysWithinItsRoom) {
  // Room for 5 bytes means four characters and the terminating zero.
  EXPECT_EQ(fmt("%s!", {V::str("abcdefgh")}, 5), "abcd");
  // The room of 400 is wider than the field limit, so it is the limit that cuts 999 to 255.
  EXPECT_EQ(fmt("%999d", {V::word(1)}, 400).size(), static_cast<size_t>(FORMAT_FIELD_MAX));
  char one[1];
  EXPECT_EQ(format_template(one, 1, "text", nullptr, 0), 0);
  EXPECT_EQ(one[0], '\0');
  // A %c of zero puts a zero byte inside the result, counted in its length.
  EXPECT_EQ(fmt("a%cb", {V::word(0)}), std::string("a\0b", 3));
}

}  // namespace
