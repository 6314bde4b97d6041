#include "kt9index/index/index_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt9index/body/body_handlers.h"
#include "kt9index/index/index_fixture.h"

namespace {

using kt9test::notation;

struct Filing {
  const char* main;
  const char* sub;
  const char* page;
  uint8_t flag = PAGE_FLAG_PLAIN;
};

const std::string J2 = "\x7FJ2J\x7F";
const std::string I3 = "\x7FI3I\x7F";
const std::string E = "\x7F\x05\x7F";  // the emphasis command

// A letter heading as the pass types it.
std::string letter(char c) {
  return E + c + E;
}

class IndexPass : public IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    strcpy(current_run->files.slots[SLOT_INDEX].name, "DOC");
    strcpy(current_run->files.slots[SLOT_TOC].name, "DOC");
    current_run->files.slots[SLOT_TOC].handle = dos::file_create("DOC.$tc");
    current_run->pass_state.document_left_margin = 0;
    set_title("Index", 0);
  }
  void TearDown() override {
    dos::file_close(current_run->files.slots[SLOT_TOC].handle);
    current_run->files.slots[SLOT_TOC].handle = dos::CLOSED;
    IndexFixture::TearDown();
  }

  void set_title(const char* title, uint8_t attributes) {
    int at = TITLE_FIRST + TITLE_INDEX * TITLE_RECORD_SIZE;
    memset(current_run->settings + at, 0, TITLE_RECORD_SIZE);
    strcpy(reinterpret_cast<char*>(current_run->settings + at), title);
    current_run->settings[at + 0x21] = attributes;
  }

  // Reads the header (notation), files the entries, runs the pass; the saved index.
  std::string run_pass(const std::string& header, const std::vector<Filing>& filings = {}) {
    read_document(header, false);
    for (const Filing& f : filings) EXPECT_TRUE(file(f.main, f.sub, f.page, f.flag));
    toc_flush(*current_run);
    size_t toc_before = file_of("DOC.$tc").size();
    run_index_pass(*current_run);
    toc_flush(*current_run);
    toc_added = file_of("DOC.$tc").substr(toc_before);
    return file_of("DOC.IDX");
  }

  /// What the pass put into the TOC stream.
  std::string toc_added;

  std::string file_of(const char* path) { return RunFixture::file(path); }
};

TEST_F(IndexPass, LaysOutEntriesWithoutLetterHeadings) {
  // The last letter group never changes: every main entry opens a group of its own.
  std::string out = run_pass("H{v}", {{"avocado", "", "2"}, {"apple", "", "1"}});
  EXPECT_EQ(notation(out), notation("H\x7Fv\x7F" + J2 + "Index\r\n" + "\n\n" + I3 + "\nApple, 1" +
                                    "\n\n" + I3 + "\nAvocado, 2"));
}

TEST_F(IndexPass, LaysOutGroupsSubEntryBlocksAndEmphasis) {
  current_run->settings[SET_INDEX_LETTER_HEADINGS] = 1;
  current_run->settings[SET_INDEX_COLUMNS] = 2;
  std::string out = run_pass("H{v}", {{"apple", "a", "1"},
                                      {"apple", "b", "3"},
                                      {"apple", "b", "2"},
                                      {"banana", "", "4", PAGE_FLAG_EMPHASIZED},
                                      {"banana", "", "5"},
                                      {"berry", "", "6"}});
  std::string expected = "H\x7Fv\x7F" + J2 + "Index\r\n" +
                         // the first group: columns, group command, letter
                         "\n\n\x7FZ0 2     0   0     0     0   0 0 0Z\x7F" + I3 + letter('A') +
                         "\nApple\n\x7F\x14\x7F" + "a, 1" + "\nb, 2, 3" +
                         // a new main entry closes the sub-entry block
                         "\x7F\x17 0  0  0  0\x17\x7F" + "\n\n" + I3 + letter('B') + "\nBanana, " +
                         E + "4" + E + ", 5" + "\nBerry, 6";
  EXPECT_EQ(notation(out), notation(expected));
}

TEST_F(IndexPass, GroupsQuotedDigitAndPunctuationEntries) {
  current_run->settings[SET_INDEX_LETTER_HEADINGS] = 1;
  std::string out = run_pass("{v}", {{"\"zeta\"", "", "1"},
                                     {"1984", "", "2"},
                                     {"1999", "", "3"},
                                     {"(x)", "", "4"},
                                     {"a\x12\x7F"
                                      "b",
                                      "", "5"}});
  std::string expected = "\x7Fv\x7F" + J2 + "Index\r\n" + "\n\n" + I3 + letter('(') + "\n(x), 4" +
                         "\n\n" + I3 + letter('1') + "\n1984, 2\n1999, 3" + "\n\n" + I3 +
                         letter('A') +
                         "\nA\x12\x7F"
                         "b, 5" +
                         "\n\n" + I3 + letter('Z') + "\n\"Zeta\", 1";
  EXPECT_EQ(notation(out), notation(expected));
}

