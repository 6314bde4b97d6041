/*
 * Checks format_number in each style and format_page over the unsigned range. Most cases go
 * through the helper text, which starts from an empty buffer; others append to a string that
 * already holds something, to show that it is kept and where the result is cut.
 */
#include "kt9index/document/number_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(int number, int style, const char* suffix = "") {
  char out[NUMBER_TEXT_SIZE] = "";
  int n = format_number(out, sizeof out, static_cast<int16_t>(number), style, suffix);
  // Holds because the buffer starts empty and has room for the longest text built.
  EXPECT_EQ(n, static_cast<int>(strlen(out)));
  return out;
}

TEST(NumberFormat, WritesEveryStyle) {
  struct Case {
    int number, style;
    const char* want;
  } cases[] = {
      {4, 2, "IV"},
      {9, 2, "IX"},
      {14, 2, "XIV"},
      {49, 2, "XLIX"},
      {444, 2, "CDXLIV"},
      {1990, 2, "MCMXC"},
      {3999, 2, "MMMCMXCIX"},
      {4000, 2, "MV"},
      {5000, 2, "V"},
      {9000, 2, "MX"},
      {10000, 2, "X"},
      {32767, 2, "XXXMMDCCLXVII"},
      {1990, 3, "mcmxc"},
      {0, 2, "0"},
      {-5, 2, ""},
      {1, 4, "A"},
      {26, 4, "Z"},
      {27, 4, "AA"},
      {52, 4, "AZ"},
      {53, 4, "BA"},
      {702, 4, "ZZ"},
      {703, 4, "AAA"},
      {0, 4, "0"},
      {28, 5, "ab"},
      {-3, 4, ""},
      {-3, 5, ""},
      {32767, 4, "AVLG"},
      {12, 1, "12"},
      {-12, 1, "-12"},
      {-32768, 1, "-32768"},
      {7, 7, "7"},
      {-7, 200, "-7"},
      {5, 0, ""},
  };
  // Styles 7 and 200 are not defined and must fall back to decimal. 32767 is the largest 16-bit
  // number: its roman form needs the second X for 10000.
  for (const Case& c : cases)
    EXPECT_EQ(text(c.number, c.style), c.want) << c.number << "/" << c.style;
}

TEST(NumberFormat, AppendsTheSuffixAndCountsIt) {
  EXPECT_EQ(text(5, 0, "-"), "-");
  EXPECT_EQ(text(-1, 2, "."), ".");
  // Without a destination only the length is wanted: "12. " has 4 characters.
  EXPECT_EQ(format_number(nullptr, 0, 12, 1, ". "), 4);
  char dest[8] = "p";
  EXPECT_EQ(format_number(dest, sizeof dest, 3, 3, ")"), 4);
  EXPECT_STREQ(dest, "piii)");
  // What does not fit in the destination is left off; the length is the whole result's.
  EXPECT_EQ(format_number(dest, sizeof dest, 1990, 2, ""), 5);
  // Five of the seven usable bytes were taken, so only "MC" of "MCMXC" fits.
  EXPECT_STREQ(dest, "piii)MC");
}

}  // namespace

TEST(NumberFormat, PageNumbersAreUnsigned) {
  struct Case {
    uint16_t page;
    const char* want;
  } cases[] = {{0, "0"},         {1, "1"},         {32767, "32767"},
               {32768, "32768"}, {40000, "40000"}, {65535, "65535"}};
  for (const Case& c : cases) {
    char dest[NUMBER_TEXT_SIZE] = "p";
    // The 1 added is the suffix; the leading "p" was there before and is not counted.
    EXPECT_EQ(format_page(dest, sizeof dest, c.page, " "), static_cast<int>(strlen(c.want)) + 1);
    EXPECT_EQ(std::string(dest), std::string("p") + c.want + " ") << c.page;
  }
}
