#include "kt9index/body/body_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/shell/test_support.h"
#include "kt9index/toc/heading_handlers.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using kt9test::screen_row;
using Fields = std::vector<std::pair<int, uint8_t>>;

const std::string kHead = "{#20:A B      0}{v}";
const std::string kK = "{k:  1   0   0    0    0}";

class BodyHandlerTest : public kt9test::RunFixture {
 protected:
  // Runs kt9index on D.DOC (in the notation) and S.STY; the body document in the notation.
  std::string body(const std::string& document, const Fields& fields = {}) {
    fs.add_file("D.DOC", doc(document));
    fs.add_file("S.STY", kt9test::style_library(fields));
    EXPECT_EQ(run({"D.DOC", "S.STY"}), 0);
    EXPECT_EQ(file("D.$bd"), "<missing>");
    return notation(file("D.BOD"));
  }
  // Rows 2 to 9, the warning area, as far as it is written.
  std::vector<std::string> warnings() {
    std::vector<std::string> rows;
    for (int row = 2; row <= 9 && !screen_row(row).empty(); ++row) rows.push_back(screen_row(row));
    return rows;
  }
};

TEST_F(BodyHandlerTest, LabelsAndReferences) {
  struct Case {
    std::string name, document, body;
  } cases[] = {
      {"backward reference, resolved on the spot", "{G:x}{#0B:here }{#0C:here }.", "{G:x} 2 ."},
      {"forward reference, resolved in the second reading", "{#0C:here }.{G:x}{#0B:here }",
       " 2 .{G:x}"},
      {"two labels of one text: the first counts", "{#0B:x }{G:x}{#0B:x }{#0C:x }{#0C:x }",
       "{G:x} 1  1 "},
      {"texts of equal weights are one label", "{#0B:F }{G:x}{#0C:[ }", "{G:x} 1 "},
      {"case matters", "{#0B:x }{#0C:X }", " 0 "},
      {"J sets the page, G adds one", "{J:5}{G:x}{#0B:a }{#0C:a }", "{J:5}{G:x} 6 "},
      {"references in document order", "{#0C:b }{#0C:a }{G:x}{#0B:a }{G:x}{#0B:b }",
       " 3  2 {G:x}{G:x}"},
      {"t and labels leave nothing", "A{t:3}{#0B:a }B", "AB"},
      // Page numbers are unsigned 16-bit values: 32768 and more are never negative.
      {"a page of 32768 and more", "{J:39999}{G:x}{#0B:a }{#0C:a }", "{J:39999}{G:x} 40000 "},
      {"the largest page", "{J:65535}{#0C:b }{#0B:b }", "{J:65535} 65535 "},
      {"a page past 65535 wraps to 0", "{J:65535}{G:x}{#0B:c }{#0C:c }", "{J:65535}{G:x} 0 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body(kHead + c.document), notation(doc(kHead + c.body))) << c.name;
  }
}

TEST_F(BodyHandlerTest, UndefinedLabelWarnsAndLeavesZero) {
  EXPECT_EQ(body(kHead + "See{#0C:nowhere }."), notation(doc(kHead + "See 0 .")));
  EXPECT_EQ(warnings(), std::vector<std::string>{"22|      11|nowhere"});
}

TEST_F(BodyHandlerTest, ChapterPagingReferenceCarriesTheChapter) {
  // Level 1 in upper-case roman: the reference made in chapter 3 to a label on page 12.
  Fields f = {{SET_CHAPTER_PAGING, 1}, {LEVEL_FIRST + 0x21, 2}};
  std::string document =
      kHead + kK + "A" + kK + kK + "B" + kK + kK + "C" + kK + "{J:12}{#0B:x }{#0C:x }";
  std::string expected = kHead + "{M:I- PREFIX }{J:1}IA\\n" + "{M:II- PREFIX }{J:1}IIB\\n" +
                         "{M:III- PREFIX }{J:1}IIIC\\n" + "{J:12} III-12 ";
  EXPECT_EQ(body(document, f), notation(doc(expected)));
}

TEST_F(BodyHandlerTest, ReferencesInsideThePageVariable) {
  // Chapter paging with level 1 in decimal, no heading yet: a label on page 2 is " 0-2 ". A
  // reference open while the body stream holds part of the page variable stands where the
  // held bytes are written out, or at the start of the replacement they become.
  Fields f = {{SET_CHAPTER_PAGING, 1}, {LEVEL_FIRST + 0x21, 1}};
  const std::string kLabel = "{J:2}{#0B:L }";
  struct Case {
    std::string name, document, body;
  } cases[] = {
      {"completed: the replacement stays whole", "X &%PA{#0C:L }GE& Y", "X  0-2 &PREFIX&&%PAGE& Y"},
      {"two inside it, an earlier one stays", "{#0C:L }ab&{#0C:L }%P{#0C:L }AGE&",
       " 0-2 ab 0-2  0-2 &PREFIX&&%PAGE&"},
      {"one just before the variable", "X{#0C:L }&%PAGE&", "X 0-2 &PREFIX&&%PAGE&"},
      {"held bytes written unchanged", "&%{#0C:L }X", "&% 0-2 X"},
      {"held bytes broken by the next command", "Y&%PA{#0C:L }", "Y&%PA 0-2 "},
      // The second reading completes a variable the first one broke: the next reference keeps
      // its place.
      {"completed in the second reading", "&%PAG{#0C:L }&%PAGE&{#0C:L }x",
       "&%PAG 0-2 &PREFIX&&%PAGE& 0-2 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(body(kHead + c.document + kLabel, f), notation(doc(kHead + c.body + "{J:2}")))
        << c.name;
  }
}

TEST_F(BodyHandlerTest, Includes) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string document, body;
  } cases[] = {
      {"with a header: read after its end",
       {{"A.DOC", "{#20:X Y      0}Skipped{v}Included"}},
       "1{Q:A.DOC }2",
       "1Included2"},
      {"without a header: read from its first byte",
       {{"A.DOC", "Whole"}},
       "1{Q:A.DOC }2",
       "1Whole2"},
      {"a header never ended: nothing", {{"A.DOC", "{#20:X Y      0}Lost"}}, "1{Q:A.DOC }2", "12"},
      {"its end-of-text command ends it", {{"A.DOC", "In{#01}Out"}}, "1{Q:A.DOC }2", "1In2"},
      {"a document that includes itself is skipped",
       {{"A.DOC", "a{Q:A.DOC }b"}},
       "1{Q:A.DOC }2",
       "1ab2"},
      {"a cycle ends where it meets the chain",
       {{"A.DOC", "a{Q:B.DOC }a"}, {"B.DOC", "b{Q:A.DOC }{Q:D.DOC }b"}},
       "1{Q:A.DOC }2",
       "1abba2"},
      {"nested includes return in order",
       {{"A.DOC", "a{Q:B.DOC }a"}, {"B.DOC", "b{#0B:in }b"}},
       "1{Q:A.DOC }{#0C:in }2",
       "1abba 1 2"},
      // An included document that ends inside a command: the bytes after the include
      // complete it, each byte once.
      {"a command completed by the includer",
       {{"A.DOC", "In\\x7FJ1"}},
       "{Q:A.DOC }2J\\x7F{#0B:a }{#0C:a }",
       "In{J:12} 12 "},
  };
  for (const Case& c : cases) {
    reset();
    for (const auto& [name, text] : c.files) fs.add_file(name, doc(text));
    EXPECT_EQ(body(kHead + c.document), notation(doc(kHead + c.body))) << c.name;
  }
}

