#include "kt9loc/catalogue/scanner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kt9loc/catalogue/test_support.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/dos/file.h"

namespace kt9loc {
namespace {

// The hash of a trigram as the rule gives it: (100 c1 + 10 c2 + c3) mod 256.
int tri(const std::string& t) {
  const auto c = [&](int i) { return static_cast<uint8_t>(t[i]); };
  return (100 * c(0) + 10 * c(1) + c(2)) % 256;
}

std::set<int> tris(const std::vector<std::string>& trigrams) {
  std::set<int> out;
  for (const std::string& t : trigrams) out.insert(tri(t));
  return out;
}

// What indexing one document left: the hash rows of each block and the end marks.
struct Indexed {
  bool ok = false;
  std::vector<std::set<int>> blocks;
  std::vector<int> ends;  // blocks with their end-row bit
};

class ScannerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    use_message_file(catalogue_messages());
    bitmap_.assign(SIGNATURE_ROWS * kRowBytes, 0);
    copy_.assign(COPY_BUFFER_SIZE, 0);
    RunState& st = run_state();
    st.bitmap_buffer = bitmap_.data();
    st.bitmap_size = static_cast<uint32_t>(bitmap_.size());
    st.row_bytes = kRowBytes;
    st.copy_buffer = copy_.data();
    fs_.add_dir("CAT");
    std::snprintf(parameters().catalogue_dir, DIRECTORY_SIZE, "CAT");
    content_.attach(bitmap_.data(), kRowBytes, copy_.data(), parameters().catalogue_dir);
    content_.start_new();
  }
  void TearDown() override {
    run_state() = RunState{};
    ShellTest::TearDown();
  }

  Indexed index(const std::string& bytes, ScannerMode mode) {
    fs_.add_file("DOC.TXT", bytes);
    const int16_t handle = dos::file_open("DOC.TXT", dos::OPEN_READ);
    EXPECT_GE(handle, 0);
    Indexed out;
    bool abandon = false;
    out.ok = index_document(handle, mode, &content_, &abandon);
    dos::file_close(handle);
    for (uint32_t b = 0; b < content_.block; ++b) {
      std::set<int> rows;
      for (int r = 0; r < END_ROW; ++r)
        if (bit(r, b)) rows.insert(r);
      out.blocks.push_back(rows);
      if (bit(END_ROW, b)) out.ends.push_back(static_cast<int>(b));
    }
    return out;
  }

  bool bit(int row, uint32_t b) const {
    return (bitmap_[row * kRowBytes + b / 8] & (0x80 >> (b % 8))) != 0;
  }

  static constexpr uint32_t kRowBytes = 8;
  std::vector<uint8_t> bitmap_, copy_;
  ContentSignature content_;
};

