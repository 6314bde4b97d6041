/*
 * Exercises the collection of index entries from outside: a test reads a small document or files
 * single records, lets index_collection_finish type them, and compares the bytes of the store with
 * records spelled out by R(). Tests whose result could depend on where entries are held run once
 * with the default budget and once with a budget of one byte, which makes the merge do the work.
 * The last test files random entries both in the collection and in WalkModel, which edits its
 * records directly in a second store, and expects the same text. Records reach the store only at
 * finish, so store_text() is read after it, and restart() separates the cases of a table.
 */
#include "kt9index/index/index_collection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kt9index/document/number_format.h"
#include "kt9index/index/collation.h"
#include "kt9index/index/index_fixture.h"

namespace {

using kt9test::notation;

class Collection : public IndexFixture {};

// A heading-less document with a header: its header bytes are what the store starts with.
const char kHeader[] = "{#20:T A      0}Head\n{v}";
// The same header as stream bytes: a command stands between 0x7F markers with its code repeated
// before the closing one (the code 0x20 is the blank at each end), and the line end becomes CR LF.
const std::string kHeaderBytes = std::string("\x7F T A      0 \x7FHead\r\n\x7Fv\x7F");

// The single 0xFF inside the main text comes out as a blank and does not separate it from the
// sub-entry; the first letter is capitalized on filing.
TEST_F(Collection, FirstRecordFollowsTheHeaderAndLaterTextStaysOut) {
  read_document(std::string(kHeader) + "body text{#12:apple\\xFFpie sub 0 }more");
  EXPECT_EQ(notation(store_text()), notation(kHeaderBytes + R("Apple pie", "sub", "1", '0')));
  EXPECT_EQ(index_first_entry_position(*current_run), static_cast<int32_t>(kHeaderBytes.size()));
}

TEST_F(Collection, AnEntryInTheHeaderLeavesTheRestOfTheHeaderBeforeTheRecords) {
  read_document("{#20:T A      0}Head{#12:a b 0 }more{v}{#12:c d 0 }");
  EXPECT_EQ(notation(store_text()), notation(std::string("\x7F T A      0 \x7FHeadmore\x7Fv\x7F") +
                                             R("A", "b", "1", '0') + R("C", "d", "1", '0')));
  // 14 bytes of header command, 8 of "Headmore" and 3 of the v command make 25, so the first
  // record starts there although its entry was met before "more".
  EXPECT_EQ(index_first_entry_position(*current_run), 25);
}

TEST_F(Collection, WhatTheBodyPassSendsAfterTheHeaderGoesBeforeTheRecords) {
  // A command of code 0x60 and a v go to every stream whatever the header's state; both join
  // the head, in the order met, and the records follow them.
  fs.add_file("DOC.TXT", kt9test::doc("Head{v}{`:1 22 33}{v}{#12:a b 0 }{`:1 22 33}"));
  current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open("DOC.TXT", dos::OPEN_READ);
  reset_positions(*current_run);
  // Each command goes through the handler table here, not through read_document's own choice
  // between index entries and body_copy. The last 0x60 command follows the entry in the document
  // and must still land before its record, because records wait for the finish.
  for (int code; (code = next_command(*current_run)) != READ_END;)
    command_handler(code)(*current_run, code);
  dos::file_close(current_run->files.slots[SLOT_DOCUMENT].handle);
  current_run->files.slots[SLOT_DOCUMENT].handle = dos::CLOSED;
  index_collection_finish(*current_run);
  const std::string accent = "\x7F`1 22 33`\x7F";
  EXPECT_EQ(notation(store_text()),
            notation("Head\x7Fv\x7F" + accent + "\x7Fv\x7F" + accent + R("A", "b", "1", '0')));
}

// The flag is kept as the byte that was read: the digit '1' (0x31) stays a digit and is not
// PAGE_FLAG_EMPHASIZED, which is the byte 1.
TEST_F(Collection, IndexCommandsAreReadWithinTheirOwnText) {
  struct Case {
    const char* command;
    std::string record;
  } cases[] = {
      {"{#12:apple \\xFF 0 }", R("Apple", "", "1", '0')},  // one 0xFF is no sub-entry
      {"{#12:apple x \\x01 }", R("Apple", "x", "1", 1)},
      {"{#12:apple}", R("Apple", "", "1")},         // no separators: plain, no sub
      {"{#12:apple sub}", R("Apple", "sub", "1")},  // no flag: plain
      {"{#12:apple sub }", R("Apple", "sub", "1")},
      {"{#12: sub 1 }", R("", "sub", "1", '1')},  // an empty main entry
      {"{#12:\\xFF\\xFF\"q\" x 0 }", R("  \"Q\"", "x", "1", '0')},
      {"{#12:a\\x00b c\\x00 0 }", R("Ab", "c", "1", '0')},  // NULs would end a field
  };
  // The second entry shows that a command lacking separators or a flag does not read on into its
  // neighbour. "Zz" sorts after every main text in the table, so it is always the second record.
  for (const Case& c : cases) {
    read_document(std::string(c.command) + "{#12:zz y 0 }");
    EXPECT_EQ(notation(store_text()), notation(c.record + R("Zz", "y", "1", '0'))) << c.command;
    restart();
  }
}

// In "groups", b x 1, a x 2, b x 3 and b with no sub on page 9 come out as A x 2, then B with its
// empty sub first, then x 1 and 3 with the repeated texts left empty. In "equal weights", "[1"
// falls into the group of "F1", so only the text filed first is shown. In "case" only the first
// letter is capitalized, so "aPple" becomes "APple" and stays apart from "Apple".
TEST_F(Collection, RepeatsAreStoredOnceInOrder) {
  struct Filing {
    const char* main;
    const char* sub;
    const char* page;
  };
  struct Case {
    const char* name;
    std::vector<Filing> filings;
    std::string stored;
  } cases[] = {
      {"exact repeat", {{"apple", "x", "4"}, {"apple", "x", "4"}}, R("Apple", "x", "4")},
      {"page order",
       {{"apple", "x", "5"}, {"apple", "x", "3"}},
       R("Apple", "x", "3") + R("", "", "5")},
      {"later page",
       {{"apple", "x", "3"}, {"apple", "x", "5"}},
       R("Apple", "x", "3") + R("", "", "5")},
      {"sub before",
       {{"apple", "b", "1"}, {"apple", "a", "2"}},
       R("Apple", "a", "2") + R("", "b", "1")},
      {"sub after",
       {{"apple", "a", "2"}, {"apple", "b", "1"}},
       R("Apple", "a", "2") + R("", "b", "1")},
      {"groups",
       {{"b", "x", "1"}, {"a", "x", "2"}, {"b", "x", "3"}, {"b", "", "9"}},
       R("A", "x", "2") + R("B", "", "9") + R("", "x", "1") + R("", "", "3")},
      {"blanks and quotes kept",
       {{"\"zeta\"", "", "1"}, {"  alpha", "", "2"}},
       R("  Alpha", "", "2") + R("\"Zeta\"", "", "1")},
      {"equal weights", {{"F1", "", "1"}, {"[1", "", "2"}}, R("F1", "", "1") + R("", "", "2")},
      {"case",
       {{"apples", "", "1"}, {"Apple", "", "1"}, {"aPple", "", "1"}},
       R("APple", "", "1") + R("Apple", "", "1") + R("Apples", "", "1")},
      {"blank main first", {{"b", "", "1"}, {"   ", "", "2"}}, R("   ", "", "2") + R("B", "", "1")},
  };
  // The budgets: all in memory, and a spill to the work file after every filing, so that
  // each repeat meets the record it repeats only in the merge.
  for (int64_t budget : {INDEX_SPILL_BUDGET, int64_t{1}}) {
    for (const Case& c : cases) {
      // Set again for each case, since restart() prepares a new run before the next one.
      current_run->collection.spill_budget = budget;
      for (const Filing& f : c.filings) ASSERT_TRUE(file(f.main, f.sub, f.page));
      index_collection_finish(*current_run);
      EXPECT_EQ(notation(store_text()), notation(c.stored)) << c.name << ", budget " << budget;
      // The comparison counts as 1 when true: only the exact repeat loses a record, while pages
      // that merely share their texts keep one each.
      EXPECT_EQ(index_record_count(*current_run),
                static_cast<int32_t>(c.filings.size()) - (std::string(c.name) == "exact repeat"))
          << c.name;
      restart();
    }
  }
}

TEST_F(Collection, TheSpillWorkFileGoesWhenTheRecordsAreTyped) {
  // With one byte of budget the two entries, filed out of order, become two runs of one record
  // each, and only the merge can put A before B.
  current_run->collection.spill_budget = 1;
  ASSERT_TRUE(file("b", "", "2"));
  ASSERT_TRUE(file("a", "", "1"));
  // Copied before the finish, so that the later check for the file does not depend on what the
  // finish leaves in spill_name.
  const std::string spill = current_run->collection.spill_name;
  EXPECT_EQ(spill.substr(spill.size() - 4), std::string(".$S") + store_letter(current_run->stores));
  EXPECT_TRUE(fs.exists(spill.c_str()));
  index_collection_finish(*current_run);
  EXPECT_FALSE(fs.exists(spill.c_str()));
  EXPECT_EQ(notation(store_text()), notation(R("A", "", "1") + R("B", "", "2")));
}

TEST_F(Collection, WithChapterPagingEveryPageOfAChapterIsKept) {
  for (int64_t budget : {INDEX_SPILL_BUDGET, int64_t{1}}) {
    // SetUp() clears the whole settings block, so chapter paging has to be switched on again after
    // each restart().
    current_run->settings[SET_CHAPTER_PAGING] = 1;
    current_run->collection.spill_budget = budget;
    // The second "1-3" is a repeat even though "1-12" was filed in between. The others keep the
    // order of filing and are not sorted as numbers; with the small budget that order must survive
    // the merge.
    for (const char* page : {"1-3", "1-12", "1-3", "2-1"}) ASSERT_TRUE(file("apple", "", page));
    index_collection_finish(*current_run);
    EXPECT_EQ(notation(store_text()),
              notation(R("Apple", "", "1-3") + R("", "", "1-12") + R("", "", "2-1")))
        << "budget " << budget;
    restart();
  }
}

// Chapter 3 in upper case roman gives "III", then "-" and page 12. With paging off the prefix
// goes, though the chapter number and its style are still set.
TEST_F(Collection, PageStringsCarryTheChapterPrefixWithChapterPaging) {
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  current_run->settings[LEVEL_FIRST + 0x21] = STYLE_ROMAN_UPPER;
  current_run->headings.chapter_no = 3;
  current_run->pass_state.page_number = 12;
  char page[ENTRY_PAGE_SIZE];
  entry_page_string(*current_run, page);
  EXPECT_STREQ(page, "III-12");
  current_run->settings[SET_CHAPTER_PAGING] = 0;
  entry_page_string(*current_run, page);
  EXPECT_STREQ(page, "12");
}

TEST_F(Collection, PageVariableInTheHeaderInAnyCase) {
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  // A full match in any case comes out as the prefix variable followed by the page variable in
  // capitals. In "&&%PAGE&" the second "&" breaks the match begun by the first and does not begin
  // another, so the text passes unchanged. The unfinished "&%PA" is held until the v shows that it
  // cannot be completed.
  read_document("&%page& &&%PAGE& &%PaGe&&%PA{v}x");
  EXPECT_EQ(store_text(), "&PREFIX&&%PAGE& &&%PAGE& &PREFIX&&%PAGE&&%PA\x7Fv\x7F");
  restart();
  read_document("&%page&{v}");  // without chapter paging nothing is rewritten
  EXPECT_EQ(store_text(), "&%page&\x7Fv\x7F");
}

TEST_F(Collection, HeldBytesOfThePageVariableComeOutBeforeTheFirstRecord) {
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  // No v follows, so the four matched bytes are still held when the entry is filed. The finish has
  // to release them before it types records, or they would be missing from the head.
  read_document("see &%PA{#12:a b 0 }");  // chapter 0 has no number: the prefix is "-"
  EXPECT_EQ(notation(store_text()), notation("see &%PA" + R("A", "b", "-1", '0')));
}

// The header stays out of the store as well, and filing a well-formed record directly reports
// false.
TEST_F(Collection, NothingIsCollectedWithTheIndexOff) {
  current_run->settings[SET_INDEX_ENABLED] = 0;
  read_document("Head{#12:apple x 0 }{v}");
  EXPECT_EQ(store_text(), "");
  EXPECT_FALSE(file("apple", "", "1"));
  EXPECT_EQ(index_record_count(*current_run), 0);
}

TEST_F(Collection, OverlongEntriesAreCutSubFirstWithAWarning) {
  std::string main150(150, 'm'), sub100(100, 's'), main250(250, 'm');
  // 200 bytes less the frame of 9 and the page "1" leave 190 for the two texts.
  read_document("{#12:" + main150 + " " + sub100 + " 0 }");
  // The main text takes 150 of the 190 bytes, so 40 of the 100 bytes of the sub text remain.
  EXPECT_EQ(store_text(), R("M" + main150.substr(1), std::string(40, 's'), "1", '0'));
  EXPECT_EQ(kt9test::screen_row(WARNING_TOP).substr(9, 4), "120|");

  restart();
  read_document("{#12:" + main250 + " " + sub100 + " 0 }");
  std::string stored = store_text();
  EXPECT_EQ(stored.size(), static_cast<size_t>(ENTRY_RECORD_SIZE));
  // Here the main text alone exceeds the 190 bytes: the sub text is cut to nothing first, then the
  // main text to a capital and 189 letters, which fills the record buffer exactly.
  EXPECT_EQ(stored, R("M" + std::string(189, 'm'), "", "1", '0'));
}

TEST_F(Collection, MalformedRecordsAreRefused) {
  uint8_t record[] = {0x7F, 0x12, 'a', 0, 0, '1', 0, 0, ' ', 0x12, 0x7F};
  EXPECT_TRUE(file_index_entry(*current_run, record, sizeof record));
  EXPECT_FALSE(file_index_entry(*current_run, record, sizeof record - 1));  // no closing marker
  // Overwriting the NUL after "a" makes the fields read as "ab", "1" and an empty page, because
  // the zero flag byte now serves as the third NUL. The blank then stands where the flag belongs
  // and the closing bytes are one short.
  record[3] = 'b';
  EXPECT_FALSE(file_index_entry(*current_run, record, sizeof record));  // one NUL short
  EXPECT_FALSE(file_index_entry(*current_run, record, 3));
}

TEST_F(Collection, HeadingEntriesAreFiledWithoutTheirNuls) {
  // The length is given explicitly because the text holds a NUL, which must be dropped: inside a
  // record it would end the main text early.
  ASSERT_TRUE(
      index_heading_entry(*current_run, reinterpret_cast<const uint8_t*>("Fr\0uit"), 6, "3"));
  ASSERT_TRUE(index_heading_entry(*current_run, reinterpret_cast<const uint8_t*>("Apple"), 5, "4"));
  index_collection_finish(*current_run);
  EXPECT_EQ(notation(store_text()), notation(R("Apple", "", "4") + R("Fruit", "", "3")));
}

// The filing as first written: a walk over the stored records from the first one, comparing
// in place and emptying fields as it goes. The collection must leave the same text.
class WalkModel {
 public:
  // The model works on whichever store is current in the machine, so the caller must select the
  // model's store before each call of file().
  explicit WalkModel(StoreMachine& stores) : stores_(stores) {}
  void file(std::string rec, int chapter_paging) {
    // Capitalizes the first character that is not a blank, tab or quote. The search starts after
    // the two opening bytes and stops at the NUL, so an empty or blank main text is left alone.
    for (size_t i = 2; i < rec.size() && rec[i] != '\0'; ++i) {
      uint8_t c = static_cast<uint8_t>(rec[i]);
      if (c != ' ' && c != '\t' && c != '"') {
        rec[i] = static_cast<char>(upper_case_table[c]);
        break;
      }
    }
    if (!filed_) {
      filed_ = true;
      first_ = store_position(stores_);
      for (char c : rec) store_type(stores_, static_cast<uint8_t>(c));
      return;
    }
    store_seek(stores_, first_);
    int result = 1;
    int32_t at = first_;
    while (store_current(stores_) != STORE_END) {
      at = store_position(stores_);
      // The sign steers the walk: a negative result means the new record belongs before the stored
      // one, 0 that it repeats it, and a positive one that it belongs further on. A magnitude of 2
      // means the main text is shared, 3 the sub text too. With Apple x 3 stored, filing Apple x 5
      // gives 3, so the new record loses both texts. Later comparisons use the emptied record,
      // just as stored records leave their repeats empty.
      result = compare_entry(stores_, reinterpret_cast<const uint8_t*>(rec.data()), chapter_paging);
      if (result <= 0) break;
      if (result == 2 || result == 3) empty_fields(&rec, result == 3 ? 2 : 1);
      // On to just past the next code and marker pair.
      int previous = -1;
      // The closing pair is 0x12 0x7F and the opening pair is the reverse, so the start of a
      // record is not mistaken for its end.
      while (store_current(stores_) != STORE_END) {
        int c = store_current(stores_);
        store_next(stores_);
        if (previous == 0x12 && c == 0x7F) break;
        previous = c;
      }
      // When the walk runs out of records this is the end of the store, and the new record is
      // appended there.
      at = store_position(stores_);
      result = 1;
    }
    store_seek(stores_, at);
    if (result == 0) return;
    // The new record goes in front of one that shares its texts, so it keeps them and the stored
    // record gives them up. With Apple x 5 stored, filing Apple x 3 gives -3 and leaves the old
    // record with only its page. The two steps skip the opening bytes; the deletions stop at each
    // NUL, which has to stay to mark the empty field.
    if (result == -2 || result == -3) {
      store_next(stores_);
      store_next(stores_);
      while (store_current(stores_) != 0) store_delete(stores_);
      if (result == -3) {
        store_next(stores_);
        while (store_current(stores_) != 0) store_delete(stores_);
      }
      store_seek(stores_, at);
    }
    for (char c : rec) store_type(stores_, static_cast<uint8_t>(c));
  }

