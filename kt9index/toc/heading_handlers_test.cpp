#include "kt9index/toc/heading_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kt9index/body/body_handlers.h"
#include "kt9index/body/body_pass.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using Fields = std::vector<std::pair<int, uint8_t>>;

const std::string kHead = "{#20:A B      0}{v}";
// What the TOC temporary holds after the header: the W command of toc_w_value 0.
const std::string kTocHead = kHead + "{W:0 }";
const std::string kLf = "\\n";

std::string hex(int b) {
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%02X", b & 0xFF);
  return buf;
}

std::string open(char code) {
  return std::string("{") + code + ":  1   0   0    0    0}";
}
// A heading command of code around text.
std::string heading(char code, const std::string& text) {
  return open(code) + text + open(code);
}
// The heading record write_heading leaves in the TOC temporary.
std::string record(char code, int indent, int attributes, const std::string& text,
                   const std::string& page) {
  return open(code) + hex(indent) + "\\x01" + hex(attributes) + text + "\\x00" + page + "\\x00" +
         open(code);
}

struct Level {
  LevelId id;
  std::string name;
  uint8_t style;
  std::string suffix;
  uint8_t index_flag, toc_attributes, body_attributes;
};

void add_level(Fields* f, const Level& l) {
  int at = LEVEL_FIRST + LEVEL_RECORD_SIZE * l.id;
  for (size_t i = 0; i < l.name.size(); ++i) f->push_back({at + static_cast<int>(i), l.name[i]});
  f->push_back({at + 0x21, l.style});
  for (size_t i = 0; i < l.suffix.size(); ++i) {
    f->push_back({at + 0x22 + static_cast<int>(i), l.suffix[i]});
  }
  f->push_back({at + 0x25, l.index_flag});
  f->push_back({at + 0x26, l.toc_attributes});
  f->push_back({at + 0x27, l.body_attributes});
}

// The levels of most cases: "Chapter 1.", "Section 1", "A)", "Appendix A.", "Figure 1:",
// "Table I".
Fields standard_levels(const std::vector<Level>& changed = {}) {
  std::vector<Level> levels = {
      {LEVEL_1, "Chapter ", 1, ".", 0, 0, 0},
      {LEVEL_2, "Section ", 1, "", 0, 0, 0},
      {LEVEL_3, "", 4, ")", 0, 0, 0},
      {LEVEL_4, "", 3, "", 0, 0, 0},
      {LEVEL_APPENDIX, "Appendix ", 4, ".", 0, 0, 0},
      {LEVEL_Q, "Figure ", 1, ":", 0, 0, 0},
      {LEVEL_R, "Table ", 2, "", 0, 0, 0},
  };
  for (const Level& c : changed) levels[c.id] = c;
  Fields f = {{SET_TOC_FULL_NUMBERS, 1}};
  for (const Level& l : levels) add_level(&f, l);
  return f;
}

// Keeps the record the index collection would file for a heading's entry in the list of
// records at context.
bool capture_entry(void* context, const uint8_t* text, int length, const char* page_string) {
  uint8_t record[ENTRY_RECORD_SIZE];
  bool cut = false;
  int n = build_entry_record(text, length, nullptr, 0, page_string, PAGE_FLAG_PLAIN, record, &cut);
  static_cast<std::vector<std::string>*>(context)->emplace_back(
      reinterpret_cast<const char*>(record), static_cast<size_t>(n));
  return true;
}

// The entry record of a heading: main text, empty sub text, page string, plain flag.
std::string entry(const std::string& main, const std::string& page) {
  return std::string("\x7F\x12", 2) + main + std::string(1, '\0') + std::string(1, '\0') + page +
         std::string("\0\0 \x12\x7F", 5);
}

