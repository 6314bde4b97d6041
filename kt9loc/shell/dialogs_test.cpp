#include "kt9loc/shell/dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/pc/screen.h"

namespace kt9loc {
namespace {

constexpr const char* UP = "\x1b[A";
constexpr const char* DOWN = "\x1b[B";
constexpr const char* RIGHT = "\x1b[C";
constexpr const char* END = "\x1b[F";
constexpr const char* BACKSPACE = "\x7f";
constexpr const char* ESC = "\x1b";
constexpr const char* CTRL_Q = "\x11";

class DialogTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    use_message_file(
        build_message_file({{6, 10, 0, 1, "Directory"},
                            {6, 10, 9, 0, ":"},
                            {13, 12, 1, 0, "Bad directory"},
                            {24, 12, 1, 0, "Bad specification"},
                            {45, 10, 0, 0, "Spec:"},
                            {46, 10, 0, 0, "Extensions"},
                            {47, 5, 3, 0, "spec box"},
                            {48, 4, 3, 0, "list box"},
                            {49, 4, 3, 0, "directory box"},
                            {92, 12, 1, 0, "Too long"},
                            {93, 11, 0, 0, "list note"},
                            {94, 11, 0, 0, "spec note"}},
                           {{9, 27}}));  // Tab acts as Escape where keys are translated
    fs_.add_dir("DOCS");
    fs_.add_dir("DOCS/SUB");
    fs_.add_file("DOCS/LETTER.DOC", "x");
    std::strcpy(parameters().catalogue_dir, "DOCS");
    reset_exclusion_list(parameters().exclusion_list);
  }
  std::string entry(int i) {
    return std::string(parameters().exclusion_list + EXCLUSION_ENTRY_SIZE * i,
                       EXCLUSION_ENTRY_SIZE);
  }
};

