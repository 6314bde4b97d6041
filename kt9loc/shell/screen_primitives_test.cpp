/*
 * Checks the drawing, number, memory and keyboard primitives by what they leave behind: cells and
 * the cursor read back from the screen, or bytes in a local buffer. Tests that draw or read keys
 * run on the shell fixture, which starts each of them with a blank screen in attribute 0x07; the
 * others call plain functions and need no setup. Keys have to be queued with type before the call
 * that reads them. Range checks often look at a neighbour just outside the range, which must keep
 * its old value.
 */
#include "kt9loc/shell/screen_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kt9loc/shell/shell_test_support.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

using PrimitivesTest = ShellTest;

pc::Cell cell(int row, int col) {
  return pc::screen_get(row, col);
}

void expect_cursor(int row, int col) {
  int r, c;
  pc::cursor_get(&r, &c);
  EXPECT_EQ(r, row);
  EXPECT_EQ(c, col);
}

TEST_F(PrimitivesTest, WriteTextStopsAtColumn79) {
  // Ten characters from column 75 leave room for five: A to E land in columns 75 to 79, and F must
  // not wrap to row 6. The cursor stays on column 79, not one past it.
  write_text(5, 75, 0, 0x1F, "ABCDEFGHIJ");
  EXPECT_EQ(cells(5, 75, 5), "ABCDE");
  EXPECT_EQ(cell(5, 79).attr, 0x1F);
  EXPECT_EQ(cell(6, 0).ch, ' ');
  expect_cursor(5, 79);

  // Parks the cursor away from the rows used next, so that an empty text and the three starts off
  // the screen are seen to move nothing.
  set_cursor(2, 3);
  write_text(7, 0, 0, 0x1F, "");
  write_text(25, 0, 0, 0x1F, "X");
  write_text(7, 80, 0, 0x1F, "X");
  write_text(-1, 0, 0, 0x1F, "X");
  EXPECT_EQ(row_text(7), "");
  expect_cursor(2, 3);

  // With a length, exactly that many bytes, a NUL among them.
  write_text(8, 0, 3, 0x70, "A\0C");
  EXPECT_EQ(cell(8, 1).ch, 0);
  EXPECT_EQ(cell(8, 2).ch, 'C');
  EXPECT_EQ(cell(8, 2).attr, 0x70);
}

TEST_F(PrimitivesTest, ClearingAndRecolouring) {
  // The arguments run top, left, right, bottom, so this covers rows 2 to 4 and columns 5 to 10,
  // both ends included.
  clear_window(2, 5, 10, 4, 0x1F);
  EXPECT_EQ(cell(2, 5).attr, 0x1F);
  EXPECT_EQ(cell(4, 10).attr, 0x1F);
  EXPECT_EQ(cell(4, 11).attr, 0x07);
  EXPECT_EQ(cell(5, 5).attr, 0x07);
  clear_window(0, 0, 80, 3, 0x70);  // one coordinate off the screen: nothing
  clear_window(0, 0, 79, 25, 0x70);
  EXPECT_EQ(cell(0, 0).attr, 0x07);

  clear_line(9, 0x4E);
  EXPECT_EQ(cell(9, 0).attr, 0x4E);
  EXPECT_EQ(cell(9, 79).attr, 0x4E);
  EXPECT_EQ(cell(10, 0).attr, 0x07);

  write_text(11, 70, 0, 0x07, "0123456789");
  set_cursor(1, 1);
  // Twenty cells from column 75 would reach column 94; just 75 to 79 may change, with nothing
  // carried over to row 12.
  recolour_cells(11, 75, 20, 0x8F);
  EXPECT_EQ(cells(11, 70, 10), "0123456789");
  EXPECT_EQ(cell(11, 74).attr, 0x07);
  EXPECT_EQ(cell(11, 75).attr, 0x8F);
  EXPECT_EQ(cell(11, 79).attr, 0x8F);
  EXPECT_EQ(cell(12, 0).attr, 0x07);
  expect_cursor(1, 1);

  clear_screen(0x1E);
  EXPECT_EQ(cell(0, 0).attr, 0x1E);
  EXPECT_EQ(cell(24, 79).attr, 0x1E);
  EXPECT_EQ(cell(24, 79).ch, ' ');
}

