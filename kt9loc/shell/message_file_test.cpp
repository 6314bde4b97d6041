/*
 * Runs the message file code against files built in memory and then reads the result back from the
 * screen cells. Most cases start from a well-formed file and patch a few bytes or offsets, so that
 * just one rule is broken at a time. Since the open file is shared state, a test that installs a
 * second file closes the first one before it. Keys that a wait will consume are typed ahead of the
 * call.
 */
#include "kt9loc/shell/message_file.h"

#include <gtest/gtest.h>

#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/dos/file.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

using MessageTest = ShellTest;

constexpr const char* READ_FAILURE = "Unable to read the message file. Press Escape";

// Overwrites four bytes in place, low byte first, as the offset table stores them. Entry n of that
// table lies at 4 * n, since the table opens the file.
void put32_at(std::string* file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<char>(value >> (8 * i));
}

TEST_F(MessageTest, KindsAttributesAndReturnedColumn) {
  use_message_file(build_message_file(
      {{5, 2, 3, 0, "plain"}, {5, 3, 10, 1, "bright"}, {5, 4, 20, 2, "hidden"}}));
  EXPECT_EQ(show_message(5, 0x1F, 0x1E), 27);  // 20 + 6 + 1, from the record not shown
  EXPECT_EQ(cells(2, 3, 5), "plain");
  EXPECT_EQ(pc::screen_get(2, 3).attr, 0x1F);
  EXPECT_EQ(cells(3, 10, 6), "bright");
  EXPECT_EQ(pc::screen_get(3, 10).attr, 0x1E);
  // A record of kind 2 is not drawn, though its text did decide the column returned above.
  EXPECT_EQ(row_text(4), "");
}

// Row 25, column 80 and row -1 lie just outside the screen, and the last record starts inside it
// but runs over the right edge. The returned column is counted from the full text, not from the
// part that fits.
TEST_F(MessageTest, RecordsOffTheScreenCountForTheColumn) {
  use_message_file(build_message_file({{7, 1, 0, 0, "seen"},
                                       {7, 25, 0, 0, "row 25"},
                                       {7, 1, 80, 0, "col 80"},
                                       {7, -1, 5, 0, "up"},
                                       {7, 2, 76, 0, "clipped"}}));
  EXPECT_EQ(show_message(7, 0x07, 0x0F), 76 + 7 + 1);
  EXPECT_EQ(row_text(1), "seen");
  // Columns 76 to 79 have room for four of the seven letters.
  EXPECT_EQ(row_text(2), std::string(76, ' ') + "clip");
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(row_text(24), "");
}

TEST_F(MessageTest, SectionIsReadOnlyToItsEnd) {
  // Message 9's section is followed by bytes that would be a record of message 9 too.
  std::string file = build_message_file({{9, 1, 0, 0, "in"}, {10, 2, 0, 0, "next"}});
  size_t next = file.find(record_bytes(10, 2, 0, 0, "next"));
  // Only the number in the record changes from 10 to 9; the offset table still ends message 9 in
  // front of it. A reader that went by record numbers alone would draw "next" as well.
  file.replace(next, 2, std::string("\x09\x00", 2));
  use_message_file(file);
  EXPECT_EQ(show_message(9, 0x07, 0x0F), 3);
  EXPECT_EQ(row_text(1), "in");
  EXPECT_EQ(row_text(2), "");
}

TEST_F(MessageTest, ForeignRecordEndsTheMessage) {
  std::string file = build_message_file({{4, 1, 0, 0, "ok"}, {4, 2, 0, 0, "own"}});
  size_t second = file.find(record_bytes(4, 2, 0, 0, "own"));
  // Changes the low byte of the second record's number from 4 to 5, while the offsets still place
  // it in the section of message 4. The column then comes from "ok": 0 + 2 + 1 = 3.
  file[second] = 5;
  use_message_file(file);
  EXPECT_EQ(show_message(4, 0x07, 0x0F), 3);
  EXPECT_EQ(row_text(2), "");
  // A section whose first record belongs elsewhere shows nothing and gives no column.
  file[second - record_bytes(4, 1, 0, 0, "ok").size()] = 5;
  close_message_file();
  use_message_file(file);
  clear_screen(0x07);
  EXPECT_EQ(show_message(4, 0x07, 0x0F), -1);
  EXPECT_EQ(row_text(1), "");
  // Finding no record of its own is not a read failure: the result is -1 too, but no notice
  // appears on row 10.
  EXPECT_EQ(row_text(10), "");
}