 private:
  StoreMachine& stores_;
  // Empties the main text, or with fields 2 the sub text as well, keeping the NULs. The sub text
  // goes first: erasing the main text would shift the record and make main_end wrong.
  static void empty_fields(std::string* rec, int fields) {
    size_t main_end = rec->find('\0', 2);
    if (fields == 2) {
      size_t sub_end = rec->find('\0', main_end + 1);
      rec->erase(main_end + 1, sub_end - main_end - 1);
    }
    rec->erase(2, main_end - 2);
  }
  bool filed_ = false;
  int32_t first_ = 0;
};

TEST_F(Collection, FilesAsTheWalkOverTheStoredRecordsDoes) {
  // The texts are picked to collide: differences of case, leading quotes and blanks, one text
  // beginning another, equal weights ("F" and "["), and empty or blank entries.
  const char* mains[] = {"apple", "Apple", "apples", "\"apple\"", "  apple",   "b",    "F",
                         "[",     "",      "   ",    "pear",      "pear tree", "1984", "(x)"};
  const char* subs[] = {"", "a", "A", "b", " b", "[x", "Fx"};
  // Budgets that keep everything in memory, spill after every filing, and spill now and then.
  for (int64_t budget : {INDEX_SPILL_BUDGET, int64_t{1}, int64_t{3000}})
    for (int chapter_paging : {0, 1}) {
      // Seeded inside the budget loop, so each budget meets the same filings and a failing round
      // can be repeated.
      std::mt19937 rng(7 + chapter_paging);
      for (int round = 0; round < 40; ++round) {
        current_run->settings[SET_CHAPTER_PAGING] = static_cast<uint8_t>(chapter_paging);
        current_run->collection.spill_budget = budget;
        int status = -1;
        Store* model_store = store_create(current_run->stores, 4, -1, &status);
        ASSERT_NE(model_store, nullptr);
        WalkModel model(current_run->stores);
        int filings = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < filings; ++i) {
          std::string main = mains[rng() % std::size(mains)];
          std::string sub = subs[rng() % std::size(subs)];
          // Few different pages over as many as 60 filings make repeats and shared groups
          // frequent.
          std::string page = std::to_string(rng() % 6);
          if (chapter_paging == 1) page = std::to_string(rng() % 3) + "-" + page;
          char flag = rng() % 2 ? 1 : '0';
          // Both sides share one machine with one current store, so each filing selects its own
          // store first.
          store_select(current_run->stores, current_run->stores.index_store);
          ASSERT_TRUE(file(main, sub, page.c_str(), static_cast<uint8_t>(flag)));
          store_select(current_run->stores, model_store);
          model.file(R(main, sub, page, flag), chapter_paging);
        }
        // Read while the model's store is still current; that store is then closed and the index
        // store selected again, so that the finish types into the right one.
        std::string expected = store_text();
        store_close(current_run->stores);
        store_select(current_run->stores, current_run->stores.index_store);
        index_collection_finish(*current_run);
        ASSERT_EQ(notation(store_text()), notation(expected))
            << "chapter paging " << chapter_paging << ", round " << round << ", budget " << budget;
        restart();
      }
    }
}

}  // namespace