TEST_F(IndexPass, AnIndexWithoutEntriesIsStillListed) {
  current_run->pass_state.document_left_margin = 5;
  current_run->settings[LEVEL_FIRST + 0x26] = 2;  // level-1 TOC attributes
  current_run->pass_state.page_number = 7;
  std::string out = run_pass("{#20:T A      0}Head\n{v}");
  EXPECT_EQ(notation(out), notation("\x7F T A      0 \x7FHead\r\n\x7Fv\x7F\x7FJ8J\x7FIndex\r\n"));
  EXPECT_EQ(current_run->index_pass.index_first_page, 8);
  EXPECT_EQ(current_run->pass_state.page_number, 8);
  EXPECT_EQ(current_run->pass_state.header_done, 1);
  const std::string k = "\x7Fk  0   0   0    0    0k\x7F";
  EXPECT_EQ(notation(toc_added), notation(k + "\x05\x01\x02" + "Index" + '\0' + "8" + '\0' + k));
}

// A book that ends on page 39 999 has its index from page 40 000: the page number command and
// the index's entry in the table of contents show it unsigned.
TEST_F(IndexPass, AnIndexPastPage32767KeepsItsPageUnsigned) {
  current_run->pass_state.page_number = static_cast<int16_t>(39999);
  std::string out = run_pass("{#20:T A      0}Head\n{v}");
  EXPECT_EQ(notation(out),
            notation("\x7F T A      0 \x7FHead\r\n\x7Fv\x7F\x7FJ40000J\x7FIndex\r\n"));
  const std::string k = "\x7Fk  0   0   0    0    0k\x7F";
  EXPECT_EQ(notation(toc_added),
            notation(k + std::string("\x00\x01\x00", 3) + "Index" + '\0' + "40000" + '\0' + k));
}

TEST_F(IndexPass, OtherCommandsPassThroughUnchanged) {
  const std::string ruler =
      "\x7F[\x05\x46" + std::string(62, '\xFF') + "\x05\x46" + std::string(62, '\xFF') + "[\x7F";
  // A stray byte after a plain code, a code above 0x7F, a ruler, a region holding an
  // end-of-header command (which the body pass copied whole), a plain command of code 0x7F,
  // and a v not closed by its marker: only the two v commands closed by theirs get a heading.
  const std::string region =
      "\x7F\x1A"
      "0     0     0     0     0\x1A\x7F";
  const std::string to_v =
      "\x7F\x03"
      "A"
      "\x7F\xC1" +
      ruler + region + "in\x7Fv\x7F";
  const std::string after_v = region + "\x7F\x7F\x7F" + "\x7Fvx" + "\x7Fv\x7F";
  std::string out = run_pass(notation(to_v + after_v), {{"a", "", "1"}});
  EXPECT_EQ(notation(out), notation(to_v + J2 + "Index\r\n" + after_v + "\x7FJ3J\x7F" +
                                    "Index\r\n" + "\n\n" + I3 + "\nA, 1"));
}

TEST_F(IndexPass, CommandsEndAtTheFirstMarkerAfterTheirCode) {
  // A code byte that the reader takes with the byte after it ends the command here when a
  // marker follows that byte: the v after it is the header's end, not part of the command.
  std::string out = run_pass(notation("\x7FKaKK\x7F\x7Fv\x7FK\x7F"), {{"a", "", "1"}});
  EXPECT_EQ(notation(out),
            notation("\x7FKaKK\x7F\x7Fv\x7F" + J2 + "Index\r\nK\x7F" + "\n\n" + I3 + "\nA, 1"));

  // A command not ended within the head stops at its end: the records are not stepped over,
  // and the store's end stops one that no record follows.
  struct Case {
    bool record;
    std::string idx;
  } cases[] = {
      {true, "\x7FKab\x7Fv\x7F\n\n" + I3 + "\nA, 1"},
      {false, "\x7FKab\x7Fv\x7F"},
  };
  for (const Case& c : cases) {
    restart();
    store_type_string(current_run->stores, "\x7FKab\x7Fv\x7F");
    if (c.record) {
      EXPECT_TRUE(file("a", "", "1"));
    }
    run_index_pass(*current_run);
    EXPECT_EQ(notation(file_of("DOC.IDX")), notation(c.idx)) << c.record;
  }
}

