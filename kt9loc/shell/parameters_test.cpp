#include "kt9loc/shell/parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace kt9loc {
namespace {

TEST(AttributeTest, NumbersKeepTheirLowEightBits) {
  struct Case {
    const char* text;
    uint8_t value;
  } cases[] = {
      {"31", 31},  {"abc", 0},   {"300", 44}, {"", 0},     {"+7", 7},
      {"-1", 255}, {"12ab", 12}, {"-", 0},    {"0x1F", 0}, {"99999999999999999999", 255},
      {" 5", 0},   {"256", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(attribute_of(c.text), c.value) << c.text;
}

TEST(ArgumentsTest, SevenArgumentsFillTheSettings) {
  const char* argv[] = {"kt9loc", "C:\\DOCS", "31", "30", "7", "15", "112", "A;B", "extra"};
  Parameters p;
  ASSERT_EQ(read_arguments(9, argv, &p), ArgumentResult::OK);
  EXPECT_STREQ(p.catalogue_dir, "C:\\DOCS");
  EXPECT_EQ(p.header_attr, 31);
  EXPECT_EQ(p.header_highlight_attr, 30);
  EXPECT_EQ(p.normal_attr, 7);
  EXPECT_EQ(p.highlight_attr, 15);
  EXPECT_EQ(p.status_attr, 112);
  EXPECT_STREQ(p.extra_path, "A;B");
  EXPECT_STREQ(p.file_spec, "*.*");
}

TEST(ArgumentsTest, TooFewOrTooLongAreRefused) {
  const char* six[] = {"kt9loc", "D", "1", "2", "3", "4", "5"};
  Parameters p;
  EXPECT_EQ(read_arguments(7, six, &p), ArgumentResult::TOO_FEW);

  std::string fits(65, 'd'), too_long(66, 'd');
  const char* ok[] = {"kt9loc", fits.c_str(), "1", "2", "3", "4", "5", fits.c_str()};
  EXPECT_EQ(read_arguments(8, ok, &p), ArgumentResult::OK);
  EXPECT_EQ(std::string(p.catalogue_dir), fits);
  const char* long_dir[] = {"kt9loc", too_long.c_str(), "1", "2", "3", "4", "5", ""};
  EXPECT_EQ(read_arguments(8, long_dir, &p), ArgumentResult::TOO_LONG);
  const char* long_path[] = {"kt9loc", "D", "1", "2", "3", "4", "5", too_long.c_str()};
  EXPECT_EQ(read_arguments(8, long_path, &p), ArgumentResult::TOO_LONG);
}

TEST(CataloguePathTest, OneSeparatorBetweenDirectoryAndName) {
  struct Case {
    const char* dir;
    const char* expected;
  } cases[] = {
      {"C:\\DOCS\\", "C:\\DOCS\\kt9loc.ctl"},
      {"C:\\DOCS", "C:\\DOCS\\kt9loc.ctl"},
      {"", "\\kt9loc.ctl"},
      {"docs/", "docs/kt9loc.ctl"},
  };
  for (const Case& c : cases) {
    char out[CATALOGUE_PATH_SIZE];
    ASSERT_TRUE(catalogue_path(c.dir, "kt9loc.ctl", out, sizeof out)) << c.dir;
    EXPECT_STREQ(out, c.expected);
  }
  char small[12] = "x";
  EXPECT_FALSE(catalogue_path("C:\\DOCS", "kt9loc.ctl", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
}  // namespace kt9loc