class HeadingTest : public kt9test::RunFixture {
 protected:
  /// The records the index collection would file for the headings' entries.
  std::vector<std::string> entries;
  void SetUp() override {
    RunFixture::SetUp();
    entries.clear();
    current_run->headings.heading_entry_sink = capture_entry;
    current_run->headings.sink_context = &entries;
  }
  // The first reading of the body pass over a document in the notation; leaves the body in
  // D.$bd and the TOC stream in D.$tc, as the heading handlers wrote them.
  void body(const std::string& document, Fields fields, uint8_t left_margin = 0,
            int16_t chapter = 0) {
    reset();
    current_run->headings.heading_entry_sink = capture_entry;
    current_run->headings.sink_context = &entries;
    current_run->headings.chapter_no = chapter;
    std::string style = kt9test::style_library(fields);
    memcpy(current_run->settings, style.data(), SETTINGS_SIZE);
    msg_init(current_run->messages, "kt9index.ovr");
    fs.add_file("D.DOC", doc(document));
    strcpy(current_run->files.slots[SLOT_DOCUMENT].name, "D.DOC");
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open("D.DOC", dos::OPEN_READ);
    strcpy(current_run->files.slots[SLOT_TOC].name, "D");
    current_run->files.slots[SLOT_TOC].handle = dos::file_create("D.$tc");
    strcpy(current_run->files.slots[SLOT_BODY].name, "D");
    current_run->files.slots[SLOT_BODY].handle = dos::file_create("D.$bd");
    current_run->pass_state.document_left_margin = left_margin;
    current_run->pass_state.pass = MASK_BODY;
    reset_positions(*current_run);
    for (int code; (code = next_command(*current_run)) != READ_END;)
      command_handler(code)(*current_run, code);
    body_finish(*current_run);
    toc_flush(*current_run);
    for (SlotId id : {SLOT_DOCUMENT, SLOT_TOC, SLOT_BODY}) {
      dos::file_close(current_run->files.slots[id].handle);
      current_run->files.slots[id].handle = dos::CLOSED;
    }
  }
  std::string bod() { return notation(file("D.$bd")); }
  std::string tc() { return notation(file("D.$tc")); }
};

TEST_F(HeadingTest, ChapterHeadingInBodyAndRecord) {
  struct Case {
    std::string region, body, toc;
  } cases[] = {
      // A heading without a final line feed keeps its last character; the body gets one.
      {"Intro", "Chapter 1.Intro" + kLf, "1.Intro"},
      // CR LF: the body receives both, the TOC entry text only the CR.
      {"Word\n", "Chapter 1.Word\n", "1.Word\\r"},
      // Line feeds and carriage returns at the start are skipped.
      {"\n\\nWord", "Chapter 1.Word" + kLf, "1.Word"},
      // Leading blanks go to the body before the label, not to the TOC.
      {"  \\tIntro", "  \\tChapter 1.Intro" + kLf, "1.Intro"},
      // With a line-break command the walk takes the final line feed too.
      {"A{#13}B\n", "Chapter 1.A{#13}B\n", "1.A{#13}B\n"},
      // A second line is indented by the length of the number in both.
      {"One\nTwo\n", "Chapter 1.One\n  Two\n", "1.One\n  Two\\r"},
      // 0x03 is a new line of the TOC only.
      {"One{#03}Two", "Chapter 1.One  Two" + kLf, "1.One\\n  Two"},
      // Commands of the text reach both, malformed ones as they stand.
      {"A{#15}B", "Chapter 1.A{#15}B" + kLf, "1.A{#15}B"},
      // A marker with a code of 0x80 or above is two bytes; a lone marker at the end one.
      {"A\\x7F\\xC1B\\xC1\\x7F", "Chapter 1.A\\x7F\\xC1B\\xC1\\x7F" + kLf,
       "1.A\\x7F\\xC1B\\xC1\\x7F"},
      // A command closed by the region's last byte is handled whole.
      {"A{#15}", "Chapter 1.A{#15}" + kLf, "1.A{#15}"},
      // Nothing but line ends: no label, one line feed.
      {"\n", kLf, "1."},
  };
  for (const Case& c : cases) {
    body(kHead + heading('k', c.region) + "After", standard_levels());
    EXPECT_EQ(bod(), notation(doc(kHead + c.body + "After"))) << c.region;
    EXPECT_EQ(tc(), notation(doc(kTocHead + record('k', 1, 0, c.toc, "1")))) << c.region;
  }
}

TEST_F(HeadingTest, OneCharacterNumbersAreIndentedOneColumnMore) {
  std::string document = kHead;
  for (int i = 0; i < 10; ++i) document += heading('k', "C");
  document += heading('l', "S");
  body(document, standard_levels(), 4);
  std::string expected = kTocHead;
  for (int i = 1; i <= 9; ++i) expected += record('k', 5, 0, std::to_string(i) + ".C", "1");
  expected += record('k', 4, 0, "10.C", "1");
  // The section starts where the text of chapter 10 starts: 4 + 3.
  expected += record('l', 7, 0, "10.1S", "1");
  EXPECT_EQ(tc(), notation(doc(expected)));
}