TEST_F(PrimitivesTest, PutCharacterKeepsTheCellsAttribute) {
  clear_line(3, 0x2A);
  set_cursor(3, 4);
  put_character('\r');
  put_character('\n');
  put_character('x');
  put_character('y');
  EXPECT_EQ(cells(3, 4, 2), "xy");
  EXPECT_EQ(cell(3, 4).attr, 0x2A);
  expect_cursor(3, 6);
}

TEST_F(PrimitivesTest, BoxFrame) {
  box_frame(3, 10, 0x1F);
  struct Case {
    int row, col;
    uint8_t ch;
  } cases[] = {
      {3, 0, 0xDA},  {3, 1, 0xC4},   {3, 67, 0xC4},  {3, 68, 0xC2},  {3, 78, 0xC4}, {3, 79, 0xBF},
      {10, 0, 0xC0}, {10, 40, 0xC4}, {10, 68, 0xC1}, {10, 79, 0xD9}, {4, 0, 0xB3},  {4, 68, 0xB3},
      {9, 79, 0xB3}, {4, 1, ' '},    {9, 67, ' '},   {2, 0, ' '},    {11, 0, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(cell(c.row, c.col).ch, c.ch) << c.row << "," << c.col;
  EXPECT_EQ(cell(3, 0).attr, 0x1F);
  EXPECT_EQ(cell(4, 1).attr, 0x07);  // the cells inside are not touched
}

// A value too wide loses its high digits, so 12345 in four characters shows 2345. The sign takes
// the first position even over a digit: -123 in three characters becomes -23.
TEST(NumberFieldTest, RightAlignedLowestDigits) {
  struct Case {
    int32_t value;
    int width;
    const char* shown;
  } cases[] = {
      {7, 4, "   7"},   {0, 4, "   0"},    {12345, 4, "2345"}, {-7, 4, "-  7"},
      {-123, 3, "-23"}, {9999, 4, "9999"}, {5, 1, "5"},        {INT32_MIN, 11, "-2147483648"},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    number_field(c.value, buffer, c.width);
    EXPECT_EQ(std::string(buffer, c.width), c.shown) << c.value;
    EXPECT_EQ(buffer[c.width], '#');  // no NUL
  }
}

TEST(NumberFieldTest, WidthOfAWholeNumber) {
  struct Case {
    int32_t value;
    int width;
  } cases[] = {{0, 1},      {9, 1},          {10, 2},
               {9999, 4},   {17000, 5},      {-1, 2},
               {-10000, 6}, {INT32_MAX, 10}, {INT32_MIN, NUMBER_WIDTH_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(number_width(c.value), c.width) << c.value;
    // The widest case, INT32_MIN, fills this buffer exactly with ten digits and the sign. No NUL
    // follows, so the string is built with an explicit length.
    char buffer[NUMBER_WIDTH_MAX];
    number_field(c.value, buffer, c.width);
    EXPECT_EQ(std::string(buffer, c.width), std::to_string(c.value)) << c.value;
  }
}

TEST(FillBlockTest, FillsPastOnePiece) {
  // One byte more than is filled serves as the guard. The count is above 65535, so a length cut to
  // 16 bits would leave the last bytes at 1.
  std::vector<uint8_t> block(150001, 1);
  fill_block(block.data(), 150000, 0);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[64000], 0);
  EXPECT_EQ(block[149999], 0);
  EXPECT_EQ(block[150000], 1);
}

TEST(FillBlockTest, ClearZeroesEveryPieceThatHoldsABit) {
  // Bytes set at the edges of the pieces looked at, inside and just past the count.
  for (size_t at :
       {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{9999}, size_t{10000}}) {
    std::vector<uint8_t> block(10001, 0);
    block[at] = 0x80;
    clear_block(block.data(), 10000);
    // Index 10000 is the first byte past the count and must keep its 0x80; the total of zero bytes
    // then shows that nothing else changed.
    EXPECT_EQ(block[at], at < 10000 ? 0 : 0x80) << at;
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), at < 10000 ? 10001 : 10000) << at;
  }
}

