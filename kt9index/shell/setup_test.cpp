#include "kt9index/shell/setup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kt9index/document/settings_block.h"
#include "kt9index/shell/test_support.h"

namespace {

using kt9test::doc;
using kt9test::screen_row;
using kt9test::style_library;

const std::string kDocument = doc("{#20:T A      0}Hello\n");

class Setup : public kt9test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    fs.add_file("REPORT.DOC", kDocument);
    fs.add_file("STANDARD.STY", style_library());
  }
  // Files of the disk other than the message file.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (const std::string& f : fs.files()) {
      if (f != "kt9index.ovr") out.push_back(f);
    }
    return out;
  }
};

TEST_F(Setup, ValidArgumentsGoThroughWithoutAPrompt) {
  EXPECT_EQ(run({"REPORT.DOC", "STANDARD.STY"}), 0);
  EXPECT_EQ(screen_row(11), "5|REPORT.DOC");
  EXPECT_EQ(screen_row(12), "9|STANDARD.STY");
  EXPECT_EQ(screen_row(13), "10|REPORT");
  EXPECT_TRUE(snapshot().empty());
  // Without headings the table-of-contents pass leaves no TOC and removes its temporary.
  EXPECT_EQ(files(), (std::vector<std::string>{"REPORT.BOD", "REPORT.DOC", "STANDARD.STY"}));
}

// A message the run needs that the message file lacks ends the run with status 255 where it
// is asked for: the screen stays as it was, no later pass runs, the run's own files go and
// an output finished before stays.
TEST_F(Setup, MessageMissingInTheRunEndsItWithStatus255) {
  std::map<int, std::string> wording = kt9test::test_wording();
  wording.erase(25);  // the TOC pass's progress line
  fs.add_file("kt9index.ovr", kt9test::message_file(wording));
  EXPECT_EQ(run({"REPORT.DOC", "STANDARD.STY"}), 255);
  EXPECT_EQ(screen_row(13), "10|REPORT");
  EXPECT_EQ(screen_row(14), "");
  EXPECT_EQ(files(), (std::vector<std::string>{"REPORT.BOD", "REPORT.DOC", "STANDARD.STY"}));

  // Missing at the start, in the usage line: nothing drawn after the cleared screen.
  wording = kt9test::test_wording();
  wording.erase(1);
  fs.add_file("kt9index.ovr", kt9test::message_file(wording));
  EXPECT_EQ(run({"REPORT.DOC"}), 255);
  EXPECT_EQ(screen_row(16), "");
  EXPECT_EQ(files(), (std::vector<std::string>{"REPORT.BOD", "REPORT.DOC", "STANDARD.STY"}));
}

TEST_F(Setup, TooFewArgumentsShowTheUsageOnStandardError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"REPORT.DOC"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1|\n");
    EXPECT_EQ(screen_row(16), "");
    EXPECT_EQ(files(), (std::vector<std::string>{"REPORT.DOC", "STANDARD.STY"}));
  }
}

TEST_F(Setup, RefusesADocumentThatTheRunWouldWrite) {
  fs.add_file("NOTES.$TC", kDocument);
  fs.add_file("report.toc", kDocument);
  fs.add_file("R.BAK", kDocument);
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"report.toc", "105|.TOC"},
               {"NOTES.$TC", "105|.$TC"},
               {"R.BAK", "105|.BAK"},
               {"MISSING.IDX", "105|.IDX"}};
  for (const Case& c : cases) {
    std::vector<std::string> before = files();
    EXPECT_EQ(run({c.name, "STANDARD.STY"}), 1) << c.name;  // nothing written
    EXPECT_EQ(screen_row(11), c.shown) << c.name;
    EXPECT_EQ(screen_row(12), "21|");
    EXPECT_EQ(files(), before) << c.name;
  }
  EXPECT_EQ(file("NOTES.$TC"), kDocument);
}