TEST_F(BodyHandlerTest, IncludeThatCannotBeOpened) {
  // The outputs are written without it, the message stays in the warning area (the next
  // pass's line does not overwrite it), and the run ends with the status of a lost include.
  fs.add_file("D.DOC", doc(kHead + "1{Q:NONE.DOC }2"));
  fs.add_file("S.STY", kt9test::style_library({}));
  EXPECT_EQ(run({"D.DOC", "S.STY"}), 5);
  EXPECT_EQ(notation(file("D.BOD")), notation(doc(kHead + "12")));
  EXPECT_EQ(file("D.$bd"), "<missing>");
  EXPECT_EQ(warnings(), (std::vector<std::string>{"22|      16|NONE.DOC"}));
  EXPECT_EQ(screen_row(14), "25|D");
  EXPECT_EQ(screen_row(15), "");
}

// An include that names one of the run's own files, in any spelling, is a document that cannot
// be opened: read while the run writes it, the body temporary grew without end.
TEST_F(BodyHandlerTest, IncludesOfTheRunsOwnFilesAreRefused) {
  for (const char* path : {"D.$bd", "d.$BD", "./D.$bd", "x/../D.$bd", ".\\D.$tc", "D.BOD", "D.$bo",
                           "D.$to", "D.TOC", "D.IDX", "D.BAK", "OUTPUT.$$a", "goback.$$p"}) {
    SCOPED_TRACE(path);
    reset();
    // Every one of them is there to be read, the previous outputs as much as the work files.
    fs.add_file(path, doc("Own"));
    std::string written = path;  // in the notation a backslash is written twice
    for (size_t at = written.find('\\'); at != std::string::npos; at = written.find('\\', at + 2))
      written.insert(at, 1, '\\');
    fs.add_file("D.DOC", doc(kHead + "1{Q:" + written + " }2"));
    fs.add_file("S.STY", kt9test::style_library({}));
    EXPECT_EQ(run({"D.DOC", "S.STY"}), 5);  // the status of a lost include
    EXPECT_EQ(notation(file("D.BOD")), notation(doc(kHead + "12")));
    EXPECT_EQ(file("D.$bd"), "<missing>");
    EXPECT_EQ(warnings(), (std::vector<std::string>{"22|      16|" + std::string(path)}));
  }
  // A file that only looks like one of them is read.
  for (const char* path : {"D.$bdx", "E.$bd", "sub/D.BOD", "OUTPUT.$$q"}) {
    SCOPED_TRACE(path);
    reset();
    fs.add_file(path, doc("Own"));
    EXPECT_EQ(body(kHead + "1{Q:" + std::string(path) + " }2"), notation(doc(kHead + "1Own2")));
  }
}

