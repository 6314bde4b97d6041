/*
 * Checks the order of index entries at three levels: the weight and upper-case tables, the plain
 * string comparison, and the comparison of a new record in memory with one held in an index store.
 * For the last, the fixture types a record into a store over an in-memory disk, returns the cursor
 * to its start and compares. One store serves all cases of a test, so it is emptied before each.
 */
#include "kt9index/index/collation.h"

#include <gtest/gtest.h>

#include <string>

#include "kt9index/index/index_store.h"
#include "platform/dos/memory_fs.h"

namespace {

// An entry record as file_index_entry builds it, with a plain page flag.
std::string record(const std::string& main, const std::string& sub, const std::string& page,
                   char flag = 0) {
  std::string r = "\x7F\x12";
  r += main;
  // Appended as a char, since a string literal would end at this NUL and add nothing.
  r += '\0';
  r += sub;
  r += '\0';
  r += page;
  r += '\0';
  r += flag;
  r += " \x12\x7F";
  return r;
}

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.c_str());
}

class CollationTest : public ::testing::Test {
 protected:
  StoreMachine stores;
  void SetUp() override {
    // The memory disk goes in before the store is made, and TearDown takes it out only after the
    // store is closed.
    previous_ = dos::set_file_system(&fs_);
    ASSERT_EQ(store_setup(stores, 0x4000), 0);
    int status = -1;
    store_ = store_create(stores, 4, -1, &status);
    ASSERT_EQ(status, STORE_CREATED);
    store_select(stores, store_);
  }
  void TearDown() override {
    store_select(stores, store_);
    store_close(stores);
    dos::set_file_system(previous_);
  }

  // Puts `stored` (followed by `after`) into the store and compares `fresh` with it.
  int compare(const std::string& fresh, const std::string& stored, int chapter_paging,
              const std::string& after = "") {
    // Deleting from position 0 until the end sentinel shows removes what the case before left
    // behind.
    store_seek(stores, 0);
    while (store_current(stores) != STORE_END) store_delete(stores);
    for (char c : stored + after) store_type(stores, static_cast<uint8_t>(c));
    // Typing leaves the cursor behind the text, while compare_entry needs it on the record's 0x7F.
    store_seek(stores, 0);
    int result = compare_entry(stores, bytes(fresh), chapter_paging);
    // The cursor may reach the end of the stored record but must not run on into the text after
    // it.
    EXPECT_LE(store_position(stores), static_cast<int32_t>(stored.size()));
    return result;
  }

  dos::MemoryFileSystem fs_;
  dos::FileSystem* previous_ = nullptr;
  Store* store_ = nullptr;
};

// In "sub differs", b weighs 0x4D and a 0x42, so the sub-entries give 1, doubled to 2. Page 70000
// wraps to 70000 - 65536 = 4464 and so equals that page. With chapter paging, 2-5 against 2-12
// gives 3, because unlike page strings are not ordered among themselves.
TEST_F(CollationTest, CompareEntry) {
  struct Case {
    const char* name;
    std::string fresh, stored;
    int chapter_paging;
    int expected;
  } cases[] = {
      {"apple before Banana", record("apple", "", "1"), record("Banana", "", "1"), 0, -1},
      {"Banana after apple", record("Banana", "", "1"), record("apple", "", "1"), 0, 1},
      {"Apple before apple", record("Apple", "", "1"), record("apple", "", "1"), 0, -1},
      {"Apple before apples", record("Apple", "", "1"), record("apples", "", "1"), 0, -1},
      {"space before comma", record("a b", "", "1"), record("a,b", "", "1"), 0, -1},
      {"comma after space", record("a,b", "", "1"), record("a b", "", "1"), 0, 1},
      {"quoted after Pear", record("\"Quince\"", "", "1"), record("Pear", "", "1"), 0, 1},
      {"quoted before Rabbit", record("\"Quince\"", "", "1"), record("Rabbit", "", "1"), 0, -1},
      {"stored quote skipped", record("Pear", "", "1"), record("\"Quince\"", "", "1"), 0, -1},
      {"blanks skipped", record(" \t Banana", "", "1"), record("Apple", "", "1"), 0, 1},
      {"empty main first", record("", "x", "1"), record("A", "", "1"), 0, -1},
      {"F equals [", record("xF", "", "7"), record("x[", "", "7"), 0, 0},
      {"sub differs", record("a", "beta", "1"), record("a", "alpha", "1"), 0, 2},
      {"sub quotes skipped", record("a", "\"alpha", "1"), record("a", "beta", "1"), 0, -2},
      {"page lower", record("a", "b", "5"), record("a", "b", "12"), 0, -3},
      {"page higher", record("a", "b", "12"), record("a", "b", "5"), 0, 3},
      {"page equal", record("a", "b", "12"), record("a", "b", "12"), 0, 0},
      {"page without digits is 0", record("a", "", "ix"), record("a", "", "0"), 0, 0},
      {"pages are 16-bit", record("a", "", "70000"), record("a", "", "4464"), 0, 0},
      {"chapter pages identical", record("a", "", "2-5"), record("a", "", "2-5"), 1, 0},
      {"chapter page lower goes after", record("a", "", "2-5"), record("a", "", "2-12"), 1, 3},
      {"chapter page prefix goes after", record("a", "", "2-5"), record("a", "", "2-50"), 1, 3},
      {"chapter page longer goes after", record("a", "", "2-50"), record("a", "", "2-5"), 1, 3},
      {"roman chapter identical", record("a", "", "IV-3"), record("a", "", "IV-3"), 1, 0},
      {"flag is not part of page", record("a", "", "3", 1), record("a", "", "3"), 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.fresh, c.stored, c.chapter_paging, record("zzz", "", "9")), c.expected)
        << c.name;
  }
}

