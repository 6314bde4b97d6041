#include "kt9loc/shell/screen_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

// The shell's side of the catalogue: the host on the screen, and the questions of the cycle
// around the catalogue's load and finishing step, over the catalogue directory CAT.
class HostTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    use_message_file(build_message_file({
        {28, 12, 1, 0, "writing"},
        {31, 12, 1, 0, "catalogue damaged"},
        {32, 13, 1, 0, "Y new, N leave"},
        {42, 24, 2, 0, "more"},
        {43, 0, 44, 0, "Active:"},
        {44, 1, 41, 0, "Dead:"},
        {62, 13, 1, 0, "Rebuild? Y/N"},
        {64, 13, 1, 0, "Stop? The new one goes. Y/N"},
        {76, 13, 1, 0, "Stop? Y/N"},
        {68, 12, 1, 0, "control file write failed"},
    }));
    copy_.assign(COPY_BUFFER_SIZE, 0);
    bitmap_.assign(257 * 64, 0);
    RunState& st = run_state();
    st.copy_buffer = copy_.data();
    st.bitmap_buffer = bitmap_.data();
    st.bitmap_size = static_cast<uint32_t>(bitmap_.size());
    st.row_bytes = 64;
    fs_.add_dir("CAT");
    std::strcpy(parameters().catalogue_dir, "CAT");
    reset_exclusion_list(parameters().exclusion_list);
    catalogue() = Catalogue{};
    attach_run_to_catalogue();
  }
  void TearDown() override {
    close_catalogue_files();
    catalogue() = Catalogue{};
    run_state() = RunState{};
    ShellTest::TearDown();
  }

  std::vector<uint8_t> copy_, bitmap_;
};

TEST_F(HostTest, ProgressGridOverTheWorkList) {
  // 64 entries: the second page shows from entry 50 on; each cell blinks while its document
  // is indexed and gets its "*" when it is done.
  std::string list;
  for (int i = 0; i < 64; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d.TXT", i);
    list += scanned(name, 0);
  }
  fs_.add_file("kt9loc.###", list);
  catalogue().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
  Host& host = screen_host();
  for (int16_t i = 0; i < 64; ++i) {
    host.progress_next(i, 64);
    if (i == 50) {
      int row = 0, col = 0;
      pc::cursor_get(&row, &col);
      EXPECT_EQ(row, PARK_ROW);
      EXPECT_EQ(col, PARK_COL);
    }
    host.progress_indexing(i);
    if (i == 63) {
      // Entry 63 at row 17, column 17, blinking over its twelve cells.
      for (int col = 17; col < 29; ++col) EXPECT_EQ(pc::screen_get(17, col).attr, 0x87) << col;
    }
    host.progress_done(i);
  }
  EXPECT_EQ(cells(14, 1, 8), "*D50.TXT");
  EXPECT_EQ(cells(17, 16, 8), "*D63.TXT");
  EXPECT_EQ(cells(18, 16, 8), "        ");
  for (int col = 17; col < 29; ++col) EXPECT_EQ(pc::screen_get(17, col).attr, 0x07) << col;
}

TEST_F(HostTest, CountersNoticesAndTheAbandonQuestion) {
  Host& host = screen_host();
  host.show_counters(1, 2);
  EXPECT_EQ(cells(0, 62, 4), "   1");
  EXPECT_EQ(cells(1, 62, 4), "   2");
  EXPECT_EQ(pc::screen_get(0, 62).attr, 0x70);
  EXPECT_EQ(pc::screen_get(0, 66).attr, 0x1F);

  // A count too wide for the field of 4 is shown whole; both fields widen to the right.
  struct Case {
    int32_t active, dead;
    const char *row0, *row1;
  } cases[] = {
      {17000, 3, "17000", "    3"},
      {9999, 0, "9999 ", "   0 "},
      {32767, 12345, "32767", "12345"},
      {1, 2, "   1 ", "   2 "},  // narrow again: the fifth cell goes back to the header area
  };
  for (const Case& c : cases) {
    host.show_counters(c.active, c.dead);
    EXPECT_EQ(cells(0, 62, 5), c.row0) << c.active;
    EXPECT_EQ(cells(1, 62, 5), c.row1) << c.active;
    EXPECT_EQ(pc::screen_get(0, 66).attr, c.row0[4] == ' ' ? 0x1F : 0x70) << c.active;
  }

  host.show_notice(MSG_WRITING_SIGNATURE);
  EXPECT_EQ(row_text(12), " writing");
  host.clear_notice();
  EXPECT_EQ(row_text(12), "");

  type("xn");
  EXPECT_FALSE(host.confirm_abandon());
  EXPECT_EQ(row_text(13), "");  // "no" clears the question
  type("y");
  EXPECT_TRUE(host.confirm_abandon());
  EXPECT_EQ(row_text(13), " Stop? Y/N");
  // For a catalogue begun in this run the question says that it goes.
  catalogue().new_catalogue = true;
  type("y");
  EXPECT_TRUE(host.confirm_abandon());
  EXPECT_EQ(row_text(13), " Stop? The new one goes. Y/N");
  EXPECT_EQ(input_ends(), 0);

  // Headless, the key-waiting test reports no key.
  type("\x1b");
  EXPECT_FALSE(host.escape_pressed());
}

