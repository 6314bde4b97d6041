/*
 * Runs the console against a headless terminal and checks its built-in values, attribute mapping,
 * screen output, key codes and line editing. Tests that use the screen or keys share a fixture:
 * keys must be called first, since it supplies the input and sets up a cleared screen. Results are
 * then read back from the screen, the returned codes or the edited buffer.
 */
#include "kt9index/shell/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kt9index/shell/test_support.h"
#include "platform/pc/screen.h"
#include "platform/term/backend.h"

namespace {

using kt9test::screen_row;

class ConsoleRun : public ::testing::Test {
 protected:
  void keys(const std::string& k) {
    // The terminal gets a pointer to these bytes, so they are kept in the fixture; k may be a
    // temporary that ends with the call.
    input = k;
    term::set_headless_input(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    screen_init(console);
    set_attribute_entry(console, 8);
    clear_window(console);
  }
  void TearDown() override { term::set_headless_input(nullptr, 0); }
  std::string input;
  ::Console console;
};

TEST(ConsoleBlock, HoldsTheMarkerAndTheBuiltInValues) {
  EXPECT_STREQ(driver_block.marker, " (VELM_PAT01_02.00)");
  EXPECT_STREQ(driver_block.driver, "IBMPC MEMORY MAPPED");
  EXPECT_EQ(driver_block.screen_width, 80);
  EXPECT_EQ(driver_block.screen_height, 25);
  EXPECT_EQ(driver_block.default_attribute, 3);
  EXPECT_EQ(driver_block.attribute_codes[8], 0x0030);
}

TEST(ConsoleAttributes, MapCodesThroughTheColourTable) {
  struct Case {
    uint16_t code;
    uint8_t attr;
  } cases[] = {
      {0x0000, 0x06},  // the default code 3: brown on black
      {0x0001, 0x04},
      {0x0008, 0x40},
      {0x0030, 0x30},
      {0x003F, 0x77},
      {0x0040, 0x07},
      {0x00FF, 0x07},
      {0x0100 | 0x30, 0x38},           // bright
      {0x1000 | 0x01, 0x40},           // swapped halves
      {0x0400 | 0x30, 0xB0},           // blinking
      {0x0800 | 0x0500 | 0x30, 0x88},  // hidden keeps bright and blink
      {0x0200 | 0x01, 0x04},           // underline only on a monochrome adapter
  };
  ::Console console;
  // The high byte changes the mapped colours: 0x01 gives 0x04, and adding 0x1000 swaps its halves
  // to 0x40. 0x0100 adds 0x08 and 0x0400 adds 0x80; 0x0800 clears the rest, leaving 0x88.
  for (const Case& c : cases)
    EXPECT_EQ(pc_attribute(console, c.code), c.attr) << std::hex << c.code;
}

TEST_F(ConsoleRun, PutAtBlanksTheRestOfTheRowAndWritesInTheCurrentAttribute) {
  keys("");
  put_at(console, 0, 5, "a long line of text");
  put_at_text(console, 2, 5, "%s!", "hi");
  EXPECT_EQ(screen_row(5), "a hi!");
  // put_at takes the column first, screen_get the row: this is the h at column 2 of row 5.
  EXPECT_EQ(pc::screen_get(5, 2).attr, 0x30);
  put_at(console, 0, 5, "");
  EXPECT_EQ(screen_row(5), "");
  // Only 79 characters are written, however long the text.
  put_at(console, 0, 6, std::string(100, 'x').c_str());
  EXPECT_EQ(screen_row(6).size(), 79u);
  EXPECT_EQ(screen_row(7), "");
}

TEST_F(ConsoleRun, ReadKeyGivesCharactersOrScanCodes) {
  keys("a\r\x1b[3~\x1b[2~");
  EXPECT_EQ(read_key(console), 'a');
  EXPECT_EQ(read_key(console), 13);
  // Keys without a character return their scan code in the high byte and zero in the low one.
  EXPECT_EQ(read_key(console), 0x5300);
  EXPECT_EQ(read_key(console), 0x5200);
}

TEST_F(ConsoleRun, EditLineFollowsItsKeys) {
  const std::string DEL = "\x1b[3~", INS = "\x1b[2~", BS = "\x7f";
  struct Case {
    const char* start;
    std::string keys;
    int result;
    const char* text;
    int max = 8;
  } cases[] = {
      {"", "AB\r", 1, "AB"},
      {"OLD.DOC", "N\r", 1, "NLD.DOC"},
      {"ABC", BS + "X\r", 1, "XBC"},  // Backspace at the first character does nothing
      {"ABC", "  " + DEL + "\r", 1, "AB"},
      {"AC", " " + INS + "B\r", 1, "ABC"},
      {"A.DOCX", "     " + INS + " X\r", 1, "A.DOC"},  // Enter cuts at the blank
      {"A", INS + "\r" + DEL + "Z\r", 1, "Z"},         // blanks only: cut to empty, keep editing
      {"", "\r\x1b", 0, ""},                           // Enter on empty text keeps editing
      {"ABCD", "   E\r", 1, "ABCE", 4},   // typing at column M - 1 replaces the last one
      {"ABCD", "    E\r", 1, "ABCD", 4},  // nothing is typed at M
  };
  // A typed blank only moves right, and Insert opens a gap at the cursor. For A.DOCX, five blanks
  // reach the X, Insert gives "A.DOC X", the next blank steps over the gap, and Enter cuts there.
  for (const Case& c : cases) {
    keys(c.keys);
    char text[80];
    strcpy(text, c.start);
    EXPECT_EQ(edit_line(console, "Name: ", text, sizeof text, 0, 11, c.max), c.result) << c.start;
    EXPECT_STREQ(text, c.text) << c.start;
  }
}

TEST_F(ConsoleRun, EditLineShowsThePromptAndTheText) {
  keys(std::string("\x1b[3~") + "\x1b");
  char text[80] = "AB";
  EXPECT_EQ(edit_line(console, "Name: ", text, sizeof text, 0, 11, 40), 0);
  EXPECT_EQ(screen_row(11), "Name: B");
}

TEST_F(ConsoleRun, InsertStopsAtTheBufferNotTheField) {
  // The first Insert makes four characters, which fill the five bytes with the zero byte; the
  // other two change nothing. Escape leaves the leading blank uncut.
  keys(std::string("\x1b[2~\x1b[2~\x1b[2~") + "\x1b");
  char text[5] = "ABC";
  edit_line(console, "", text, sizeof text, 0, 11, 2);
  EXPECT_STREQ(text, " ABC");
}

}  // namespace