// A stored record cut off by the end of the text compares without reading past it.
TEST_F(CollationTest, CutRecordStopsAtEnd) {
  for (int paging : {0, 1}) {
    // After abc the store's sentinel weighs 0 like the new record's NUL, so both texts match and
    // the page decides: 4 against no digits, or against the sentinel, gives 3. The literal is
    // split because \x12 followed directly by abc would be read as one longer hex escape.
    EXPECT_EQ(compare(record("abc", "", "4"),
                      "\x7F\x12"
                      "abc",
                      paging),
              3);
    // As numbers both pages read as 0 and match; as whole strings they differ, because the
    // sentinel is not a NUL byte.
    EXPECT_EQ(compare(record("abc", "", ""),
                      "\x7F\x12"
                      "abc",
                      paging),
              paging ? 3 : 0);
    EXPECT_EQ(compare(record("abd", "", "4"),
                      "\x7F\x12"
                      "abc",
                      paging),
              1);
  }
}

TEST_F(CollationTest, ReadPageNumber) {
  for (char c : std::string("  1234-5")) store_type(stores, static_cast<uint8_t>(c));
  store_seek(stores, 0);
  EXPECT_EQ(read_page_number(stores), 1234);
  EXPECT_EQ(store_current(stores), '-');
  // The cursor still stands on the hyphen, where no digit follows, so the result is 0.
  EXPECT_EQ(read_page_number(stores), 0);
}

// F and [ both weigh 0x5B, and s weighs 0x80 like the byte 0x80, so different strings can compare
// equal.
TEST(CompareWeighted, Order) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"apple", "Banana", -1}, {"Apple", "apple", -1}, {"apple", "Apple", 1},
      {"Apple", "apples", -1}, {"apples", "Apple", 1}, {"a b", "a,b", -1},
      {"F", "[", 0},           {"s", "\x80", 0},       {"", "", 0},
      {"", "a", -1},           {"same", "same", 0},    {"Zebra", "\xE9t\xE9", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_weighted(bytes(c.a), bytes(c.b)), c.expected) << c.a << " / " << c.b;
  }
}

TEST(CollationTables, LettersAndOtherBytes) {
  EXPECT_EQ(upper_case_table['a'], 'A');
  EXPECT_EQ(upper_case_table['z'], 'Z');
  EXPECT_EQ(upper_case_table['A'], 'A');
  EXPECT_EQ(upper_case_table[0xE9], 0xE9);
  EXPECT_EQ(upper_case_table['{'], '{');
  // Spot values of the letter weights, and the order they make.
  EXPECT_EQ(weight_table['A'], 0x41);
  EXPECT_EQ(weight_table['a'], 0x42);
  EXPECT_EQ(weight_table['P'], 0x79);
  EXPECT_EQ(weight_table['s'], 0x80);
  EXPECT_EQ(weight_table['Z'], 0x94);
  EXPECT_EQ(weight_table['z'], 0x95);
  // Ends at Y, since each step also looks at the next upper-case letter.
  for (int i = 0; i < 25; ++i) {
    EXPECT_LT(weight_table['A' + i], weight_table['a' + i]);
    EXPECT_LT(weight_table['a' + i], weight_table['A' + i + 1]);
  }
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter) {
      EXPECT_EQ(weight_table[c], c);
    }
    // Weight 0 ends a field in compare_entry, so a second byte with that weight would cut texts
    // short.
    EXPECT_EQ(weight_table[c] == 0, c == 0);
  }
}

}  // namespace
