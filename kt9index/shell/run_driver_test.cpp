#include "kt9index/shell/run_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"

namespace {

using kt9test::screen_row;

class RunDriver : public kt9test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    msg_init(current_run->messages, "kt9index.ovr");
    screen_init(current_run->console);
    clear_window(current_run->console);
  }
};

TEST_F(RunDriver, WarningsFillTheAreaThenAskForEnter) {
  for (int i = 1; i <= 7; ++i) warn(*current_run, ("W" + std::to_string(i)).c_str());
  EXPECT_EQ(screen_row(2), "22|      W1");
  EXPECT_EQ(screen_row(8), "22|      W7");
  EXPECT_EQ(current_run->driver.warning_row, 9);
  // Row 9 is the prompt's: the next warning waits for Enter (given at the end of the
  // input), blanks the area and stands on row 2.
  warn(*current_run, "W8");
  EXPECT_EQ(screen_row(2), "22|      W8");
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(screen_row(9), "");
  EXPECT_EQ(current_run->driver.warning_row, 3);
}

TEST_F(RunDriver, WarningTextIsCopiedAndCut) {
  std::string long_text(400, 'w');
  warn(*current_run, long_text.c_str());
  // 79 characters of it, running on into the next row as one run of cells.
  EXPECT_EQ(screen_row(2), "22|      " + std::string(71, 'w'));
  EXPECT_EQ(screen_row(3), std::string(8, 'w'));
  FormatValue v = FormatValue::word(3);
  warn_message(*current_run, 12, &v, 1);
  EXPECT_EQ(screen_row(3), "22|      12|3");
}

TEST_F(RunDriver, RemovesTheRunsUnfinishedFiles) {
  strcpy(current_run->files.slots[SLOT_TOC].name, "R");
  strcpy(current_run->files.slots[SLOT_BODY].name, "R");
  fs.add_file("R.$tc", "t");
  fs.add_file("R.$bd", "b");
  fs.add_file("R.BOD", "previous");
  note_toc_temporary(*current_run, true);
  note_body_temporary(*current_run, true);
  ASSERT_TRUE(open_output(*current_run, SLOT_BODY, "R", ".BOD", ".$bo"));
  remove_run_files(*current_run);
  // The output's name keeps the previous file; only the run's own files go.
  EXPECT_EQ(fs.files(), (std::vector<std::string>{"R.BOD", "kt9index.ovr"}));
  EXPECT_EQ(file("R.BOD"), "previous");
  EXPECT_EQ(fs.open_handles(), 1);  // the message file
}

// An output reaches its name only when complete, replacing the previous one; a rename that
// fails keeps the previous one and removes the temporary.
TEST_F(RunDriver, OutputsTakeTheirNameWhenFinished) {
  fs.add_file("R.TOC", "previous");
  ASSERT_TRUE(open_output(*current_run, SLOT_TOC, "R", ".TOC", ".$to"));
  ASSERT_EQ(dos::file_write(current_run->files.slots[SLOT_TOC].handle, "new", 3), 3);
  EXPECT_EQ(file("R.TOC"), "previous");
  EXPECT_TRUE(finish_output(*current_run, SLOT_TOC));
  EXPECT_EQ(file("R.TOC"), "new");
  EXPECT_FALSE(fs.exists("R.$to"));

  ASSERT_TRUE(open_output(*current_run, SLOT_TOC, "R", ".TOC", ".$to"));
  fs.fail_renames(true);
  EXPECT_FALSE(finish_output(*current_run, SLOT_TOC));
  EXPECT_EQ(file("R.TOC"), "new");
  EXPECT_FALSE(fs.exists("R.$to"));
  EXPECT_EQ(screen_row(11), "2|R.TOC");

  fs.clear_faults();
  fs.fail_creates_of("R.$to");
  EXPECT_FALSE(open_output(*current_run, SLOT_TOC, "R", ".TOC", ".$to"));
  EXPECT_EQ(screen_row(12), "2|R.TOC");
  EXPECT_EQ(current_run->files.slots[SLOT_TOC].handle, dos::CLOSED);
  EXPECT_EQ(fs.open_handles(), 1);  // the message file
}

TEST_F(RunDriver, FatalShowsTheErrorAndEndsWithStatusOne) {
  EXPECT_EXIT(fatal(*current_run, "broken"), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(fatal_message(*current_run, 102), ::testing::ExitedWithCode(1), "");
}

}  // namespace