// Each case returns -1 with the notice, but by a different check: equal offsets, a number outside
// 0 to 126, an end before the start, a read that yields no data, and a start above INT32_MAX.
TEST_F(MessageTest, BrokenSectionsShowTheReadFailure) {
  std::string good = build_message_file({{3, 1, 0, 0, "three"}, {4, 1, 0, 0, "four"}});
  struct Case {
    const char* what;
    int message;
    uint32_t start, end;  // entries 3 and 4 of the offset table, when not 0
  } cases[] = {
      {"empty section", 20, 0, 0},
      {"number past the table", 127, 0, 0},
      {"negative number", -1, 0, 0},
      {"offsets backwards", 3, 0, 500},
      {"start past the file", 3, 1000000, 1000100},
      {"start past a seek", 3, 0x90000000u, 0x90000010u},
  };
  for (const Case& c : cases) {
    std::string file = good;
    // A zero leaves the table entry as it was built, so the first three cases run on the good
    // file.
    if (c.start) put32_at(&file, 4 * 3, c.start);
    if (c.end) put32_at(&file, 4 * 4, c.end);
    close_message_file();
    use_message_file(file);
    clear_screen(0x07);
    // The notice waits for one key, and this one shows that it need not be Escape.
    type("x");
    EXPECT_EQ(show_message(c.message, 0x07, 0x0F), -1) << c.what;
    EXPECT_EQ(row_text(10), READ_FAILURE) << c.what;
    EXPECT_EQ(row_text(1), "") << c.what;
  }
}

TEST_F(MessageTest, OversizedAndUnterminatedSections) {
  // A section of more than 2048 bytes is read to its first 2048.
  std::string long_text(70, 'x');
  std::vector<TestRecord> records;
  // Each record takes 8 + 70 + 1 = 79 bytes, so the first 25 fill rows 0 to 24 once and use 1975
  // bytes. The remaining 73 hold the next head and 65 letters without a NUL.
  for (int i = 0; i < 40; ++i) records.push_back({2, i % 25, 0, 0, long_text});
  records.push_back({2, 5, 0, 0, "last"});
  use_message_file(build_message_file(records));
  // 2048 / 79 = 25 whole records; the 26th is cut inside its text and not shown.
  EXPECT_EQ(show_message(2, 0x07, 0x0F), 71);
  EXPECT_EQ(row_text(0), long_text);
  // The record "last" is also meant for row 5, but it lies beyond the first 2048 bytes, so the
  // long text stays.
  EXPECT_EQ(row_text(5), long_text);

  // A text that runs to the end of its section without a NUL.
  std::string file = build_message_file({{8, 1, 0, 0, "ok"}, {8, 3, 0, 0, "runs"}});
  file.pop_back();  // the NUL of the last record, and the section ends one byte earlier
  put32_at(&file, 4 * 9, static_cast<uint32_t>(file.size()));
  // The later entries move along with entry 9, which keeps the offsets from running backwards.
  for (int n = 10; n < 128; ++n) put32_at(&file, 4 * n, static_cast<uint32_t>(file.size()));
  close_message_file();
  use_message_file(file);
  clear_screen(0x07);
  EXPECT_EQ(show_message(8, 0x07, 0x0F), 3);
  EXPECT_EQ(row_text(3), "");
}

// The head is 512 + 28 + 18 = 558 bytes, and each of its three reads must return at least one
// byte. At 530 the middle part is short but accepted, and the key table then gets nothing; at 545
// five bytes of the key table are enough.
TEST_F(MessageTest, TruncatedHeads) {
  std::string good = build_message_file({{3, 1, 0, 0, "three"}});
  struct Case {
    size_t length;
    int result;
  } cases[] = {{0, -1}, {100, -1}, {512, -1}, {530, -1}, {540, -1}, {545, 0}, {558, 0}};
  for (const Case& c : cases) {
    fs_.add_file("short.ovr", good.substr(0, c.length));
    int16_t handle = dos::file_open("short.ovr", dos::OPEN_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_message_head(handle), c.result) << c.length;
    // Needed after the failed heads too, as read_message_head keeps the handle in either case.
    close_message_file();
  }
  EXPECT_EQ(open_message_file(""), -1);  // no vazaz.ovr anywhere
}

