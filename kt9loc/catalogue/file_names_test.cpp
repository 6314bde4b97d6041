/*
 * Checks that a path splits into base name and extension, that extensions are matched against an
 * exclusion list, and that two sets of characters are refused, one for file names and one for
 * directories. The exclusion list is a flat buffer of five-byte entries padded with NULs, which
 * each list test fills on its own stack. No test leaves state for another, so they can run in any
 * order.
 */
#include "kt9loc/catalogue/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kt9loc {
namespace {

TEST(SplitNameTest, BaseNameAndExtension) {
  struct Case {
    const char* text;
    const char* base;
    const char* extension;
  } cases[] = {
      {"LETTER.DOC", "LETTER", ".DOC"},
      {"README", "README", ""},
      {"NINECHARS.DOC", "", ""},
      {"EIGHTCHR.DO", "EIGHTCHR", ".DO"},
      {"LET.", "LET", ""},
      {".DOC", "", ""},
      {"A.DOCX", "A", ""},
      {"A.B.C", "A", ""},
      {"", "", ""},
      {"*.DOC", "*", ".DOC"},
      {"C:LETTER.DOC", "LETTER", ".DOC"},
      {"C:\\DOCS\\LETTER.DOC", "LETTER", ".DOC"},
      {"A\\B\\LETTER.DOC", "LETTER", ".DOC"},
      // Paths without a directory name between two separators keep their file name.
      {"\\LETTER.DOC", "LETTER", ".DOC"},
      {"docs\\LETTER.DOC", "LETTER", ".DOC"},
      {"./LETTER.DOC", "LETTER", ".DOC"},
      {"docs/sub/NOTES", "NOTES", ""},
      {"docs\\", "", ""},
  };
  for (const Case& c : cases) {
    // Both buffers start non-empty, so a case that expects an empty result passes only when
    // split_name itself writes the terminator.
    char base[BASE_NAME_SIZE] = "junk", extension[EXTENSION_SIZE] = "jnk";
    split_name(c.text, base, extension);
    EXPECT_STREQ(base, c.base) << c.text;
    EXPECT_STREQ(extension, c.extension) << c.text;
  }
}

TEST(ExclusionListTest, DefaultsAndFoldedTest) {
  char list[EXCLUSION_BYTES];
  // The filler makes sure that the NUL padding compared below was written by the reset.
  std::memset(list, 'x', sizeof list);
  reset_exclusion_list(list);
  EXPECT_EQ(std::memcmp(list, ".EXE\0.COM\0", 10), 0);
  // Offset 45 is the tenth entry (9 * 5); memcmp also checks its padding, which a string
  // comparison would not reach.
  EXPECT_EQ(std::memcmp(list + 45, ".DB\0\0", 5), 0);
  EXPECT_EQ(std::memcmp(list + 55, ".DCT\0.\0\0\0\0", 10), 0);
  EXPECT_EQ(std::memcmp(list + 195, ".\0\0\0\0", 5), 0);

  struct Case {
    const char* extension;
    bool excluded;
  } cases[] = {
      {".EXE", true},  {".exe", true}, {".###", true},  {".Db", true},
      {".DBF", false}, {"", false},    {".DOC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_excluded(list, c.extension), c.excluded) << c.extension;

  // An entry emptied in the editor is "." and excludes only a lone dot, never a real name.
  std::memcpy(list, ".\0\0\0\0", 5);
  EXPECT_FALSE(is_excluded(list, ".EXE"));
}

TEST(ExclusionListTest, EntryWithoutNulIsReadWithinItsFiveBytes) {
  char list[EXCLUSION_BYTES];
  std::memset(list, 'Q', sizeof list);
  EXPECT_FALSE(is_excluded(list, ".DOC"));
  // With no NUL in the buffer, five Qs match only if the comparison ends at the entry's fifth
  // byte.
  EXPECT_TRUE(is_excluded(list, "QQQQQ"));
}

TEST(ForbiddenCharactersTest, TwoSets) {
  for (int ch = 0; ch < 32; ++ch) {
    EXPECT_TRUE(forbidden_in_file_name(ch));
    EXPECT_TRUE(forbidden_in_directory(ch));
  }
  for (uint8_t ch : std::string("\"+,/;<=>[]|")) {
    EXPECT_TRUE(forbidden_in_file_name(ch)) << ch;
  }
  for (uint8_t ch : std::string(".:\\")) {
    EXPECT_TRUE(forbidden_in_file_name(ch)) << ch;
    EXPECT_FALSE(forbidden_in_directory(ch)) << ch;
  }
  for (uint8_t ch : std::string("\"+,;<=>[]|")) EXPECT_TRUE(forbidden_in_directory(ch)) << ch;
  // This host's separator must pass in a directory, as the backslash does.
  EXPECT_FALSE(forbidden_in_directory('/'));
  // Taken as uint8_t, the last two are 130 and 255, not negative where char is signed.
  for (uint8_t ch : std::string("*? AZaz09~\x82\xff")) {
    EXPECT_FALSE(forbidden_in_file_name(ch)) << ch;
    EXPECT_FALSE(forbidden_in_directory(ch)) << ch;
  }
}

}  // namespace
}  // namespace kt9loc