TEST_F(Setup, AsksAgainForADocumentThatCannotBeUsed) {
  fs.add_file("TEXT.DOC", "plain text");
  fs.add_file("dir/X.DOC", "");
  fs.add_dir("FOLDER.DOC");
  std::string too_long(300, 'L');  // longer than any path the host takes
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::string row11;
    std::string row12;
  } cases[] = {
      {{"MISSING.DOC", "STANDARD.STY"}, "", "3|MISSING.DOC", "2|MISSING.DOC"},
      {{"TEXT.DOC", "STANDARD.STY"}, "", "3|TEXT.DOC", "4|TEXT.DOC"},
      {{"FOLDER.DOC", "STANDARD.STY"}, "", "3|FOLDER.DOC", "2|FOLDER.DOC"},
      {{"dir/X.DOC", "STANDARD.STY"}, "", "3|dir/X.DOC", "4|dir/X.DOC"},
      {{too_long, "STANDARD.STY"}, "", "3|", "2|" + too_long.substr(0, 77)},
      // A typed name is checked for the run's own files too.
      {{"MISSING.DOC", "STANDARD.STY"},
       "\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~"
       "\x1b[3~\x1b[3~\x1b[3~\x1b[3~X.BOD\r",
       "3|X.BOD",
       "105|.BOD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args, c.keys), 1);  // left at the prompt: nothing written
    ASSERT_FALSE(snapshot().empty()) << c.row11;
    EXPECT_EQ(snapshot()[11], c.row11);
    EXPECT_EQ(snapshot()[12], c.row12);
    // Escape at the prompt clears the row below and ends the run with nothing written.
    EXPECT_EQ(screen_row(12), "");
    EXPECT_EQ(file("X.BOD"), "<missing>");
    EXPECT_EQ(file("MISSING.$tc"), "<missing>");
  }
  // A typed name that can be used is taken.
  EXPECT_EQ(run({"TEXT.DOC", "STANDARD.STY"},
                "\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~REPORT.DOC\r"),
            0);
  EXPECT_TRUE(snapshot().empty());
  EXPECT_EQ(screen_row(11), "5|REPORT.DOC");
  EXPECT_NE(file("REPORT.BOD"), "<missing>");
}

TEST_F(Setup, AsksAgainForAStyleLibraryThatCannotBeUsed) {
  std::string no_zero = style_library();
  no_zero[12] = ' ';
  fs.add_file("SHORT.STY", style_library().substr(0, 4095));
  fs.add_file("NOZERO.STY", no_zero);
  fs.add_file("REPORT.BOD", "old body");
  struct Case {
    const char* style;
    std::string keys;
    const char* row13;
  } cases[] = {
      {"SHORT.STY", "", "8|SHORT.STY"},
      {"NOZERO.STY", "", "8|NOZERO.STY"},
      {"NOPE.STY", "", "2|NOPE.STY"},
      {"NOPE.STY", "\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~\x1b[3~X.STY\r", "7|X.STY"},
      {"REPORT.BOD", "", "106|REPORT.BOD"},  // the run would replace it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run({"REPORT.DOC", c.style}, c.keys), 1);
    ASSERT_FALSE(snapshot().empty()) << c.style;
    EXPECT_EQ(snapshot()[11], "5|REPORT.DOC");
    EXPECT_EQ(snapshot()[12], "6|STANDARD.STY") << c.style;
    EXPECT_EQ(snapshot()[13], c.row13);
    EXPECT_EQ(fs.open_handles(), 1);  // the message file alone
    EXPECT_EQ(file("REPORT.$tc"), "<missing>");
  }
  EXPECT_EQ(file("REPORT.BOD"), "old body");
  // 4096 bytes with the tag are a style library; the default name is offered at the prompt.
  EXPECT_EQ(run({"REPORT.DOC", "SHORT.STY"}, "\r"), 0);
  EXPECT_EQ(screen_row(12), "9|STANDARD.STY");
}

TEST_F(Setup, DerivesTheBaseAndTheWorkPaths) {
  struct Case {
    const char* document;
    const char* base;
    const char* behind;
  } cases[] = {
      {"REPORT.DOC", "REPORT", "OUTPUT.$$I"},
      {"REPORT", "REPORT", "OUTPUT.$$I"},
      {"REPORT.DOCX", "REPORT.DOCX", "OUTPUT.$$I"},
      {"C:\\DIR.OLD\\REPORT", "C:\\DIR.OLD\\REPORT", "C:\\DIR.OLD\\OUTPUT.$$I"},
      {"C:\\DOCS\\REPORT.DOC", "C:\\DOCS\\REPORT", "C:\\DOCS\\OUTPUT.$$I"},
      {"docs/a.b/R.X", "docs/a.b/R", "docs/a.b/OUTPUT.$$I"},
      {"A.", "A", "OUTPUT.$$I"},
      // A period in a folder's name is no extension.
      {"sub.d/A", "sub.d/A", "sub.d/OUTPUT.$$I"},
      {"../D", "../D", "../OUTPUT.$$I"},
      {"..\\D", "..\\D", "..\\OUTPUT.$$I"},
      {"./D.TXT", "./D", "./OUTPUT.$$I"},
      {"a.b\\c.d/E", "a.b\\c.d/E", "a.b\\c.d/OUTPUT.$$I"},
  };
  for (const Case& c : cases) {
    char base[80], behind[WORK_PATH_SIZE];
    ASSERT_TRUE(derive_base(c.document, base, sizeof base));
    EXPECT_STREQ(base, c.base);
    ASSERT_TRUE(work_path(base, "OUTPUT.$$I", behind, sizeof behind));
    EXPECT_STREQ(behind, c.behind);
  }
  char small[WORK_PATH_SIZE];
  std::string deep = std::string(262, 'd') + "/R";
  EXPECT_FALSE(work_path(deep.c_str(), "OUTPUT.$$I", small, sizeof small));
  EXPECT_TRUE(run_writes("docs\\R", "DOCS/r.bod"));
  EXPECT_FALSE(run_writes("docs\\R", "R.BOD"));
  // However the path is spelt.
  EXPECT_TRUE(run_writes("docs\\R", "./docs//x/../r.$BD"));
  EXPECT_TRUE(run_writes("../R", "..\\R.IDX"));
  EXPECT_FALSE(run_writes("../R", "R.IDX"));
}