TEST_F(HeadingTest, FullNumbersInTocAndLabels) {
  struct Case {
    uint8_t toc_full, label_full;
    std::string l_toc, m_toc, l_body, m_body;
    int m_indent;
  } cases[] = {
      {1, 0, "1.1", "1.1.A)", "Section 1", "A)", 6},
      {0, 0, "1", "A)", "Section 1", "A)", 4},
      {0, 1, "1", "A)", "Section 1.1", "1.1.A)", 4},
  };
  for (const Case& c : cases) {
    Fields f = standard_levels();
    f.push_back({SET_TOC_FULL_NUMBERS, c.toc_full});
    f.push_back({SET_LABEL_FULL_NUMBERS, c.label_full});
    body(kHead + heading('k', "K") + heading('l', "L") + heading('m', "M"), f);
    EXPECT_EQ(tc(), notation(doc(kTocHead + record('k', 1, 0, "1.K", "1") +
                                 record('l', 3, 0, c.l_toc + "L", "1") +
                                 record('m', c.m_indent, 0, c.m_toc + "M", "1"))))
        << int(c.toc_full) << int(c.label_full);
    EXPECT_EQ(bod(), notation(doc(kHead + "Chapter 1.K" + kLf + c.l_body + "L" + kLf + c.m_body +
                                  "M" + kLf)));
  }
}

TEST_F(HeadingTest, ChapterPagingRestartsPagesWithPrefix) {
  Fields f = standard_levels({{LEVEL_1, "", 2, "", 0, 0, 0}});
  f.push_back({SET_CHAPTER_PAGING, 1});
  body(kHead + "{G:x}" + heading('k', "One") + heading('q', "F") + heading('k', "Two") +
           heading('q', "G") + heading('o', "App") + heading('l', "Sub"),
       f);
  std::string expected = kHead + "{G:x}";
  expected += "{M:I- PREFIX }{J:1}IOne" + kLf;
  expected += "Figure I-1:F" + kLf;
  expected += "{M:II- PREFIX }{J:1}IITwo" + kLf;
  expected += "Figure II-1:G" + kLf;  // the caption series restarts with the chapter
  expected += "{M:A- PREFIX }{J:1}Appendix A.App" + kLf;
  expected += "Section 1Sub" + kLf;
  EXPECT_EQ(bod(), notation(doc(expected)));
  std::string toc = kTocHead;
  toc += record('k', 1, 0, "IOne", "I-1");
  toc += record('q', 0, 0, "I-1:F", "I-1");
  toc += record('k', 0, 0, "IITwo", "II-1");
  toc += record('q', 0, 0, "II-1:G", "II-1");
  toc += record('o', 0, 0, "A.App", "A-1");
  // The section after an appendix is numbered on the appendix.
  toc += record('l', 2, 0, "A.1Sub", "A-1");
  EXPECT_EQ(tc(), notation(doc(toc)));
}

TEST_F(HeadingTest, PageBreakInsideHeading) {
  struct Case {
    std::string region, body, toc;
  } cases[] = {
      {"One{G:x}Two", "Chapter 1.One{G:x}Two" + kLf, "1.OneTwo"},
      // After a line feed the TOC's line feed is taken back.
      {"One\n{G:x}Two\n", "Chapter 1.One\n{G:x}  Two\n", "1.One\\r  Two\\r"},
      // A page break that ends the heading stands for its line feed.
      {"One{G:x}", "Chapter 1.One{G:x}", "1.One"},
      // Something written to the TOC after the line feed keeps it there.
      {"One\n{#15}{G:x}Two", "Chapter 1.One\n{#15}{G:x}  Two" + kLf, "1.One\n{#15}  Two"},
  };
  for (const Case& c : cases) {
    body(kHead + heading('k', c.region) + heading('k', "Next"), standard_levels());
    EXPECT_EQ(bod(), notation(doc(kHead + c.body + "Chapter 2.Next" + kLf))) << c.region;
    // The heading keeps the page it began on; the next one is on the new page.
    EXPECT_EQ(tc(), notation(doc(kTocHead + record('k', 1, 0, c.toc, "1") +
                                 record('k', 1, 0, "2.Next", "2"))))
        << c.region;
  }
}

TEST_F(HeadingTest, BodyAndTocAttributes) {
  struct Case {
    uint8_t toc_attributes, body_attributes;
    std::string region, body, toc;
  } cases[] = {
      {0, 1, "A\nB", "{#13}{#06}Chapter 1.A\n{#13}  B{#06}" + kLf, "1.A\n  B"},
      {0, 2, "Ab{#05}", "{#05}Chapter 1.Ab{#05}" + kLf, "1.Ab{#05}"},
      {2, 0, "Ab{#05}", "Chapter 1.Ab{#05}" + kLf, "1.Ab"},
      {0, 4, "Ab c{#06}", "{#06}Chapter 1. A b   c{#06}" + kLf, "1.Ab c{#06}"},
      {1, 0, "A{#06}{#13}", "Chapter 1.A{#06}{#13}" + kLf, "1.A"},
      {0, 7, "A{#13}", "{#13}{#05}{#06}Chapter 1. A{#06}{#05}" + kLf, "1.A{#13}"},
  };
  for (const Case& c : cases) {
    body(kHead + heading('k', c.region),
         standard_levels({{LEVEL_1, "Chapter ", 1, ".", 0, c.toc_attributes, c.body_attributes}}));
    EXPECT_EQ(bod(), notation(doc(kHead + c.body))) << c.region << int(c.body_attributes);
    EXPECT_EQ(tc(), notation(doc(kTocHead + record('k', 1, c.toc_attributes, c.toc, "1"))))
        << c.region << int(c.toc_attributes);
  }
}