TEST_F(IndexPass, ChapterPagingStartsTheIndexAtPageOne) {
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  strcpy(reinterpret_cast<char*>(current_run->settings + SET_INDEX_PREFIX), "Index part");
  std::string out = run_pass("{v}", {{"apple", "", "2-3"}, {"apple", "", "1-9"}});
  EXPECT_EQ(notation(out), notation("\x7Fv\x7F\x7FMIndex\xFFpart- PREFIX M\x7F\x7FJ1J\x7F"
                                    "Index\r\n\n\n" +
                                    I3 + "\nApple, 2-3, 1-9"));
  EXPECT_EQ(current_run->pass_state.page_number, 1);
  const std::string k = "\x7Fk  0   0   0    0    0k\x7F";
  EXPECT_EQ(notation(toc_added),
            notation(k + std::string("\0\x01\0", 3) + "Index" + '\0' + "Index part-1" + '\0' + k));

  restart();
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  std::string prefix(197, 'p');
  strcpy(reinterpret_cast<char*>(current_run->settings + SET_INDEX_PREFIX), prefix.c_str());
  out = run_pass("{v}");
  EXPECT_EQ(notation(out), notation("\x7Fv\x7F\x7FM" + prefix +
                                    "- PREFIX M\x7F\x7FJ1J\x7F"
                                    "Index\r\n"));
}

TEST_F(IndexPass, TitleAttributes) {
  struct Case {
    uint8_t attributes;
    std::string line;
  } cases[] = {
      {1, "\x7F\x13\x7F\x7F\x06\x7FIdx\x7F\x06\x7F\r\n"},
      {2, E + "Idx" + E + "\r\n"},
      {4, "\x7F\x06\x7F I d x\x7F\x06\x7F\r\n"},
      {7, "\x7F\x13\x7F" + E + "\x7F\x06\x7F I d x\x7F\x06\x7F" + E + "\r\n"},
  };
  for (const Case& c : cases) {
    set_title("Idx", c.attributes);
    EXPECT_EQ(notation(run_pass("{v}")), notation("\x7Fv\x7F" + J2 + c.line)) << int{c.attributes};
    restart();
  }
}

TEST_F(IndexPass, SavingKeepsThePreviousIndexAsBackup) {
  fs.add_file("DOC.IDX", "old");
  fs.add_file("DOC.BAK", "older");
  std::string work[2] = {store_work_name(current_run->stores, 0),
                         store_work_name(current_run->stores, 1)};
  std::string out = run_pass("{v}", {{"a", "", "1"}});
  EXPECT_EQ(notation(out), notation("\x7Fv\x7F" + J2 + "Index\r\n\n\n" + I3 + "\nA, 1"));
  EXPECT_EQ(file_of("DOC.BAK"), "old");
  EXPECT_STREQ(current_run->files.slots[SLOT_INDEX].name, "DOC.IDX");
  EXPECT_EQ(current_run->stores.index_store, nullptr);
  for (const std::string& w : work) EXPECT_FALSE(fs.exists(w)) << w;
}

TEST_F(IndexPass, TenThousandReferencesOfOneEntryMakeOneLine) {
  std::vector<std::string> pages;
  for (int p = 10000; p >= 1; --p) pages.push_back(std::to_string(p));
  std::vector<Filing> filings;
  for (const std::string& p : pages) filings.push_back({"same", "", p.c_str()});
  std::string line = "\nSame";
  for (int p = 1; p <= 10000; ++p) line += ", " + std::to_string(p);
  EXPECT_EQ(run_pass("{v}", filings), "\x7Fv\x7F" + J2 + "Index\r\n\n\n" + I3 + line);
}

}  // namespace

namespace {

TEST_F(IndexPass, AShortWriteStopsTheStoreAndThePassEnds) {
  // The store records the failure and stops; the pass returns it to the driver.
  std::vector<std::string> mains;
  for (int i = 0; i < 3000; ++i) mains.push_back("entry " + std::to_string(i));
  read_document("{v}", false);
  for (const std::string& m : mains) ASSERT_TRUE(file(m, "", "1"));
  fs.fail_writes_from(0, 0);
  run_index_pass(*current_run);
  EXPECT_EQ(run_failure(current_run->failure), STORE_WRITE_MESSAGE);
  EXPECT_FALSE(fs.exists("DOC.IDX"));
}

}  // namespace