TEST_F(HostTest, InconsistentFileQuestion) {
  add_control(&fs_, "broken");
  type("xy");
  EXPECT_EQ(load_catalogue(), LoadResult::NEW);
  EXPECT_TRUE(catalogue().new_catalogue);
  EXPECT_EQ(row_text(14), "");
  EXPECT_EQ(input_ends(), 0);
  close_catalogue_files();

  std::memset(parameters().exclusion_list, 'k', EXCLUSION_BYTES);
  type("\x1b");
  EXPECT_EQ(load_catalogue(), LoadResult::DISPATCH);
  EXPECT_EQ(run_state().current_key, KEY_ESCAPE);
  EXPECT_EQ(run_state().exit_status, 1);  // leaving the damage as it is is no success
  EXPECT_FALSE(catalogue().new_catalogue);
  // The list that a damaged file gave is not taken up until the user starts anew.
  type("y");
  EXPECT_EQ(load_catalogue(), LoadResult::NEW);
  char defaults[EXCLUSION_BYTES];
  reset_exclusion_list(defaults);
  EXPECT_EQ(std::memcmp(parameters().exclusion_list, defaults, EXCLUSION_BYTES), 0);

  type("n");
  // The end of the program releases the shell's buffers, which these tests do not own. A
  // damaged catalogue left as it is is no success.
  run_state().bitmap_buffer = run_state().copy_buffer = nullptr;
  EXPECT_EQ(load_catalogue(), LoadResult::ENDED);
  EXPECT_TRUE(run_state().ended);
  EXPECT_EQ(run_state().exit_status, 1);
  EXPECT_EQ(input_ends(), 0);
}

// A catalogue of 21 records of blocks 0 to 20 whose first one (25 of 125 bytes: exactly a
// fifth) is superseded, so that its finishing step offers the compaction.
std::string compactable() {
  std::string body;
  for (int i = 0; i < 21; ++i)
    body += entry_bytes("A", i, i, i == 0 ? 25 : 5, 0x5A21, 0x6000, i == 0 ? 'I' : 'A', 0);
  char list[EXCLUSION_BYTES];
  reset_exclusion_list(list);
  // The name signature: "A" gives row 65 mod 64 = 1, where all 21 records have their bit.
  std::string rows(64 * 3, '\0');
  rows.replace(3, 3, "\xFF\xFF\xF8");
  return le16(21) + le16(0) + le16(0) + le32(20) + std::string(list, EXCLUSION_BYTES) + body + rows;
}

TEST_F(HostTest, CompactionQuestionAfterTheFinishingStep) {
  struct Case {
    const char* keys;
    FinishResult result;
    const char* row13;  // after the answer
  } cases[] = {
      {"xn", FinishResult::LEAVE, " Rebuild? Y/N"},
      {"\x1b", FinishResult::LEAVE, " Rebuild? Y/N"},
      {"Y", FinishResult::REBUILD, ""},
  };
  for (const Case& c : cases) {
    add_control(&fs_, compactable());
    ASSERT_EQ(load_catalogue(), LoadResult::LOADED) << c.keys;
    fs_.add_file("kt9loc.###", "");
    catalogue().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
    type(c.keys);
    EXPECT_EQ(finish_update_run(0), c.result) << c.keys;
    EXPECT_EQ(input_ends(), 0) << c.keys;
    EXPECT_EQ(row_text(13), c.row13) << c.keys;
    close_catalogue_files();
  }
}

}  // namespace
}  // namespace kt9loc
