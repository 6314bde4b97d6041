/*
 * Pins the fold table byte by byte and then the string comparison built on it. The first test
 * pairs listed bytes with a count over the whole table, so an unlisted byte that folds is caught
 * too. The second covers case, accents, names that are prefixes of others, and the 30-character
 * limit.
 */
#include "kt9loc/catalogue/fold_table.h"

#include <gtest/gtest.h>

#include <string>

namespace kt9loc {
namespace {

TEST(FoldTable, FoldsLowerCaseAndAccentedLettersOnly) {
  struct Case {
    uint8_t from, to;
  };
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'@', '@'},   {'[', '['},   {'`', '`'},
      {'{', '{'},   {0x00, 0x00}, {0x7F, 0x7F}, {0x80, 0x80}, {0x81, 0x9A}, {0x82, 0x45},
      {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F}, {0x87, 0x43}, {0x88, 0x45},
      {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x8E, 0x8E},
      {0x8F, 0x8F}, {0x90, 0x90}, {0x91, 0x92}, {0x92, 0x92}, {0x93, 0x4F}, {0x94, 0x99},
      {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59}, {0x99, 0x99}, {0x9A, 0x9A},
      {0x9B, 0x9B}, {0x9F, 0x9F}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5}, {0xA5, 0xA5}, {0xA6, 0xA6}, {0xE1, 0xE1}, {0xE5, 0xE5}, {0xFF, 0xFF},
  };
  // The cast to int prints the byte as a hexadecimal number; a uint8_t would print as a character.
  for (const Case& c : cases) EXPECT_EQ(fold_char(c.from), c.to) << std::hex << int(c.from);
  // Apart from a-z and the 25 accented letters every byte is itself.
  int changed = 0;
  for (int i = 0; i < FOLD_TABLE_SIZE; ++i) changed += fold_table[i] != i;
  EXPECT_EQ(changed, 26 + 25);
}

TEST(FoldTable, FoldedComparison) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::string thirty(30, 'X');
  const Case cases[] = {
      {"\x9A"
       "BER",
       "\x81"
       "ber",
       true},  // Über and über
      {"\x90"
       "COLE",
       "\x82"
       "cole",
       false},  // École with É is not école with é
      {".dbf", ".DBF", true},
      {".DB", ".DBF", false},
      {".DBF", ".DB", false},
      {"", "", true},
      {"letter.doc", "LETTER.DOC", true},
      {thirty, thirty, false},  // no terminator among the first 30
      {thirty + "AB", thirty + "CD", false},
      {std::string(29, 'x'), std::string(29, 'X'), true},
  };
  // c_str() ends thirty with a NUL at index 30, past the last index compared, 29, so it differs
  // even from itself; 29 characters put the NUL at index 29 and can be equal.
  for (const Case& c : cases)
    EXPECT_EQ(folded_equal(c.a.c_str(), c.b.c_str()), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace kt9loc