// A document in a folder with a period in its name has its outputs beside it, never in the
// current folder under the folder's name.
TEST_F(Setup, TheOutputsOfADocumentInAFolderWithAPeriodStayInItsFolder) {
  fs.add_file("sub.d/A", kDocument);
  EXPECT_EQ(run({"sub.d/A", "STANDARD.STY"}), 0);
  EXPECT_EQ(files(),
            (std::vector<std::string>{"REPORT.DOC", "STANDARD.STY", "sub.d/A", "sub.d/A.BOD"}));
}

TEST_F(Setup, TheIndexStoreMakesItsWorkFilesBesideTheDocument) {
  fs.add_file("docs/REPORT.DOC", kDocument);
  fs.add_file("INDEX.STY", style_library({{SET_INDEX_ENABLED, 1}}));
  // The index pass removes the work files; where they are made shows when one cannot be.
  fs.fail_creates_of("OUTPUT.$$a");
  EXPECT_EQ(run({"docs/REPORT.DOC", "INDEX.STY"}), 0);
  EXPECT_TRUE(fs.exists("docs/REPORT.IDX"));
  EXPECT_FALSE(fs.exists("docs/OUTPUT.$$a"));
  EXPECT_FALSE(fs.exists("docs/GOBACK.$$a"));
  fs.clear_faults();
  fs.fail_creates_of("docs/OUTPUT.$$a");
  EXPECT_EQ(run({"docs/REPORT.DOC", "INDEX.STY"}), 1);  // the status the program ends with
  fs.clear_faults();

  EXPECT_EQ(run({"REPORT.DOC", "STANDARD.STY"}), 0);  // index_enabled 0: no store
  EXPECT_FALSE(fs.exists("OUTPUT.$$a"));
}

TEST_F(Setup, AnIndexStoreThatCannotBeMadeIsFatal) {
  fs.add_file("INDEX.STY", style_library({{SET_INDEX_ENABLED, 1}}));
  // A long folder is no reason: no buffer of the old system limits a path on the host.
  for (int length : {54, 80, 200, 245}) {
    std::string dir = std::string(static_cast<size_t>(length), 'd');
    fs.add_file(dir + "/R.DOC", kDocument);
    EXPECT_EQ(run({dir + "/R.DOC", "INDEX.STY"}), 0) << length;
    EXPECT_TRUE(fs.exists(dir + "/R.IDX")) << length;
    EXPECT_TRUE(fs.exists(dir + "/R.BOD")) << length;
  }
  // Every letter of the work files taken.
  fs.add_file("R.DOC", kDocument);
  for (char letter = 'a'; letter <= 'p'; ++letter)
    fs.add_file(std::string("OUTPUT.$$") + letter, "");
  EXPECT_EQ(run({"R.DOC", "INDEX.STY"}), 1);  // the status the program ends with
  EXPECT_FALSE(fs.exists("R.BOD"));
}

TEST_F(Setup, ATemporaryFileThatCannotBeCreatedEndsTheRunAndRemovesTheOther) {
  fs.fail_creates_of("REPORT.$bd");
  EXPECT_EQ(run({"REPORT.DOC", "STANDARD.STY"}), 1);
  EXPECT_EQ(screen_row(13), "2|REPORT.$bd");
  EXPECT_EQ(file("REPORT.$tc"), "<missing>");
  EXPECT_EQ(file("REPORT.BOD"), "<missing>");
}

}  // namespace