TEST_F(ScannerTest, WordsOfOneBlock) {
  struct Case {
    const char* name;
    std::string bytes;
    ScannerMode mode;
    std::vector<std::string> trigrams;
  };
  const ScannerMode P = ScannerMode::PLAIN, D = ScannerMode::DOCUMENT;
  const std::string umlaut_a(1, '\x8E');
  const Case cases[] = {
      {"hyphen separates", "well-known", P, {"WEL", "ELL", "KNO", "NOW", "OWN"}},
      {"hyphen at CR LF", "well-\r\nknown", P, {"WEL", "ELL", "LLK", "LKN", "KNO", "NOW", "OWN"}},
      {"hyphen at CR", "well-\rknown", P, {"WEL", "ELL", "LLK", "LKN", "KNO", "NOW", "OWN"}},
      {"hyphen before 7F 03",
       std::string("well-\x7F\x03Xknown"),
       P,
       {"WEL", "ELL", "LLK", "LKN", "KNO", "NOW", "OWN"}},
      {"plain drops the top bit",
       "b\xE5"
       "d",
       P,
       {"BED"}},
      {"escaped character",
       "a\x1B\x84\x1C"
       "b",
       P,
       {"A" + umlaut_a + "B"}},
      {"escaped with 9B",
       "a\x9B\x84\x1C"
       "b",
       P,
       {"A" + umlaut_a + "B"}},
      {"document mode keeps bytes",
       "a\x84"
       "b",
       D,
       {"A" + umlaut_a + "B"}},
      {"document mode upper letter",
       "b\xE5"
       "d",
       D,
       {"B\xE5"
        "D"}},
      {"control byte separates",
       "abc\x01"
       "def",
       D,
       {"ABC", "DEF"}},
      {"plain control byte separates",
       "abc\x81\x01"
       "def",
       P,
       {"ABC", "DEF"}},
      {"full stop inside a number", "3.5", P, {"3.5"}},
      {"full stop before a blank", "end. Next", P, {"END", "NEX", "EXT"}},
      {"apostrophe inside a word", "o'clock", P, {"O'C", "'CL", "CLO", "LOC", "OCK"}},
      {"punctuation at the end", "abc.", P, {"ABC"}},
      {"short words report nothing", "a be ab", P, {}},
      {"extended letter in plain mode",
       "a\x1B\xA6\x1C"
       "b",
       P,
       {"A\xA6"
        "B"}},
  };
  for (const Case& c : cases) {
    content_.start_new();
    content_.clear();
    const Indexed got = index(c.bytes, c.mode);
    ASSERT_TRUE(got.ok) << c.name;
    ASSERT_EQ(got.blocks.size(), 1u) << c.name;
    EXPECT_EQ(got.blocks[0], tris(c.trigrams)) << c.name;
    EXPECT_EQ(got.ends, std::vector<int>{0}) << c.name;
    EXPECT_EQ(content_.last_block, 0u) << c.name;
  }
}

TEST_F(ScannerTest, EmptyAndFullWindowDocumentsHaveOneBlock) {
  Indexed got = index("", ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 1u);
  EXPECT_TRUE(got.blocks[0].empty());
  EXPECT_EQ(got.ends, std::vector<int>{0});

  content_.start_new();
  content_.clear();
  got = index("abc" + std::string(253, ' '), ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 1u);
  EXPECT_EQ(got.blocks[0], tris({"ABC"}));

  // One word through two windows ends with the document, without a second block.
  content_.start_new();
  content_.clear();
  got = index(std::string(512, 'a'), ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.blocks.size(), 1u);
}

TEST_F(ScannerTest, BlocksFollowTheWindowsToWordBoundaries) {
  // A word across the window edge belongs to the earlier block only.
  std::string doc = std::string(250, ' ') + "abcdefgh xyz";
  Indexed got = index(doc, ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 2u);
  EXPECT_EQ(got.blocks[0], tris({"ABC", "BCD", "CDE", "DEF", "EFG", "FGH"}));
  EXPECT_EQ(got.blocks[1], tris({"XYZ"}));
  EXPECT_EQ(got.ends, std::vector<int>{1});

  // A word that begins at the first byte of a window after a separator is in both blocks.
  content_.start_new();
  content_.clear();
  got = index(std::string(256, ' ') + "abcd efg", ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 2u);
  EXPECT_EQ(got.blocks[0], tris({"ABC", "BCD"}));
  EXPECT_EQ(got.blocks[1], tris({"ABC", "BCD", "EFG"}));

  // Three windows of short words give three blocks.
  content_.start_new();
  content_.clear();
  std::string words;
  while (words.size() < 700) words += "the ";
  got = index(words, ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 3u);
  for (const auto& block : got.blocks) EXPECT_EQ(block, tris({"THE"}));
}

