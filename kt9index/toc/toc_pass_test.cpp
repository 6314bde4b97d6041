/*
 * Checks the table-of-contents pass from its input file to its output file. Fixtures are written
 * in the test notation: doc() makes the bytes of D.$tc, run_toc_pass reads them, and toc() turns
 * D.TOC back into notation. Expected texts also go through doc() and notation(), so that both
 * sides have one spelling. Tests that loop over cases renew the fixture for each.
 */
#include "kt9index/toc/toc_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kt9index/body/body_handlers.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using Fields = std::vector<std::pair<int, uint8_t>>;

// The header of every fixture: the document header and its end.
const std::string kHead = "{#20:A B      0}{v}";
const std::string kLf = "\\n";

std::string hex(int b) {
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%02X", b & 0xFF);
  return buf;
}

// A heading record of code in the notation: the opening and closing commands around the
// payload.
std::string rec(char code, int indent, int flag, int attributes, const std::string& text,
                const std::string& page) {
  // The one-character string makes this a concatenation; a literal plus a char would be pointer
  // arithmetic.
  std::string params = std::string(1, '{') + code + ":  0   0   0    0    0}";
  return params + hex(indent) + hex(flag) + hex(attributes) + text + "\\x00" + page + "\\x00" +
         params;
}

// The ruler command the pass writes: margins a, b before it and c, d after it.
std::string ruler(int a, int b, int c, int d) {
  return "{[:" + hex(a) + hex(b) + "\\(FF*62)" + hex(c) + hex(d) + "\\(FF*62)}";
}

// n must not be negative, as the cast would make it a huge length.
std::string dots(int n) {
  return std::string(static_cast<size_t>(n), '.');
}

void add_title(Fields* f, TitleId id, const std::string& title, uint8_t attributes) {
  // A title longer than 0x21 characters would run into the attribute byte.
  int at = TITLE_FIRST + TITLE_RECORD_SIZE * id;
  for (size_t i = 0; i < title.size(); ++i) f->push_back({at + static_cast<int>(i), title[i]});
  f->push_back({at + 0x21, attributes});
}

class TocPassTest : public kt9test::RunFixture {
 protected:
  // Runs the pass over a temporary file written in the notation, with the settings fields
  // given (toc_width 40 unless they say otherwise) and the document left margin.
  void pass(const std::string& tc, Fields fields = {}, uint8_t left_margin = 0) {
    // Goes in front so that a width among the test's own fields comes later and wins.
    fields.insert(fields.begin(), {SET_TOC_WIDTH, 40});
    std::string style = kt9test::style_library(fields);
    memcpy(current_run->settings, style.data(), SETTINGS_SIZE);
    // The pass asks for D.$TC, so the test file system has to match names regardless of case.
    fs.add_file("D.$tc", doc(tc));
    msg_init(current_run->messages, "kt9index.ovr");
    strcpy(current_run->files.slots[SLOT_TOC].name, "D");
    current_run->pass_state.document_left_margin = left_margin;
    run_toc_pass(*current_run);
  }
  std::string toc() { return notation(file("D.TOC")); }
  void lists_in_their_order();
};

// With no list written the pass drops its output, though plain text was copied to it.
TEST_F(TocPassTest, NoHeadingRecordLeavesNoTocAndRemovesTemporary) {
  pass(kHead + "Text");
  EXPECT_EQ(file("D.TOC"), "<missing>");
  EXPECT_EQ(file("D.$tc"), "<missing>");
  EXPECT_EQ(kt9test::screen_row(11), "25|D");
}

// After the title's line feed come the entry's own, the ruler and the extra line feed of a
// CODE_LEVEL_1 entry.
TEST_F(TocPassTest, ChapterEntryWithTitleRulerBlankLineAndLeader) {
  Fields f;
  add_title(&f, TITLE_CONTENTS, "Contents", 0);
  pass(kHead + "Text" + rec('k', 2, 1, 0, "1.Intro", "1"), f);
  // limit = 40 - 2 - 1 - 2 = 35; 7 columns of text leave 28 dots, and two more.
  EXPECT_EQ(toc(), notation(doc(kHead + "Text" + "Contents" + kLf + kLf + ruler(0, 40, 2, 40) +
                                kLf + "1.Intro" + dots(30) + "1" + kLf + kLf + kLf)));
  EXPECT_EQ(file("D.$tc"), "<missing>");
}

