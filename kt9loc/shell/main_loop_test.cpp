/*
 * Checks how a bitmap is sized from the free memory and what a freshly drawn main screen holds.
 * The size test is a plain table, while the screen test first installs a message file and fills
 * the shared parameters, since the drawing shows text from both. It then compares all 25 by 80
 * cells with attributes worked out from their position.
 */
#include "kt9loc/shell/main_loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

// The expected sizes leave 10240 bytes aside and round the rest down to 257 equal rows: 10240 +
// 257 * 100 + 256 still gives 100 bytes a row, because the 256 left over are one short of another.
TEST(BitmapSizeTest, RowsOfEqualLengthBesideTheCopyBuffer) {
  struct Case {
    uint32_t free_bytes, size;
  } cases[] = {
      {0, 0},
      {10240, 0},
      {10240 + 256, 0},  // not one byte per row: reported as out of memory
      {10240 + 257, 257},
      {10240 + 257 * 100 + 256, 257 * 100},
      {10240 + 257 * 10240, 257 * 10240},
      {10240 + 257 * 10240 + 257 * 7, 257 * 10240},  // the cap
      {0xFFFFFFFFu, 257 * 10240},
  };
  for (const Case& c : cases) EXPECT_EQ(bitmap_size_for(c.free_bytes), c.size) << c.free_bytes;
}

using MainScreenTest = ShellTest;

TEST_F(MainScreenTest, HeaderAreaStatusLinesFrameAndMessage3) {
  use_message_file(build_message_file({{3, 4, 3, 0, "plain"}, {3, 5, 3, 1, "bright"}}));
  std::strcpy(parameters().catalogue_dir, "C:\\DOCS");
  std::strcpy(parameters().file_spec, "*.DOC");
  draw_main_screen();
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      pc::Cell cell = pc::screen_get(row, col);
      uint8_t attr = row <= 10 ? 0x1F : 0x07;  // rows 0 to 9 and the frame's bottom row
      bool status = (row == 0 && col < 7) || (row == 1 && col < 5);
      bool message = (row == 4 && col >= 3 && col < 8) || (row == 5 && col >= 3 && col < 9);
      bool frame = row == 3 || row == 10 || (row > 3 && (col == 0 || col == 68 || col == 79));
      if (status) attr = 0x70;
      if (message) attr = row == 4 ? 0x1F : 0x1E;
      EXPECT_EQ(cell.attr, attr) << row << "," << col;
      if (!frame && !status && !message) {
        EXPECT_EQ(cell.ch, ' ') << row << "," << col;
      }
    }
  EXPECT_EQ(row_text(0), "C:\\DOCS");
  EXPECT_EQ(row_text(1), "*.DOC");
  EXPECT_EQ(cells(4, 3, 5), "plain");
  EXPECT_EQ(cells(5, 3, 6), "bright");
  // 0xC1 is the code page 437 tee pointing up, where the divider in column 68 meets the bottom
  // edge.
  EXPECT_EQ(pc::screen_get(10, 68).ch, 0xC1);
  EXPECT_EQ(pc::screen_get(11, 0).attr, 0x07);
}

}  // namespace
}  // namespace kt9loc
