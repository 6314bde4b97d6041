/*
 * Drives the review with typed keys over a generated work-list file and compares the resulting
 * screen cells. The fixture installs a small message file, writes the records, opens them as the
 * catalogue's work list and closes that handle again at the end. Most checks go through
 * review_with(), which ends the keys with Escape and leaves the last page on screen. The remaining
 * tests call review() directly to look at other ending keys and an empty list.
 */
#include "kt9loc/shell/review_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/screen_primitives.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/dos/file.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

// These are the sequences ANSI terminals send for the paging keys. Each starts with the byte that
// alone means Escape.
constexpr const char* PGUP = "\x1b[5~";
constexpr const char* PGDN = "\x1b[6~";
constexpr const char* HOME = "\x1b[H";
constexpr const char* END = "\x1b[F";

// Name i of the work list is F<i>.DOC, its record 31 bytes with the name in the first 13.
std::string name_of(int i) {
  // Three digits with leading zeros make every name eight characters, the width name_at() reads: 7
  // gives F007.DOC, 119 gives F119.DOC.
  char digits[4] = {static_cast<char>('0' + i / 100 % 10), static_cast<char>('0' + i / 10 % 10),
                    static_cast<char>('0' + i % 10), '\0'};
  return std::string("F") + digits + ".DOC";
}

class ReviewTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    use_message_file(build_message_file({{42, 24, 2, 0, "More: "},
                                         {42, 24, 8, 1, "PgDn"},
                                         {23, 12, 1, 0, "Nothing new. "},
                                         {23, 12, 14, 1, "Enter"}},
                                        {{'A', 251}, {'r', 254}}));
  }
  void TearDown() override {
    dos::file_close(catalogue().work_list);
    ShellTest::TearDown();
  }
  void make_work_list(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      std::string record = name_of(i);
      // The NUL padding makes each record exactly 31 bytes, so record i starts at 31 * i, where
      // the page drawing seeks.
      record.resize(31, '\0');
      record[29] = ' ';
      record[30] = 'I';
      bytes += record;
    }
    // A test may build several lists; the handle of the previous one is closed before its file is
    // replaced.
    if (catalogue().work_list >= 0) dos::file_close(catalogue().work_list);
    fs_.add_file("kt9loc.###", bytes);
    catalogue().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
  }
  // Runs the review on count names with keys ending in Escape; the screen stays for checks.
  void review_with(int count, const std::string& keys) {
    make_work_list(count);
    clear_screen(0x07);
    // review() takes its prompt column from the cursor, so the cursor needs a defined place before
    // the call.
    set_cursor(12, 66);
    type(keys + "\x1b");
    EXPECT_EQ(review(count), KEY_ESCAPE);
    EXPECT_EQ(input_ends(), 0);
  }
  std::string name_at(int j) { return cells(list_row(j), list_col(j), 8); }
};

TEST_F(ReviewTest, FiftyNamesFitOnePage) {
  // There is only page 0: PgDn and PgUp are refused, and End draws the same page again.
  review_with(50, std::string(PGDN) + END + PGUP);
  EXPECT_EQ(name_at(0), name_of(0));
  EXPECT_EQ(cells(14, 2, 8), "F000.DOC");
  EXPECT_EQ(cells(23, 2, 8), "F009.DOC");
  EXPECT_EQ(cells(14, 17, 8), "F010.DOC");
  // Name 49 is in the fifth column: row 14 + 9 = 23, column 2 + 15 * 4 = 62. The literal positions
  // check the layout independently of list_row() and list_col().
  EXPECT_EQ(cells(23, 62, 8), "F049.DOC");
  EXPECT_EQ(row_text(24), "");  // no message 42
  EXPECT_EQ(pc::screen_get(14, 2).attr, 0x07);
}

TEST_F(ReviewTest, FiftyOneNamesGiveTwoPages) {
  review_with(51, "");
  EXPECT_EQ(row_text(24), "  More: PgDn");
  review_with(51, std::string(PGDN) + PGDN);
  EXPECT_EQ(row_text(14), "  F050.DOC");
  EXPECT_EQ(row_text(15), "");
  EXPECT_EQ(row_text(24), "");
  // PgDn reaches page 1, Space asks for page 2 and is refused, and Backspace returns to page 0.
  review_with(51, std::string(PGDN) + " " + "\x7f");  // Space is PgDn, Backspace PgUp
  EXPECT_EQ(name_at(49), name_of(49));
}

TEST_F(ReviewTest, HundredTwentyNames) {
  // The last page is 119 / 50 = 2, which starts at name 100 and holds twenty names in two columns.
  review_with(120, END);
  EXPECT_EQ(name_at(0), name_of(100));
  EXPECT_EQ(name_at(19), name_of(119));
  EXPECT_EQ(cells(23, 17, 8), "F119.DOC");
  EXPECT_EQ(row_text(14), "  F100.DOC       F110.DOC");
  EXPECT_EQ(row_text(24), "");
  review_with(120, std::string(END) + HOME);
  EXPECT_EQ(name_at(0), name_of(0));
  // The third PgDn is refused on page 2, so PgUp lands on page 1, whose first name is 50.
  review_with(120, std::string(PGDN) + PGDN + PGDN + PGUP);
  EXPECT_EQ(name_at(0), name_of(50));
  EXPECT_EQ(row_text(24), "  More: PgDn");
}

TEST_F(ReviewTest, EmptyListShowsMessage23) {
  make_work_list(0);
  type(std::string(PGDN) + HOME + "\r");
  EXPECT_EQ(review(0), KEY_ENTER);
  EXPECT_EQ(row_text(12), " Nothing new. Enter");
  int r, c;
  pc::cursor_get(&r, &c);
  EXPECT_EQ(r, 12);
  // The message's last part covers columns 14 to 18; the prompt follows after one blank, at column
  // 20.
  EXPECT_EQ(c, 20);
  EXPECT_EQ(row_text(14), "");
}

TEST_F(ReviewTest, KeysThatEndTheReview) {
  make_work_list(3);
  struct Case {
    const char* keys;
    // In "zr" the z is refused and the loop goes on, so the r decides the result.
    int result;
  } cases[] = {{"\r", KEY_ENTER}, {"A", CMD_DIRECTORY}, {"zr", CMD_REBUILD}, {"\x1b", KEY_ESCAPE}};
  for (const Case& c : cases) {
    type(c.keys);
    EXPECT_EQ(review(3), c.result) << c.keys;
  }
  // A name that cannot be read shows as empty.
  make_work_list(1);
  clear_screen(0x07);
  type("\x1b");
  // The file holds one record but the count says two, so the read for the second finds nothing.
  EXPECT_EQ(review(2), KEY_ESCAPE);
  EXPECT_EQ(name_at(0), name_of(0));
  EXPECT_EQ(name_at(1), "        ");
}

}  // namespace
}  // namespace kt9loc