// First pages 0 and 1 add no command. The {W:65 } shows that the new command goes straight after
// the header and that other commands pass through unchanged.
TEST_F(TocPassTest, FirstPageNumberFollowsTheEndOfHeader) {
  struct Case {
    uint8_t first_page;
    std::string after_header;
  } cases[] = {{0, ""}, {1, ""}, {2, "{J:2}"}, {12, "{J:12}"}};
  for (const Case& c : cases) {
    reset();
    Fields f = {{SET_TOC_FIRST_PAGE, c.first_page}};
    add_title(&f, TITLE_CONTENTS, "T", 0);
    pass(kHead + "{W:65 }" + rec('l', 0, 1, 0, "A", "3"), f);
    EXPECT_EQ(toc(), notation(doc(kHead + c.after_header + "{W:65 }" + "T" + kLf + kLf + "A" +
                                  dots(38) + "3" + kLf + kLf + kLf)))
        << int(c.first_page);
  }
}

// Five letters give 16 - 5 + 2 = 13 dots. Sixteen reach the limit exactly and lose nothing,
// nineteen lose the last three; either way two dots remain.
TEST_F(TocPassTest, LeaderAndCutOfTheEntryText) {
  // toc_width 20, indent 0, page "12": limit 16.
  struct Case {
    std::string text, line;
  } cases[] = {
      {"Short", "Short" + dots(13) + "12"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO" + dots(3) + "12"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP" + dots(2) + "12"},
      {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP" + dots(2) + "12"},
      {"", dots(18) + "12"},
      // CR counts nothing, LF starts the count again, backspace takes one back.
      {"AB\\rCD", "AB\\rCD" + dots(14) + "12"},
      {"ABCDEFGHIJ\\nABC", "ABCDEFGHIJ\\nABC" + dots(15) + "12"},
      {"ABC\\x08D", "ABC\\x08D" + dots(15) + "12"},
      // Commands count nothing, but 0x11 starts the count again and 0x10 is one column.
      {"{#05}Bold{#05}", "{#05}Bold{#05}" + dots(14) + "12"},
      {"ABCDEFGH{#11}AB", "ABCDEFGH{#11}AB" + dots(16) + "12"},
      {"A{#10}B", "A{#10}B" + dots(15) + "12"},
      {"ABCDEFGHIJKLMNO{#10}XYZ", "ABCDEFGHIJKLMNO{#10}" + dots(2) + "12"},
  };
  for (const Case& c : cases) {
    reset();
    pass(kHead + rec('l', 0, 1, 0, c.text, "12"), {{SET_TOC_WIDTH, 20}});
    EXPECT_EQ(toc(), notation(doc(kHead + kLf + kLf + c.line + kLf + kLf + kLf))) << c.text;
  }
}

// The count ends up equal to the limit, so limit - count + 2 is 2 for both. Indent 2 equals the
// left margin given and needs no ruler.
TEST_F(TocPassTest, LimitOfZeroOrLessCutsTheTextToNothing) {
  // toc_width 6, indent 2, page "12": limit 0; indent 4: limit -2.
  for (int indent : {2, 4}) {
    reset();
    pass(kHead + rec('l', indent, 1, 0, "Text", "12"), {{SET_TOC_WIDTH, 6}}, 2);
    std::string rule = indent == 2 ? "" : ruler(2, 6, indent, 6);
    EXPECT_EQ(toc(), notation(doc(kHead + kLf + kLf + rule + "..12" + kLf + kLf + kLf))) << indent;
  }
}

// The first indent equals the left margin of 2, so no ruler precedes it. The line without a page
// moves the right margin to 40 - 5 = 35, and the next one has to move it back.
TEST_F(TocPassTest, RulersAreSharedUntilIndentOrPageFlagChange) {
  pass(kHead + rec('k', 2, 1, 0, "1 A", "1") + rec('l', 4, 1, 0, "1.1 B", "2") +
           rec('l', 4, 1, 0, "1.2 C", "3") + rec('p', 4, 0, 0, "Note", "") +
           rec('l', 4, 1, 0, "1.3 D", "4"),
       {}, 2);
  std::string expected = kHead + kLf;
  expected += kLf + kLf + "1 A" + dots(35 - 3 + 2) + "1";
  expected += kLf + ruler(2, 40, 4, 40) + "1.1 B" + dots(33 - 5 + 2) + "2";
  expected += kLf + "1.2 C" + dots(30) + "3";
  expected += kLf + ruler(4, 40, 4, 35) + "Note";
  expected += kLf + ruler(4, 35, 4, 40) + "1.3 D" + dots(30) + "4";
  expected += kLf + kLf + kLf;
  EXPECT_EQ(toc(), notation(doc(expected)));
}

TEST_F(TocPassTest, ListsInTheirOrderEachUnderItsTitle) {
  // Held in memory, and read again from the temporary for each list past a budget of none.
  for (size_t budget : {TOC_RECORD_BUDGET, size_t{0}}) {
    SCOPED_TRACE(budget);
    // Set before the pass, whose toc_reset leaves record_budget alone. With 0 the first record
    // already switches to reading again.
    current_run->toc.record_budget = budget;
    lists_in_their_order();
    // The last SetUp leaves a live fixture for the TearDown that the framework runs.
    TearDown();
    SetUp();
  }
}

// The records come in the order r, o, q, k, q and leave as k, o, q, r, with Q1 still before Q2.
// When read again, the scan from Q1 to Q2 also meets the k record and must skip it.
void TocPassTest::lists_in_their_order() {
  Fields f;
  add_title(&f, TITLE_CONTENTS, "Contents", 0);
  add_title(&f, TITLE_APPENDIX, "Appendices", 0);
  add_title(&f, TITLE_Q, "", 0);  // an empty title still has its line
  add_title(&f, TITLE_R, "Tables", 0);
  pass(kHead + rec('r', 0, 1, 0, "R1", "5") + rec('o', 0, 1, 0, "A", "6") +
           rec('q', 0, 1, 0, "Q1", "7") + rec('k', 0, 1, 0, "1", "8") +
           rec('q', 0, 1, 0, "Q2", "9"),
       f);
  auto line = [](const std::string& text, const std::string& page) {
    return kLf + text + dots(40 - 0 - 1 - 2 - static_cast<int>(text.size()) + 2) + page;
  };
  std::string end = kLf + kLf + kLf;
  std::string expected = kHead + "Contents" + kLf + kLf + line("1", "8") + end;
  expected += "Appendices" + kLf + line("A", "6") + end;
  expected += kLf + line("Q1", "7") + line("Q2", "9") + end;
  expected += "Tables" + kLf + line("R1", "5") + end;
  EXPECT_EQ(toc(), notation(doc(expected)));
}

// One byte serves title and entry. The entry ignores the line break of 1 and the spacing of 4. Its
// emphasis closes before the dots and its frame after the page; in the title the frame closes
// first.
TEST_F(TocPassTest, TitleAndEntryAttributes) {
  struct Case {
    uint8_t attributes;
    std::string title, entry;
  } cases[] = {
      {0, "Ti", "1 A" + dots(36) + "1"},
      {1, "{#13}{#06}Ti{#06}", "{#06}1 A{#06}" + dots(36) + "1"},
      {2, "{#05}Ti{#05}", "{#05}1 A" + dots(36) + "1{#05}"},
      {4, "{#06} T i{#06}", "{#06}1 A{#06}" + dots(36) + "1"},
      {7, "{#13}{#05}{#06} T i{#05}{#06}", "{#05}{#06}1 A{#06}" + dots(36) + "1{#05}"},
  };
  for (const Case& c : cases) {
    reset();
    Fields f;
    add_title(&f, TITLE_CONTENTS, "Ti", c.attributes);
    pass(kHead + rec('k', 0, 1, c.attributes, "1 A", "1"), f);
    EXPECT_EQ(toc(), notation(doc(kHead + c.title + kLf + kLf + kLf + c.entry + kLf + kLf + kLf)))
        << int(c.attributes);
  }
}

// Does not call pass(), which would create D.$tc. The pass returns before it opens its output, so
// the old D.TOC stays.
TEST_F(TocPassTest, MissingTemporaryEndsThePassAndLeavesFilesAlone) {
  std::string style = kt9test::style_library({{SET_TOC_WIDTH, 40}});
  memcpy(current_run->settings, style.data(), SETTINGS_SIZE);
  fs.add_file("D.TOC", "old");
  msg_init(current_run->messages, "kt9index.ovr");
  strcpy(current_run->files.slots[SLOT_TOC].name, "D");
  run_toc_pass(*current_run);
  EXPECT_EQ(file("D.TOC"), "old");
  EXPECT_EQ(kt9test::screen_row(12), "2|D.$TC");
}

}  // namespace