TEST_F(MessageTest, KeyTranslation) {
  // Key 65 is listed twice to show that the first pair, 251, decides. The code 256 + 65 has the
  // same low byte and must still pass through unchanged.
  use_message_file(build_message_file({}, {{65, 251}, {4, 252}, {65, 253}, {255, 13}}));
  struct Case {
    int key, result;
  } cases[] = {{65, 251}, {4, 252}, {255, 13}, {66, 66}, {256 + 65, 256 + 65}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(translate_key(c.key), c.result) << c.key;

  // The same key typed into a field is the letter.
  char buffer[4] = "";
  // The letter A has the code 65, which the table would turn into 251; the field takes it
  // untranslated.
  type("A\r");
  EXPECT_EQ(text_field(10, 0, 3, buffer), 0);
  EXPECT_STREQ(buffer, "A");
}

TEST_F(MessageTest, ErrorLineWaitsForEscapeAndClearsItsRow) {
  use_message_file(build_message_file({{17, 12, 1, 0, "Cannot create. "}, {17, 12, 16, 1, "Esc"}}));
  write_text(12, 0, 0, 0x70, "old text on the error row");
  // Return, blank and x do not end the wait; the Escape after them does.
  type("\r x\x1b");
  error_line(17);
  EXPECT_EQ(row_text(12), "");
  EXPECT_EQ(pc::screen_get(12, 0).attr, 0x07);
  EXPECT_EQ(input_ends(), 0);
  int r, c;
  pc::cursor_get(&r, &c);
  EXPECT_EQ(r, 12);
  // The cursor was put one blank after "Esc": 16 + 3 + 1 = 20.
  EXPECT_EQ(c, 20);
}

TEST_F(MessageTest, StartUpFailureNamesTheFileAndEveryPlace) {
  MessageFileReport report;
  // In each step the third value marks a candidate too long to try and the fourth the one that
  // opened.
  report.trace = {{"vazaz.ovr", SearchPlace::CURRENT, false, false},
                  {"d\\vazaz.ovr", SearchPlace::DAVUDU, false, false},
                  {std::string(300, 'x') + "\\vazaz.ovr", SearchPlace::EXTRA, true, false},
                  {"/usr/bin/vazaz.ovr", SearchPlace::PATH, false, false}};
  message_file_failure(0x07, report);
  EXPECT_EQ(row_text(11), "Message file vazaz.ovr not found. Press a key to abort.");
  EXPECT_EQ(row_text(12), "Looked for it as:");
  EXPECT_EQ(row_text(13), "  vazaz.ovr");
  EXPECT_EQ(row_text(14), "  d\\vazaz.ovr");
  EXPECT_EQ(row_text(16), "  /usr/bin/vazaz.ovr");
  EXPECT_EQ(message_file_report_text(report),
            "kt9loc: the message file vazaz.ovr was not found; looked for it as:\n"
            "  vazaz.ovr  (the current directory)\n"
            "  d\\vazaz.ovr  (DAVUDU)\n"
            "  " +
                std::string(300, 'x') +
                "\\vazaz.ovr  (the directory list of argument 7; not tried: longer than a DOS "
                "path may be)\n"
                "  /usr/bin/vazaz.ovr  (PATH)\n");

  // More places than rows: the last row says how many more.
  MessageFileReport many;
  for (int i = 0; i < 20; ++i)
    many.trace.push_back(
        {"p" + std::to_string(i) + "\\vazaz.ovr", SearchPlace::PATH, false, false});
  clear_screen(0x07);
  message_file_failure(0x07, many);
  EXPECT_EQ(row_text(23), "  p10\\vazaz.ovr");
  // Rows 13 to 23 name p0 to p10, eleven places, which leaves 20 - 11 = 9 for the last row.
  EXPECT_EQ(row_text(24), "  ... and 9 more (see standard error)");

  // A file that opened but whose head is short is named as the one that cannot be read.
  MessageFileReport found;
  found.found = true;
  found.trace = {{"vazaz.ovr", SearchPlace::CURRENT, false, false},
                 {"lib/vazaz.ovr", SearchPlace::PATH, false, true}};
  clear_screen(0x07);
  message_file_failure(0x07, found);
  EXPECT_EQ(row_text(11), "Error reading message file. Press a key to abort.");
  EXPECT_EQ(row_text(12), "lib/vazaz.ovr");
  EXPECT_EQ(message_file_report_text(found),
            "kt9loc: the message file lib/vazaz.ovr cannot be read: its head (the offset and key "
            "tables) is incomplete\n");
}

TEST_F(MessageTest, OpenReportsWhatItFound) {
  MessageFileReport report;
  EXPECT_EQ(open_message_file("", &report), -1);
  EXPECT_FALSE(report.found);
  ASSERT_FALSE(report.trace.empty());
  EXPECT_EQ(report.trace[0].candidate, "vazaz.ovr");
  // With 100 bytes the first read of the head still returns data and the second gets none, so the
  // file is found but unusable.
  fs_.add_file("vazaz.ovr", std::string(100, '\0'));
  EXPECT_EQ(open_message_file("", &report), -1);
  EXPECT_TRUE(report.found);
  // The same report object is used again, so a single entry also shows that the earlier trace was
  // cleared.
  ASSERT_EQ(report.trace.size(), 1u);
  EXPECT_TRUE(report.trace[0].opened);
}

}  // namespace
}  // namespace kt9loc