TEST_F(HeadingTest, IndexEntriesStartAtTheFirstLetterOrDigit) {
  struct Case {
    std::string region, main;
  } cases[] = {
      {"(see) Intro", "See) Intro"},
      {"  \"quoted\"", "Quoted\""},
      {"3 Parts{#05}", "3 Parts"},
      {"--", ""},
  };
  for (const Case& c : cases) {
    entries.clear();
    body(kHead + heading('k', c.region), standard_levels({{LEVEL_1, "Chapter ", 1, ".", 1, 0, 0}}));
    std::vector<std::string> expected;
    if (!c.main.empty()) expected.push_back(entry(c.main, "1"));
    EXPECT_EQ(entries, expected) << c.region;
  }
}

TEST_F(HeadingTest, LongHeadingEntryIsCutToItsRecord) {
  std::string text(300, 'x');
  body(kHead + heading('k', text), standard_levels({{LEVEL_1, "", 1, "", 1, 0, 0}}));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size(), static_cast<size_t>(HEADING_RECORD_SIZE));
  EXPECT_EQ(entries[0], entry("X" + std::string(200 - 2 - 3 - 1 - 4 - 1, 'x'), "1"));
}

TEST_F(HeadingTest, CountersWrapAsSixteenBitValues) {
  body(kHead + heading('k', "A") + heading('l', "B"), standard_levels(), 0, 32767);
  EXPECT_EQ(bod(), notation(doc(kHead + "Chapter -32768.A" + kLf + "Section 1B" + kLf)));
  EXPECT_EQ(tc(), notation(doc(kTocHead + record('k', 0, 0, "-32768.A", "1") +
                               record('l', 7, 0, "-32768.1B", "1"))));
}

TEST_F(HeadingTest, CaptionsAndTocLines) {
  body(kHead + heading('p', "Early") + heading('q', "F") + heading('r', "T") + heading('k', "K") +
           heading('l', "L") + heading('p', "Note{#05}") + heading('q', "G"),
       standard_levels(), 2);
  // A TOC line goes to the TOC only, at the text column of the latest level (or the margin
  // plus one); captions count on across chapters without chapter paging.
  std::string toc = kTocHead;
  toc += open('p') + "\\x03\\x00\\x00Early\\x00\\x00" + open('p');
  toc += record('q', 3, 0, "1:F", "1");
  toc += record('r', 3, 0, "IT", "1");
  toc += record('k', 3, 0, "1.K", "1");
  toc += record('l', 5, 0, "1.1L", "1");
  toc += open('p') + "\\x08\\x00\\x00Note{#05}\\x00\\x00" + open('p');
  toc += record('q', 3, 0, "2:G", "1");
  EXPECT_EQ(tc(), notation(doc(toc)));
  EXPECT_EQ(bod(), notation(doc(kHead + "Figure 1:F" + kLf + "Table IT" + kLf + "Chapter 1.K" +
                                kLf + "Section 1L" + kLf + "Figure 2:G" + kLf)));
  EXPECT_EQ(kt9test::screen_row(2), "22|      104|");
}

TEST_F(HeadingTest, HeadingsWithoutParents) {
  body(kHead + heading('n', "Deep") + heading('k', "K") + heading('m', "M"), standard_levels(), 4);
  // n: no chapter, level 2 or 3; its indent falls back to the margin plus one. m after k:
  // no level 2, so it takes the column of level 1.
  std::string toc = kTocHead;
  toc += record('n', 5, 0, "0.0.0.iDeep", "1");
  toc += record('k', 5, 0, "1.K", "1");
  toc += record('m', 7, 0, "1.0.A)M", "1");
  EXPECT_EQ(tc(), notation(doc(toc)));
  EXPECT_EQ(kt9test::screen_row(2), "22|      26|");
  EXPECT_EQ(kt9test::screen_row(3), "22|      26|");
  EXPECT_EQ(kt9test::screen_row(4), "");
}

}  // namespace