TEST_F(BodyHandlerTest, DeepIncludeChain) {
  constexpr int DEPTH = 300;
  for (int i = 0; i < DEPTH; ++i) {
    std::string next = i + 1 < DEPTH ? "{Q:F" + std::to_string(i + 1) + ".DOC }" : "";
    fs.add_file("F" + std::to_string(i) + ".DOC", doc("<" + next + ">"));
  }
  std::string expected = kHead + "1" + std::string(DEPTH, '<') + std::string(DEPTH, '>') + "2";
  EXPECT_EQ(body(kHead + "1{Q:F0.DOC }2"), notation(doc(expected)));
}

TEST_F(BodyHandlerTest, HeaderRulerAndAccentReachTheTocStream) {
  auto ruler = [](int a, int b, int c, int d) {
    char buf[64];
    snprintf(buf, sizeof buf, "{[:\\x%02X\\x%02X\\(FF*62)\\x%02X\\x%02X\\(FF*62)}", a, b, c, d);
    return std::string(buf);
  };
  Fields f = {{SET_TOC_WIDTH, 0x30}, {SET_TOC_W_VALUE, 7}, {SET_INDEX_WIDTH, 0x40}};
  std::string document = "{#20:A B      0}" + ruler(1, 0x50, 3, 0x50) + "{`:1 25 30}{v}" +
                         ruler(3, 0x50, 9, 0x50) + "{`:2 47 11}" + kK + "H" + kK;
  EXPECT_EQ(body(document, f),
            notation(doc("{#20:A B      0}" + ruler(1, 0x50, 3, 0x50) + "{`:1 25 30}{v}" +
                         ruler(3, 0x50, 9, 0x50) + "{`:2 47 11}H\\n")));
  // The accent value is the second digit of the second field.
  EXPECT_EQ(current_run->pass_state.accent_value, 7);
  EXPECT_EQ(current_run->pass_state.document_left_margin, 3);
  // The TOC carries the header with the ruler of its own width, the W command, and the
  // accent command, which reaches every stream; the ruler after the header does not.
  std::string toc = notation(file("D.TOC"));
  std::string head =
      "{#20:A B      0}" + ruler(3, 0x30, 3, 0x30) + "{`:1 25 30}{v}{W:7 }" + "{`:2 47 11}";
  EXPECT_EQ(toc.substr(0, notation(doc(head)).size()), notation(doc(head)));
}

TEST_F(BodyHandlerTest, ChapterRestart) {
  struct Case {
    std::string document, body;
  } cases[] = {
      {"{t:5}" + kK + "A" + kK + kK + "B" + kK, "5A\\n6B\\n"},
      // Only four characters count.
      {"{t:123456}" + kK + "A" + kK, "1234A\\n"},
      {"{t: -3}" + kK + "A" + kK, "-3A\\n"},
      {"{t:9999}" + kK + "A" + kK, "9999A\\n"},
  };
  for (const Case& c : cases) {
    reset();
    EXPECT_EQ(body(kHead + c.document, {{LEVEL_FIRST + 0x21, 1}}), notation(doc(kHead + c.body)))
        << c.document;
  }
}

TEST_F(BodyHandlerTest, ThousandsOfLabelsKeepTheirFirstDefinitions) {
  // Label Ni stands on page i + 1; references before and after the definitions, a second
  // definition of N5 on a later page, and a label text too long for a short reference buffer.
  constexpr int LABELS = 3000;
  const std::string long_text(300, 'Q');
  std::string document = kHead + "{#0C:N2999 }{#0C:N0 }{#0C:" + long_text + " }";
  std::string want = kHead + " 3000  1  3001 ";
  for (int i = 0; i < LABELS; ++i) {
    document += "{#0B:N" + std::to_string(i) + " }{G:x}";
    want += "{G:x}";
  }
  document += "{#0B:N5 }{#0B:" + long_text + " }";
  for (int i : {5, 1023, 1024, 2047, 2999, 0}) {
    document += "{#0C:N" + std::to_string(i) + " }";
    want += " " + std::to_string(i + 1) + " ";
  }
  document += "{#0C:" + long_text + " }";
  want += " 3001 ";
  EXPECT_EQ(body(document), notation(doc(want)));
}

}  // namespace