// A nonzero low byte is the key code itself, as 0x1E61 gives 0x61. With a low byte of zero the
// high byte decides, so 0x0F00 gives 15 while 0x0F09 gives 9, and high bytes without a key code
// give 0.
TEST(KeyCodeTest, KeyWordsBecomeKeyCodes) {
  struct Case {
    uint16_t word;
    int code;
  } cases[] = {
      {0x1E61, 'a'}, {0x1C0D, 13},  {0x011B, 27},  {0x0E08, 8},   {0x0F09, 9},    {0x0F00, 15},
      {0x3B00, 256}, {0x4400, 265}, {0x4700, 272}, {0x4800, 273}, {0x4900, 274},  {0x4B00, 275},
      {0x4D00, 276}, {0x4F00, 277}, {0x5000, 278}, {0x5100, 279}, {0x5200, 280},  {0x5300, 281},
      {0x1E00, 0},   {0x8500, 0},   {0x4C00, 0},   {0x5400, 0},   {0x0082, 0x82}, {0x00FF, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(key_code_of(c.word), c.code) << std::hex << c.word;
}

TEST_F(PrimitivesTest, TextFieldFoldsAndStopsWhenFull) {
  char buffer[4] = "AB";
  write_text(10, 5, 0, 0x07, buffer);
  type("cd");
  // The c is folded and fills the third place; the d then finds the field full, which accepts the
  // text without storing the d. No further key is read, so the input never runs out.
  EXPECT_EQ(text_field(10, 5, 3, buffer), 0);
  EXPECT_STREQ(buffer, "ABC");
  EXPECT_EQ(cells(10, 5, 4), "ABC ");
  EXPECT_EQ(input_ends(), 0);
}

TEST_F(PrimitivesTest, TextFieldKeys) {
  struct Case {
    const char* initial;
    // Keys as terminal bytes, 0x7f being Backspace. Where a letter such as a or b follows it the
    // literal is split, because a hex escape would otherwise take that letter as another digit.
    const char* keys;
    int result;
    const char* text;
    const char* screen;
  } cases[] = {
      {"",
       "\x7f\x7f"
       "ab\r",
       0, "AB", "AB  "},  // Backspace on empty does nothing
      {"XY",
       "\x7f"
       "z\r",
       0, "XZ", "XZ  "},
      {"AB", "c\x1b", 27, "ABC", "ABC "},  // Escape keeps the typed text
      {"AB", "\x1b[Z", 15, "AB", "AB  "},  // Shift+Tab
      {"AB", "\x09", 9, "AB", "AB  "},
      {"", "a\x1b[A", KEY_UP, "A", "A   "},
      {"", "\x1bOP", KEY_F1, "", "    "},
      {"ABCD", "x", 0, "ABCD", "ABCD"},  // longer than the field: unchanged
  };
  for (const Case& c : cases) {
    // Blanks the row first, so that characters left by the previous case cannot show up in the
    // four cells compared below.
    clear_line(10, 0x07);
    char buffer[8];
    std::strcpy(buffer, c.initial);
    write_text(10, 5, 0, 0x07, buffer);
    type(c.keys);
    EXPECT_EQ(text_field(10, 5, 3, buffer), c.result) << c.keys;
    EXPECT_STREQ(buffer, c.text) << c.keys;
    EXPECT_EQ(cells(10, 5, 4), c.screen) << c.keys;
  }
}

TEST_F(PrimitivesTest, ReadKeyAndPoll) {
  // A single byte is queued and read_key uses it up, so the later calls meet an input that has
  // ended. The final count of 0 shows that read_key_ack does not go through the input-end hook.
  type("q");
  set_cursor(4, 4);
  EXPECT_EQ(read_key(true), 'q');
  EXPECT_EQ(cell(4, 4).ch, 'q');
  EXPECT_EQ(poll_key(), 0);                         // headless: nothing is ever waiting
  EXPECT_EQ(read_key_ack(KEY_ESCAPE), KEY_ESCAPE);  // input has ended: the wait acknowledges
  EXPECT_EQ(input_ends(), 0);
}

}  // namespace
}  // namespace kt9loc
