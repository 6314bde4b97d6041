/*
 * Tests the reading of the command line and the joining of a directory with a file name. The
 * argument tests pass hand-made argv arrays and a local Parameters object, so the shared settings
 * stay out of it. Number parsing is tested twice on purpose: attribute_of takes what it can from
 * any text, while is_number decides which texts read_arguments accepts. That is why "12ab" has the
 * value 12 in one table and is refused in the other.
 */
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
  // The count of 9 includes the program name and one argument too many, which is ignored.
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
  // Seven entries are the program name and six arguments, one short.
  EXPECT_EQ(read_arguments(7, six, &p), ArgumentResult::TOO_FEW);

  // 65 characters and the NUL fill the 66 bytes of the directory exactly; one more is refused, not
  // cut.
  std::string fits(65, 'd'), too_long(66, 'd');
  const char* ok[] = {"kt9loc", fits.c_str(), "1", "2", "3", "4", "5", fits.c_str()};
  EXPECT_EQ(read_arguments(8, ok, &p), ArgumentResult::OK);
  EXPECT_EQ(std::string(p.catalogue_dir), fits);
  const char* long_dir[] = {"kt9loc", too_long.c_str(), "1", "2", "3", "4", "5", ""};
  EXPECT_EQ(read_arguments(8, long_dir, &p), ArgumentResult::TOO_LONG);
  // The directory list names host paths that no file stores: no DOS buffer of 66 bytes
  // limits it, only its own size.
  std::string long_list = std::string(100, 'a') + ";" + std::string(100, 'b');
  const char* long_path[] = {"kt9loc", "D", "1", "2", "3", "4", "5", long_list.c_str()};
  EXPECT_EQ(read_arguments(8, long_path, &p), ArgumentResult::OK);
  EXPECT_EQ(std::string(p.extra_path), long_list);
  // As long as the whole buffer, which leaves no room for the NUL.
  std::string huge(EXTRA_PATH_SIZE, 'h');
  const char* huge_path[] = {"kt9loc", "D", "1", "2", "3", "4", "5", huge.c_str()};
  EXPECT_EQ(read_arguments(8, huge_path, &p), ArgumentResult::TOO_LONG);
}

// "300" counts as a number although it exceeds a byte, since only the form of the text is checked
// and the value is reduced later.
TEST(ArgumentsTest, AnAttributeThatIsNoNumberIsRefused) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"31", true},   {"+7", true},  {"-1", true},   {"300", true},   {"0", true},
      {"abc", false}, {"", false},   {"-", false},   {"12ab", false}, {"0x1F", false},
      {" 5", false},  {"5 ", false}, {"+-3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_number(c.text), c.number) << c.text;
    // The same text in each of the five places: refused there, with its position.
    for (int k = 2; k <= 6; ++k) {
      const char* argv[] = {"kt9loc", "D", "1", "2", "3", "4", "5", ""};
      // Only this position is replaced; the other four attributes stay valid, so the reported
      // position can come from no other argument.
      argv[k] = c.text;
      Parameters p;
      int bad = 0;
      EXPECT_EQ(read_arguments(8, argv, &p, &bad),
                c.number ? ArgumentResult::OK : ArgumentResult::NOT_A_NUMBER)
          << c.text << " at " << k;
      // On success the position is not written, so it keeps the 0 set above.
      EXPECT_EQ(bad, c.number ? 0 : k) << c.text;
    }
  }
  EXPECT_STREQ(attribute_name(2), "HEADER");
  EXPECT_STREQ(attribute_name(6), "STATUS");
}

// Both command lines have fewer than seven arguments, so they also show that these words are
// recognised before the count is checked.
TEST(ArgumentsTest, HelpAndVersion) {
  const char* help[] = {"kt9loc", "--help"};
  const char* version[] = {"kt9loc", "--version", "x"};
  Parameters p;
  EXPECT_EQ(read_arguments(2, help, &p), ArgumentResult::HELP);
  EXPECT_EQ(read_arguments(3, version, &p), ArgumentResult::VERSION);
}

// A directory that ends in a backslash or a slash gets no second separator, while an empty one
// still gets a backslash in front of the name.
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
  // The joined path needs 7 + 1 + 10 characters and a NUL, 19 bytes against 12. The initial "x"
  // makes it visible that a failure empties the buffer instead of leaving old or partial text.
  char small[12] = "x";
  EXPECT_FALSE(catalogue_path("C:\\DOCS", "kt9loc.ctl", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
}  // namespace kt9loc