TEST_F(ScannerTest, LookAheadSeesTheBytesBeyondTheWindow) {
  struct Case {
    const char* name;
    std::string tail;  // starts at byte 251, the window's last five bytes
    ScannerMode mode;
    std::vector<std::string> trigrams;
  };
  const Case cases[] = {
      {"hyphen before CR LF of the next window",
       "well-\r\nknown",
       ScannerMode::PLAIN,
       {"WEL", "ELL", "LLK", "LKN", "KNO", "NOW", "OWN"}},
      {"escaped character across the edge",
       "   ab\x1B\x84\x1C"
       "cd",
       ScannerMode::PLAIN,
       {"AB\x8E",
        "B\x8E"
        "C",
        "\x8E"
        "CD"}},
      {"full stop before a next-window letter", "   3.5", ScannerMode::PLAIN, {"3.5"}},
  };
  for (const Case& c : cases) {
    content_.start_new();
    content_.clear();
    const Indexed got = index(std::string(251, ' ') + c.tail, c.mode);
    ASSERT_TRUE(got.ok) << c.name;
    ASSERT_EQ(got.blocks.size(), 1u) << c.name;
    EXPECT_EQ(got.blocks[0], tris(c.trigrams)) << c.name;
  }
}

TEST_F(ScannerTest, SkipPastAShortLastWindowEndsTheDocument) {
  // The hyphen's skip lands beyond the three bytes of the last window; the cell there still
  // holds byte 3 of the first window, which must not come back as a character.
  std::string doc = "   Z" + std::string(248, ' ') + "abc-" + "\x7F\x03X";
  const Indexed got = index(doc, ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 1u);
  EXPECT_EQ(got.blocks[0], tris({"ABC"}));
}

TEST_F(ScannerTest, ReadErrorFailsTheDocument) {
  fs_.add_file("BAD.TXT", "some text");
  fs_.fail_reads_of("BAD.TXT");
  const int16_t handle = dos::file_open("BAD.TXT", dos::OPEN_READ);
  ASSERT_GE(handle, 0);
  bool abandon = false;
  EXPECT_FALSE(index_document(handle, ScannerMode::PLAIN, &content_, &abandon));
  dos::file_close(handle);
  EXPECT_EQ(content_.block, 0u);
}

TEST(NameNgrams, RowsOfNameParts) {
  struct Case {
    const char* s;
    std::vector<int> rows;
  };
  // LET 8374, ETT 7824, TTE 9309, TER 9172, .DO 5359, DOC 7657, AB 716 (mod 64).
  const Case cases[] = {
      {"LETTER", {54, 16, 29, 20}},
      {"letter", {54, 16, 29, 20}},
      {".DOC", {47, 41}},
      {"A", {1}},
      {"AB", {12}},
      {"", {}},
  };
  for (const Case& c : cases) {
    uint8_t rows[NAME_NGRAMS_MAX];
    const int n = name_ngrams(c.s, NAME_NGRAMS_MAX, rows);
    EXPECT_EQ(std::vector<int>(rows, rows + n), c.rows) << c.s;
  }
}

TEST(CharacterClasses, UpperHalfRepeatsLowerHalf) {
  struct Case {
    uint8_t x;
    uint8_t cls;
  };
  const Case cases[] = {
      {'A', CLASS_LETTER},
      {0xC1, CLASS_LETTER},
      {0xE1, CLASS_LETTER | CLASS_EXTENDED},
      {'5', CLASS_DIGIT},
      {0xB5, CLASS_DIGIT},
      {0x0D, CLASS_SPACE},
      {0xA0, CLASS_SPACE | CLASS_EXTENDED},
      {0x8A, CLASS_SPACE | CLASS_EXTENDED},
      {'~', CLASS_PUNCTUATION},
      {0xFE, CLASS_PUNCTUATION},
      {0xA7, CLASS_PUNCTUATION | CLASS_EXTENDED},
      {0x80, CLASS_EXTENDED},
      {0xA8, CLASS_PUNCTUATION},
      {0x7F, 0},
      {0xFF, 0},
      {0x01, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(char_class(c.x), c.cls) << std::hex << int(c.x);
}

}  // namespace
}  // namespace kt9loc
