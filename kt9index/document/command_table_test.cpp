/*
 * Checks the command table in two ways: totals and flags over all 128 rows, then sampled rows
 * compared field by field. The remaining tests run match_command over short byte strings and
 * compare the outcome, the bytes taken and, for a region, the inner offsets. Most inputs are built
 * with doc, where {k:1} stands for the five bytes marker, k, 1, k, marker; the malformed ones are
 * spelled out byte by byte.
 */
#include "kt9index/document/command_table.h"

#include <gtest/gtest.h>

#include <string>

#include "kt9index/shell/test_support.h"

namespace {

using kt9test::doc;

TEST(CommandTable, HoldsEveryRow) {
  int paired = 0, with_params = 0;
  for (int code = 0; code < COMMAND_ROWS; ++code) {
    const CommandRow& row = command_row(code);
    ASSERT_NE(row.name, nullptr) << code;
    ASSERT_NE(row.format, nullptr) << code;
    // Summing works as counting because the flags are 0 or 1; another nonzero value would upset
    // the totals below.
    paired += row.paired;
    with_params += row.has_params;
    if (row.paired) {
      EXPECT_EQ(row.has_params, 1) << code;
    }
  }
  // 0x1A, 0x40 to 0x46 and k to r open regions.
  EXPECT_EQ(paired, 1 + 7 + 8);
  EXPECT_EQ(with_params, 82);
  // Addresses are compared, so a code out of range must give row 0 itself and not an equal copy.
  EXPECT_EQ(&command_row(0x80), &command_row(0));
  EXPECT_EQ(&command_row(-1), &command_row(0));
}

// The flag and the layout are independent: V has a layout with fields but has_params 0, so its end
// is looked for right after the code byte, while W has has_params 1 and an empty layout.
TEST(CommandTable, RowsCarryTheirLayouts) {
  struct Case {
    int code, has_params, paired;
    std::string format;
  } cases[] = {
      {0x00, 0, 0, ""},
      {0x01, 0, 0, "\x01"},
      {0x02, 1, 0, "H%3d %4d %4d %2d %5d %5d %5d %3d %1d %5dH"},
      {0x0B, 1, 0, "\x0B%s \x0B"},
      {0x12, 1, 0, "\x12%s %s %s \x12"},
      {0x1A, 1, 1, "\x1A%1d %5d %5d %5d %5d\x1A"},
      {0x20, 1, 0, " %s %s %6ld "},
      {0x21, 1, 0, "W%d W"},
      {0x33, 1, 0, "3 %2d 3"},
      {0x3B, 1, 0, "s%1d%1d%1d%1d%1d%1ds"},
      {'G', 1, 0, "G%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dG"},
      {'J', 1, 0, "J%dJ"},
      {'V', 0, 0, "V%s %s %s V"},
      {'W', 1, 0, ""},
      {'Z', 1, 0, "Z%1d %1d %5d %3d %5d %5d %3d %1d %1dZ"},
      {'[', 1, 0, "["},
      {'k', 1, 1, "k%3d %3d %3d %4d %4dk"},
      {'r', 1, 1, "r%3d %3d %3d %4d %4dr"},
      {'v', 0, 0, "v"},
      {0x7F, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const CommandRow& row = command_row(c.code);
    EXPECT_EQ(row.has_params, c.has_params) << c.code;
    EXPECT_EQ(row.paired, c.paired) << c.code;
    // The std::string side makes this a comparison of contents; two plain char pointers would
    // compare addresses.
    EXPECT_EQ(row.format, c.format) << c.code;
  }
}

TEST(CommandTable, FindsTheEndOfEachForm) {
  struct Case {
    const char* what;
    std::string bytes;
    CommandEnd end;
    int64_t length;
  } cases[] = {
      {"plain", doc("{v}rest"), CommandEnd::COMPLETE, 3},
      {"three markers", "\x7F\x7F\x7F", CommandEnd::COMPLETE, 3},
      {"stray byte", "\x7F\x03\x41", CommandEnd::NOT_CLOSED, 3},
      {"plain at the end", "\x7F\x03", CommandEnd::NOT_CLOSED, 2},
      {"parameters", "\x7FJ12J\x7F", CommandEnd::COMPLETE, 6},
      {"code inside the text", doc("{Q:QUOTE.DOC }x"), CommandEnd::COMPLETE, 14},
      {"code pairs", "\x7FJJJJ\x7F", CommandEnd::COMPLETE, 6},
      // The byte after a code byte goes with it untested, so J J marker is no end.
      {"code after code", "\x7FJJJ\x7F", CommandEnd::NO_END, 5},
      {"parameters cut short", "\x7FJ12J", CommandEnd::NO_END, 5},
      {"region", doc("{k:1}text {J:12} more{k:2}after"), CommandEnd::COMPLETE, 26},
      {"region cut short", doc("{k:1}text {J:12}"), CommandEnd::NO_CLOSING, 16},
      {"code above 0x7F", "\x7F\xC1", CommandEnd::NOT_COMMAND, 0},
  };
  for (const Case& c : cases) {
    int64_t length = 0;
    EXPECT_EQ(match_command(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                            static_cast<int64_t>(c.bytes.size()), true, &length),
              c.end)
        << c.what;
    // Failed matches still report the bytes taken, 3 with a stray byte but 2 when the input stops
    // after the code. For NOT_COMMAND the length is not compared, so the 0 in that case promises
    // nothing.
    if (c.end != CommandEnd::NOT_COMMAND) {
      EXPECT_EQ(length, c.length) << c.what;
    }
  }
}

TEST(CommandTable, ARegionSkipsInnerCommandsWholeAndKeepsItsPositions) {
  // The inner J carries the region's code in its text: it is skipped whole, and the marker
  // that closes it opens nothing.
  std::string bytes = doc("{k:1}a{J:k}b{k:2}");
  int64_t length = 0, opening_end = 0, closing_at = 0;
  EXPECT_EQ(
      match_command(reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<int64_t>(bytes.size()), true, &length, &opening_end, &closing_at),
      CommandEnd::COMPLETE);
  EXPECT_EQ(opening_end, 5);
  // The opening command fills offsets 0 to 4, a is 5, the J command 6 to 10 and b 11, which puts
  // the closing marker at 12.
  EXPECT_EQ(closing_at, 12);
  // The closing command counts in the length: 12 plus its five bytes is 17.
  EXPECT_EQ(length, static_cast<int64_t>(bytes.size()));
}

}  // namespace