TEST_F(DialogTest, DirectoryValidation) {
  // 45 characters: the longest path the dialog takes; one more is refused though it exists.
  const std::string deep = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\";
  ASSERT_EQ(deep.size(), 36u);
  fs_.add_dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEE/F");
  fs_.add_dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/F");
  struct Case {
    std::string path;
    bool valid;
  } cases[] = {
      {"", true},
      {"\\", true},
      {"C:", true},
      {"C:\\", true},
      {"C:\\X", false},
      {"DOCS", true},
      {"docs", true},
      {"DOCS\\", false},  // the search for it finds nothing
      {"DOCS\\SUB", true},
      {"DOCS\\LETTER.DOC", false},  // a file, not a directory
      {"MISSING", false},
      {"D*", true},  // the first entry it matches is a directory
      {"DOCS\\*.DOC", false},
      {".", true},
      {"DOCS\\..", true},
      {"DOCS;X", false},
      {"DOCS/SUB", true},  // the host's other separator
      {"DOCS/", false},
      {std::string("DOCS\x01", 5), false},
      {deep + "EEEEEEE\\F", true},    // 45 characters
      {deep + "EEEEEEEE\\F", false},  // 46
      {deep + "EEEEEEEE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_directory(c.path.c_str()), c.valid) << c.path;
}

TEST_F(DialogTest, DirectoryDialogAcceptsRefusesAndKeeps) {
  // A refused path starts the field again from the current directory, which is on the screen.
  std::strcpy(parameters().catalogue_dir, "");
  type(std::string("MISSING\r") + ESC + "DOCS\\SUB\r");
  directory_dialog();
  EXPECT_STREQ(parameters().catalogue_dir, "DOCS\\SUB");
  EXPECT_EQ(row_text(10), "Directory: DOCS\\SUB");
  EXPECT_EQ(row_text(0), "");  // the common screen shows the directory of before
  EXPECT_EQ(cells(4, 3, 13), "directory box");
  EXPECT_EQ(pc::screen_get(9, 68).ch, 0xC1);
  EXPECT_EQ(input_ends(), 0);

  // A path longer than the 45 characters a catalogue directory may have is told as such,
  // also when typing fills the field's 65 and ends it; the field starts again.
  const int reported = error_lines_reported();
  type(std::string(50, 'A') + "\r" + ESC + std::string(70, 'B') + ESC + "\r");
  directory_dialog();
  EXPECT_STREQ(parameters().catalogue_dir, "DOCS\\SUB");
  EXPECT_EQ(last_error_line(), 92);
  EXPECT_EQ(error_lines_reported(), reported + 2);

  // Typing goes on after the current directory; Backspace takes from its end.
  type(std::string(BACKSPACE) + BACKSPACE + BACKSPACE + BACKSPACE + "\r");
  directory_dialog();
  EXPECT_STREQ(parameters().catalogue_dir, "DOCS");

  // Escape, or a key the message file makes Escape, keeps the directory and drops a kept list.
  for (const char* key : {ESC, "\t"}) {
    run_state().list_kept = true;
    type(std::string("X") + key);
    directory_dialog();
    EXPECT_STREQ(parameters().catalogue_dir, "DOCS");
    EXPECT_FALSE(run_state().list_kept);
  }

  // Any other key ends the field: a beep, and the field starts again from the directory.
  type(std::string("\\SUB") + UP + "\r");
  directory_dialog();
  EXPECT_STREQ(parameters().catalogue_dir, "DOCS");
  // A successful change leaves the list-kept mark alone; the empty directory is allowed.
  run_state().list_kept = true;
  type(std::string(BACKSPACE) + BACKSPACE + BACKSPACE + BACKSPACE + "\r");
  directory_dialog();
  EXPECT_STREQ(parameters().catalogue_dir, "");
  EXPECT_TRUE(run_state().list_kept);
}

TEST_F(DialogTest, FileSpecValidation) {
  struct Case {
    const char* spec;
    bool valid;
  } cases[] = {
      {"", true},         {".", true},          {"*.*", true},          {"LETTER", true},
      {"ABCDEFGH", true}, {"ABCDEFGHI", false}, {"ABCDEFGH.DOC", true}, {"A.DOCX", false},
      {"A.B.C", false},   {"A+B.DOC", false},   {"A.D;C", false},       {"MY DOC.T?T", true},
      {"LET.", true},     {".DOC", true},       {"\x01.DOC", false},    {"A\\B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_file_spec(c.spec), c.valid) << c.spec;
}

TEST_F(DialogTest, FileSpecNormalisation) {
  struct Case {
    const char* typed;
    const char* becomes;
  } cases[] = {
      {"", "*.*"},
      {"LETTER", "LETTER.*"},
      {"*.DOC", "*.DOC"},
      {"LET.", "LET.*"},
      {".DOC", "*.*"},
      {".", "*.*"},
      {"ABCDEFGH.ABC", "ABCDEFGH.ABC"},
  };
  for (const Case& c : cases) {
    char spec[FILE_SPEC_SIZE] = {};
    std::strcpy(spec, c.typed);
    normalise_file_spec(spec);
    EXPECT_STREQ(spec, c.becomes) << c.typed;
  }
}

TEST_F(DialogTest, FileSpecDialog) {
  // Typed in lower case, stored folded, then normalised.
  type(std::string(BACKSPACE) + BACKSPACE + BACKSPACE + "let\r");
  file_spec_dialog();
  EXPECT_STREQ(parameters().file_spec, "LET.*");
  // The title inside the header box, where the other dialogs have theirs, and the note that
  // says how long the pattern holds.
  EXPECT_EQ(row_text(2), "");
  EXPECT_EQ(row_text(4), std::string("\xB3  C H A N G E   F I L E   S P E C I F I C A T I O N") +
                             std::string(16, ' ') + "\xB3          \xB3");
  EXPECT_EQ(pc::screen_get(4, 3).attr, 0x1E);
  EXPECT_EQ(cells(5, 3, 8), "spec box");
  EXPECT_EQ(row_text(11), "spec note");

  // Nine base characters are refused (message 24) and stay in the field for correction.
  std::strcpy(parameters().file_spec, "*.*");
  type(std::string(BACKSPACE) + BACKSPACE + BACKSPACE + "ABCDEFGHI\r" + ESC + BACKSPACE + ".DOC\r");
  file_spec_dialog();
  EXPECT_STREQ(parameters().file_spec, "ABCDEFGH.DOC");

  // Refused, then abandoned: the file specification from before the dialog. Escape is not
  // translated here, so Tab only beeps.
  type(std::string("X.Y.Z\r") + ESC + "\t" + ESC);
  file_spec_dialog();
  EXPECT_STREQ(parameters().file_spec, "ABCDEFGH.DOC");
  EXPECT_EQ(input_ends(), 0);
}

TEST_F(DialogTest, ExclusionEditorMoves) {
  struct Case {
    int from, code, to;
  } cases[] = {
      {0, 0, 1},          {39, 0, 0},         {5, KEY_RIGHT, 6},   {5, KEY_CTRL_D, 6},
      {5, KEY_CTRL_F, 6}, {39, KEY_RIGHT, 0}, {0, KEY_LEFT, 39},   {7, KEY_CTRL_A, 6},
      {7, KEY_CTRL_S, 6}, {37, KEY_DOWN, 3},  {35, KEY_CTRL_X, 1}, {38, KEY_DOWN, 4},
      {39, KEY_DOWN, 0},  {12, KEY_DOWN, 17}, {2, KEY_UP, 36},     {1, KEY_CTRL_E, 35},
      {4, KEY_UP, 38},    {0, KEY_UP, 39},    {17, KEY_UP, 12},    {23, KEY_HOME, 0},
      {23, KEY_END, 39},  {23, KEY_TAB, -1},  {23, KEY_F1, -1},    {23, KEY_ENTER, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_exclusion_entry(c.from, c.code), c.to) << c.from << " " << c.code;
}

TEST_F(DialogTest, ExclusionEditorEditsInPlace) {
  // ".EXE" loses two characters and is stored 2E 45 00 00 00; ".COM" becomes ".c", folded.
  // Down moves from entry 1 to entry 6, whose full field drops the typed "z" and moves on;
  // End goes to entry 39, which gets "txt", and Ctrl+Q keeps the list.
  type(std::string(BACKSPACE) + BACKSPACE + RIGHT + BACKSPACE + BACKSPACE + BACKSPACE + "c" + DOWN +
       "z" + END + "txt" + CTRL_Q);
  run_state().list_kept = false;
  exclusion_editor();
  EXPECT_EQ(entry(0), std::string(".E\0\0\0", 5));
  EXPECT_EQ(entry(1), std::string(".C\0\0\0", 5));
  EXPECT_EQ(entry(6), std::string(".###\0", 5));
  EXPECT_EQ(entry(7), std::string(".OVR\0", 5));
  EXPECT_EQ(entry(39), std::string(".TXT\0", 5));
  EXPECT_TRUE(run_state().list_kept);
  // The screen: 8 rows of 5 from row 14, column 26, 9 apart, all in the normal attribute.
  EXPECT_EQ(cells(14, 26, 5), ".E   ");
  EXPECT_EQ(cells(14, 35, 5), ".C   ");
  EXPECT_EQ(cells(15, 35, 4), ".###");
  EXPECT_EQ(cells(16, 26, 4), ".DTY");
  EXPECT_EQ(cells(16, 44, 5), ".    ");
  EXPECT_EQ(cells(21, 62, 4), ".TXT");
  EXPECT_EQ(row_text(10), "Extensions");
  EXPECT_EQ(row_text(11), "list note");
  EXPECT_EQ(cells(4, 3, 8), "list box");
  EXPECT_EQ(pc::screen_get(14, 27).attr, 0x07);
  EXPECT_EQ(pc::screen_get(21, 63).attr, 0x07);
  EXPECT_EQ(input_ends(), 0);
}

TEST_F(DialogTest, ExclusionEditorRefusesAndLeaves) {
  // "+" may not stand in an extension: a beep, the field keeps it until it is rubbed out.
  // Escape leaves with the mark cleared; the edits stay in memory until the next load.
  run_state().list_kept = true;
  type(std::string(RIGHT) + RIGHT + BACKSPACE + BACKSPACE + BACKSPACE + "A+\r" + BACKSPACE + "B\r" +
       ESC);
  exclusion_editor();
  EXPECT_EQ(entry(2), std::string(".AB\0\0", 5));
  EXPECT_FALSE(run_state().list_kept);
  EXPECT_EQ(input_ends(), 0);
}

TEST_F(DialogTest, ExclusionEditorEntryWithoutItsNul) {
  // A list read from a damaged file: five characters and no NUL. The entry is cut to three
  // characters so that it can be edited, and the next ones are untouched.
  std::memcpy(parameters().exclusion_list, ".ABCD", 5);
  type(std::string(BACKSPACE) + "\r" + ESC);
  exclusion_editor();
  EXPECT_EQ(entry(0), std::string(".AB\0\0", 5));
  EXPECT_EQ(entry(1), std::string(".COM\0", 5));
}

}  // namespace
}  // namespace kt9loc
