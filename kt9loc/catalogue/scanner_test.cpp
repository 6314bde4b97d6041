/*
 * Checks the document scanner in two ways: hand-worked documents whose trigram hashes are read
 * back from the bitmap, and generated documents indexed by both index_document and a
 * byte-at-a-time reference. In the first, a fake file is indexed into a ContentSignature and its
 * columns become one row set per block, so start_new and clear must come before a second document.
 * In the second, DocumentMaker feeds compare, which runs both scanners into separate directories
 * and demands equal counters, buffers and content files. The reference draws bytes from Reader,
 * turns them into characters in Scanner, and decides on blocks and trigrams in its own
 * index_document.
 */
#include "kt9loc/catalogue/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kt9loc/catalogue/fold_table.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "platform/dos/file.h"

namespace kt9loc {
namespace {

// The hash of a trigram as the rule gives it: (100 c1 + 10 c2 + c3) mod 256.
int tri(const std::string& t) {
  // Where char is signed, a byte such as 0x8E would enter the sum as a negative number; the cast
  // keeps it at 142.
  const auto c = [&](int i) { return static_cast<uint8_t>(t[i]); };
  // For "ABC": 6500 + 660 + 67 = 7227, and 7227 mod 256 = 59.
  return (100 * c(0) + 10 * c(1) + c(2)) % 256;
}

// A set, because a block's bitmap column cannot tell a repeated trigram, or two trigrams with the
// same hash, from a single one.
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

class ScannerTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // One row per hash plus the end row; a block is a column running through the rows.
    bitmap_.assign(SIGNATURE_ROWS * kRowBytes, 0);
    content_.attach(bitmap_.data(), kRowBytes, copy_.data(), dir_, &host_);
    content_.start_new();
  }

  // Reads the columns from 0 up to content_.block, so a document indexed earlier without a restart
  // would show up in the result, and a flush in between would lose blocks from it.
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
    // Blocks run from the top bit down: block 10 is bit 0x20 of the row's byte 1.
    return (bitmap_[row * kRowBytes + b / 8] & (0x80 >> (b % 8))) != 0;
  }

  // Room for 64 blocks, far more than the three that the largest document here makes, so the
  // buffer still holds them when index reads it.
  static constexpr uint32_t kRowBytes = 8;
  ContentSignature content_;
};

// The documents fit in one window, so each must give a single block with its end mark in column 0.
// The expected trigrams are upper case because characters are folded before hashing; 0x84 likewise
// becomes 0x8E.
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
    // Each case writes to column 0 again, so bits left by the case before would pass for trigrams
    // of this one.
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
  // Exactly 256 bytes: the scanner learns of the end only from a further read that gives nothing,
  // and that empty window must not open a second block.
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

// A block changes at the first separator found beyond the first byte of a new window, and the new
// block then starts reading one byte before that window. These documents fix both halves of that
// rule.
TEST_F(ScannerTest, BlocksFollowTheWindowsToWordBoundaries) {
  // A word across the window edge belongs to the earlier block only.
  std::string doc = std::string(250, ' ') + "abcdefgh xyz";
  // The edge falls between "f" and "g". Block 0 reads on to "h"; block 1 starts at the "f" carried
  // over, drops "fgh" as the rest of a word, and begins with "xyz".
  Indexed got = index(doc, ScannerMode::PLAIN);
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.blocks.size(), 2u);
  EXPECT_EQ(got.blocks[0], tris({"ABC", "BCD", "CDE", "DEF", "EFG", "FGH"}));
  EXPECT_EQ(got.blocks[1], tris({"XYZ"}));
  EXPECT_EQ(got.ends, std::vector<int>{1});

  // A word that begins at the first byte of a window after a separator is in both blocks.
  content_.start_new();
  content_.clear();
  // Here the byte before the window is a blank, so nothing is dropped at the restart and "abcd",
  // already read for block 0, is read again for block 1.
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
  // The 700 bytes fill two windows and 188 bytes of a third.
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
    // With 251 blanks in front, the hyphen of "well-" and the full stop of "3.5" are byte 255, the
    // last of the window, so their meaning hangs on bytes the window does not hold.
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
  // The file opens normally and fails at the first read, so the document stops before its block is
  // completed and the block counter stays at 0.
  EXPECT_FALSE(index_document(handle, ScannerMode::PLAIN, &content_, &abandon));
  dos::file_close(handle);
  EXPECT_EQ(content_.block, 0u);
}

// Names shorter than three characters still give a row: "AB" is 10 * 65 + 66 = 716, row 12, and
// "A" is 65, row 1. Rows are compared in the order stored.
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
    // The full length is passed for shorter strings too, which relies on name_ngrams stopping at
    // the NUL.
    const int n = name_ngrams(c.s, NAME_NGRAMS_MAX, rows);
    EXPECT_EQ(std::vector<int>(rows, rows + n), c.rows) << c.s;
  }
}

// The pair 0xA7 and 0xA8 marks the upper end of the extended range: both are punctuation by their
// lower seven bits, but only the first also counts as extended.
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
  // The byte goes out as an int, since a uint8_t would print as a raw character.
  for (const Case& c : cases) EXPECT_EQ(char_class(c.x), c.cls) << std::hex << int(c.x);
}

// ---- The scanner as first written, kept as the reference that the fast one must match ----

namespace reference {

constexpr uint32_t READ_SIZE = 65536;

// Holds the unread bytes in data_ from next_ up to end_. Scanner takes windows with read and looks
// past them with peek, which leaves next_ alone.
class Reader {
 public:
  // One Reader serves many documents, so the end and error flags of the last one must be cleared
  // here, or the next would seem empty.
  void start(int16_t handle) {
    handle_ = handle;
    next_ = end_ = 0;
    at_end_ = failed_ = false;
  }
  int32_t read(uint8_t* out, uint32_t count) {
    fill(count);
    uint32_t n = end_ - next_;
    if (n > count) n = count;
    // An error is held back until the bytes read before it have been handed out; 0 therefore means
    // a true end and -1 a failure.
    if (n == 0 && failed_) return -1;
    std::memcpy(out, data_.data() + next_, n);
    next_ += n;
    return static_cast<int32_t>(n);
  }
  int peek(uint32_t ahead) {
    fill(ahead + 1);
    if (end_ - next_ <= ahead) return -1;
    return data_[next_ + ahead];
  }

 private:
  // Needs need <= READ_SIZE: with a full buffer and more still wanted, the read would ask for 0
  // bytes and its result would be taken for the end. Callers stay far below that, at 256 bytes for
  // a window and a few for peek.
  void fill(uint32_t need) {
    if (end_ - next_ >= need || at_end_) return;
    // The unread bytes move to the front to free the rest of the buffer; the ranges may overlap,
    // hence memmove.
    std::memmove(data_.data(), data_.data() + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
    while (end_ < need && !at_end_) {
      // Asks for as much as fits, not just need, so most windows come from memory. A short read is
      // no end; the loop goes on.
      const int32_t got = dos::file_read(handle_, data_.data() + end_, READ_SIZE - end_);
      if (got <= 0) {
        at_end_ = true;
        failed_ = got < 0;
      } else {
        end_ += static_cast<uint32_t>(got);
      }
    }
  }

  int16_t handle_ = -1;
  uint32_t next_ = 0, end_ = 0;
  bool at_end_ = false, failed_ = false;
  std::vector<uint8_t> data_ = std::vector<uint8_t>(READ_SIZE);
};

// Classes that make a character part of a word by itself. Punctuation is left out because it also
// depends on the byte that follows.
constexpr uint8_t WORD = CLASS_LETTER | CLASS_DIGIT | CLASS_EXTENDED;
// Cells 0 to 64 keep the tail of the previous window and cells 65 to 320 take the current one, so
// the byte just before a window stays readable at CARRY - 1.
constexpr int CELLS = 322, CARRY = 65, DATA = 256;

// pos_ is the cell last taken and limit_ is one past the window's last byte. Calls go start first,
// then next_character; restart_block only when block_ends is true.
class Scanner {
 public:
  Scanner(Reader* reader, ScannerMode mode) : reader_(reader), mode_(mode) {
    std::memset(cell_, 0, sizeof cell_);
  }
  bool start() {
    const int32_t got = reader_->read(cell_ + CARRY, DATA);
    if (got < 0) return false;
    limit_ = CARRY + got;
    // One before the first byte, because next_character steps forward before it reads.
    pos_ = CARRY - 1;
    exhausted_ = got == 0;
    return true;
  }
  // Returns a word character above 0, 0 for a separator or the end, and -1 on a read error. Bytes
  // that vanish make the loop go round again, so a word broken across lines comes out as one run.
  int next_character() {
    for (;;) {
      ++pos_;
      if (pos_ >= limit_) {
        if (exhausted_) return 0;
        const int r = refill();
        if (r <= 0) return r;
      }
      const uint8_t b = cell_[pos_];
      uint8_t ch = b;
      if (mode_ == ScannerMode::PLAIN) {
        // The escape counts only when the third byte is 0x1C; otherwise the byte is treated like
        // any other.
        if ((b == 0x1B || b == 0x9B) && look(2) == 0x1C) {
          ch = look(1);
          // Leaves pos_ on the closing byte, so later looks see what follows the whole sequence.
          // An escaped hyphen before CR LF thus joins a word just as a bare one does.
          pos_ += 2;
        } else {
          ch = b & 0x7F;
        }
      }
      // Must come before the hyphen and class tests, which judge the folded character, and makes
      // "the" and "THE" hash alike.
      ch = fold_char(ch);
      if (ch == '-') {
        // The following bytes are compared as they stand, without dropping the top bit even in
        // PLAIN mode: 0x8D after a hyphen is no line end, and the hyphen separates.
        const uint8_t after = look(1);
        if (after == 0x0D) {
          // In "well-\r\nknown" the hyphen is byte 4; pos_ goes to 6 and the step at the loop's
          // top reaches the "k" at 7.
          pos_ += look(2) == 0x0A ? 2 : 1;
          continue;
        }
        if (after == 0x7F && look(2) == 0x03) {
          // Takes a third byte whatever its value, which is why the X in "well-\x7F\x03Xknown"
          // disappears.
          pos_ += 3;
          continue;
        }
        return 0;
      }
      const uint8_t cls = char_class(ch);
      // The stop in "3.5" stays because "5" is no space; in "end. " it separates. Past the end
      // look gives a blank, so "abc." ends in a separator. A character with both CLASS_PUNCTUATION
      // and CLASS_EXTENDED fails here before a blank but passes the next test.
      if ((cls & CLASS_PUNCTUATION) != 0 && (char_class(look(1)) & CLASS_SPACE) == 0) return ch;
      if ((cls & WORD) != 0) return ch;
      return 0;
    }
  }
  // limit_ falls back to CARRY when a read brings nothing, not when the last bytes have been
  // taken.
  bool exhausted() const { return limit_ == CARRY; }
  // A separator in the window's first cell does not count. If "abc" ends one window and " xyz "
  // starts the next, "xyz" still goes into the old block and is read again for the new one.
  bool block_ends() const { return refilled_ && pos_ > CARRY; }
  void restart_block() {
    refilled_ = false;
    // The next step lands on CARRY - 1, the previous window's last byte, which tells whether the
    // window opened in the middle of a word.
    pos_ = CARRY - 2;
  }
  int refills = 0;

 private:
  uint8_t look(int ahead) {
    const int at = pos_ + ahead;
    if (at < limit_) return cell_[at];
    // The reader's next unread byte is the one right after the window, so the distance from limit_
    // is the peek offset.
    const int b = reader_->peek(static_cast<uint32_t>(at - limit_));
    return b < 0 ? 0x20 : static_cast<uint8_t>(b);
  }
  // Returns 1 with pos_ on a readable byte, 0 at the end, -1 on an error. It repeats because a
  // hyphen's skip can carry pos_ past a short last window, where the cell still holds a byte of
  // the window before.
  int refill() {
    do {
      std::memcpy(cell_, cell_ + DATA, CARRY);
      const int32_t got = reader_->read(cell_ + CARRY, DATA);
      if (got < 0) return -1;
      limit_ = CARRY + got;
      // Keeps pos_ on the same place in the document after the shift; a skip that ran two bytes
      // over the edge lands two cells into the new window.
      pos_ -= DATA;
      refilled_ = true;
      ++refills;
      if (got == 0) {
        exhausted_ = true;
        return 0;
      }
    } while (pos_ >= limit_);
    return 1;
  }

  Reader* reader_;
  ScannerMode mode_;
  int limit_ = CARRY, pos_ = CARRY - 1;
  bool refilled_ = false, exhausted_ = false;
  uint8_t cell_[CELLS];
};

// Block changes and the end are decided between words, so a word that crosses an edge is hashed
// whole into the block where it began.
bool index_document(int16_t handle, ScannerMode mode, ContentSignature* content) {
  if (!content->start_document()) return false;
  static Reader reader;
  reader.start(handle);
  Scanner scanner(&reader, mode);
  if (!scanner.start()) return false;
  for (;;) {
    // Asked before block_ends, since the final empty refill also sets refilled_ and could
    // otherwise add an empty block.
    if (scanner.exhausted()) return content->end_of_document();
    int c1, c2, c3;
    if (scanner.block_ends()) {
      if (!content->next_block()) return false;
      scanner.restart_block();
      // Drops the rest of a word cut by the window edge, whose trigrams are in the earlier block
      // already. When the byte before the window is a separator, the loop ends at once.
      while ((c1 = scanner.next_character()) > 0) {
      }
      if (c1 < 0) return false;
    }
    if ((c1 = scanner.next_character()) <= 0) {
      if (c1 < 0) return false;
      continue;
    }
    if ((c2 = scanner.next_character()) <= 0) {
      if (c2 < 0) return false;
      continue;
    }
    // Slides by one character per hash; words of one or two characters have left through the
    // continues above and report nothing.
    while ((c3 = scanner.next_character()) > 0) {
      content->set_hash(static_cast<uint8_t>((100 * c1 + 10 * c2 + c3) % 256));
      c1 = c2;
      c2 = c3;
    }
    if (c3 < 0) return false;
  }
}

}  // namespace reference

// Documents that stress every rule of the scanner: random bytes, text of the special bytes,
// long words, and the special sequences placed across window edges and at the end.
class DocumentMaker {
 public:
  static constexpr int FLAVOURS = 5;
  explicit DocumentMaker(uint32_t seed) : seed_(seed) {}

  // Flavours 0 to 4 are raw bytes, letters mixed with special bytes, words of about 300 letters,
  // short words with sequences laid over the edges, and prose. One random number serves several
  // choices: its remainder picks the kind, its quotient the character.
  std::string make(size_t length, int flavour) {
    static const uint8_t SPECIALS[] = {'-',  '\r', '\n', 0x7F, 0x03, 0x1B, 0x9B, 0x1C, '.',  '\'',
                                       0x84, 0xE5, 0x01, 0xA0, 0x09, 0xAD, 0xFF, 0x81, 0xE1, '3'};
    static const char* const SEQUENCES[] = {"-\r\n",        "-\r",       "-\x7F\x03X",
                                            "\x1B\x84\x1C", "\x9B-\x1C", "\x1B-\x1C\r\n",
                                            "-\x7F",        "a.b",       "x. y"};
    std::string doc;
    while (doc.size() < length) {
      const uint32_t r = next();
      switch (flavour) {
        case 0:
          doc.push_back(static_cast<char>(r & 0xFF));
          break;
        case 1:
          if (r % 100 < 55)
            doc.push_back(static_cast<char>('a' + r / 100 % 26));
          else if (r % 100 < 70)
            doc.push_back(' ');
          else
            doc.push_back(static_cast<char>(SPECIALS[r / 100 % sizeof SPECIALS]));
          break;
        case 2:
          doc.push_back(r % 300 == 0 ? ' ' : static_cast<char>('A' + r / 300 % 26));
          break;
        case 3:
          doc.push_back(r % 6 == 0 ? ' ' : static_cast<char>('a' + r / 6 % 26));
          break;
        default: {
          // Prose: words of letters and digits, capitals, punctuation inside words and
          // before blanks, line ends, and now and then a byte of the upper half.
          static const char* const PIECES[] = {" ", " ", ", ", ". ", "\r\n", "'", ".",    ":",
                                               "(", ")", "!",  "\t", "  ",   "3", "1987", "E.G."};
          const uint32_t kind = r % 100;
          if (kind < 70)
            doc.push_back(static_cast<char>((r / 100 % 5 == 0 ? 'A' : 'a') + r / 500 % 26));
          else if (kind < 97)
            doc += PIECES[r / 100 % (sizeof PIECES / sizeof *PIECES)];
          else
            doc.push_back(static_cast<char>(0x80 + r / 100 % 128));
          break;
        }
      }
    }
    // A prose piece can be several bytes long and overshoot the length.
    doc.resize(length);
    if (flavour == 3) {
      // Special sequences just before and after every window edge and at the very end.
      for (size_t edge = 256; edge <= length + 256; edge += 256) {
        const char* s = SEQUENCES[next() % (sizeof SEQUENCES / sizeof *SEQUENCES)];
        const size_t n = std::strlen(s);
        // The start falls 0 to 5 bytes before the edge, for edge 256 at 251 to 256, so a sequence
        // may end before it, straddle it or begin on it.
        const size_t at = std::min(edge, length) >= 5 ? std::min(edge, length) - 5 + next() % 6 : 0;
        for (size_t i = 0; i < n && at + i < length; ++i) doc[at + i] = s[i];
      }
    }
    return doc;
  }
  uint32_t next() {
    // Unsigned overflow wraps, which is the generator's modulus. The low eight bits are dropped
    // because they repeat after short periods. A fixed seed makes a failing document come back on
    // the next run.
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }

 private:
  uint32_t seed_;
};

// The reference and the fast scanner index the same documents into two catalogues, each in
// its own directory; counters, buffers and content files must agree byte for byte.
class ScannerDifferentialTest : public RunTest {
 protected:
  // attach points content at the buffers of its own Side, so a Side must not be copied or have its
  // vectors resized after prepare.
  struct Side {
    std::vector<uint8_t> bitmap, copy;
    ContentSignature content;
    char dir[8];
  };
  void prepare(Side* side, const char* dir, uint32_t row_bytes) {
    std::snprintf(side->dir, sizeof side->dir, "%s", dir);
    if (!fs_.exists(dir)) fs_.add_dir(dir);
    for (int d = 0; d < CONTENT_FILES_MAX; ++d) {
      char name[CONTENT_FILE_NAME_SIZE];
      content_file_name(d, name);
      // compare reuses the two directories many times in one test, and a file left from an earlier
      // round would be compared as if this one had written it. A missing file is no error.
      dos::file_delete((std::string(dir) + "/" + name).c_str());
    }
    side->bitmap.assign(SIGNATURE_ROWS * row_bytes, 0);
    side->copy.assign(COPY_BUFFER_SIZE, 0);
    side->content.attach(side->bitmap.data(), row_bytes, side->copy.data(), side->dir, &host_);
    side->content.start_new();
  }
  bool run(Side* side, const std::string& doc, ScannerMode mode, bool fast) {
    fs_.add_file("DOC.TXT", doc);
    const int16_t handle = dos::file_open("DOC.TXT", dos::OPEN_READ);
    EXPECT_GE(handle, 0);
    bool abandon = false;
    const bool ok = fast ? index_document(handle, mode, &side->content, &abandon)
                         : reference::index_document(handle, mode, &side->content);
    dos::file_close(handle);
    return ok;
  }
  // Indexes the documents one after another into both catalogues and compares them.
  void compare(const std::vector<std::string>& docs, ScannerMode mode, uint32_t row_bytes,
               const std::string& what) {
    Side ref, fast;
    prepare(&ref, "REF", row_bytes);
    prepare(&fast, "NEW", row_bytes);
    for (size_t i = 0; i < docs.size(); ++i) {
      const bool ref_ok = run(&ref, docs[i], mode, false);
      const bool fast_ok = run(&fast, docs[i], mode, true);
      // Results must agree rather than be true: a document that both scanners refuse counts as a
      // match.
      ASSERT_EQ(ref_ok, fast_ok) << what << " document " << i;
      ASSERT_EQ(ref.content.block, fast.content.block) << what << " document " << i;
      ASSERT_EQ(ref.content.position, fast.content.position) << what << " document " << i;
      ASSERT_EQ(ref.content.row_length, fast.content.row_length) << what << " document " << i;
      ASSERT_EQ(ref.content.last_block, fast.content.last_block) << what << " document " << i;
      // Compared as a plain truth value, so a mismatch does not print whole buffers.
      ASSERT_TRUE(ref.bitmap == fast.bitmap) << what << " document " << i;
    }
    // Flushed blocks have left the buffer, so their bits are checked in the files, including that
    // a file exists on both sides or on neither.
    for (int d = 0; d < CONTENT_FILES_MAX; ++d) {
      char name[CONTENT_FILE_NAME_SIZE];
      content_file_name(d, name);
      std::string a, b;
      const bool has_a = fs_.get_file(std::string("REF/") + name, &a);
      const bool has_b = fs_.get_file(std::string("NEW/") + name, &b);
      ASSERT_EQ(has_a, has_b) << what << " " << name;
      ASSERT_TRUE(a == b) << what << " " << name;
    }
  }
};

// Every way the fast scanner can take a run of bytes: 32 at a time where the processor can,
// and the narrower ways.
template <typename F>
void each_way(F f) {
  for (bool wide : {true, false}) {
    const bool before = use_wide_scan(wide);
    f(wide ? "wide " : "narrow ");
    // Puts the setting back for later tests; an early return inside f ends just f, so this line is
    // still reached.
    use_wide_scan(before);
  }
}

TEST_F(ScannerDifferentialTest, FastScannerMatchesTheReference) {
  std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 63, 64, 65, 66, 67};
  // Four bytes either side of an edge cover the longest special sequences, which then end before,
  // on or after it.
  for (size_t edge : {256, 322, 512, 768, 1024})
    for (size_t d = edge - 4; d <= edge + 4; ++d) lengths.push_back(d);
  DocumentMaker maker(20261222);
  for (int i = 0; i < 60; ++i) lengths.push_back(maker.next() % 4000);
  // The maker's state runs on between the two ways, so wide and narrow scans see different
  // documents.
  each_way([&](const std::string& way) {
    int group = 0;
    for (int flavour = 0; flavour < DocumentMaker::FLAVOURS; ++flavour) {
      for (ScannerMode mode : {ScannerMode::PLAIN, ScannerMode::DOCUMENT}) {
        // Several documents per catalogue, so that blocks and flushes run across documents;
        // one byte per row flushes every eight blocks.
        for (size_t first = 0; first < lengths.size(); first += 6, ++group) {
          std::vector<std::string> docs;
          for (size_t i = first; i < lengths.size() && i < first + 6; ++i)
            docs.push_back(maker.make(lengths[i], flavour));
          // One byte gives 8 blocks per buffer, three give 24 and 64 give 512, so flushes come
          // often, sometimes or hardly.
          const uint32_t row_bytes = group % 3 == 0 ? 1 : group % 3 == 1 ? 3 : 64;
          compare(docs, mode, row_bytes,
                  way + "flavour " + std::to_string(flavour) + " group " + std::to_string(group));
          // A fatal assertion leaves only compare, so the loops must stop themselves.
          if (HasFatalFailure()) return;
        }
      }
    }
  });
}

TEST_F(ScannerDifferentialTest, LongDocumentsAcrossTheReadBuffer) {
  DocumentMaker maker(7);
  each_way([&](const std::string& way) {
    for (ScannerMode mode : {ScannerMode::PLAIN, ScannerMode::DOCUMENT}) {
      // The lengths pass 65536 once or twice, so windows and looks ahead meet the point where the
      // reader must fetch more. With 1024 bytes per row there is room for 8192 blocks, against
      // about 1045 windows here.
      compare({maker.make(65536 + 300, 3), maker.make(65536 * 2 + 1, 1), maker.make(70000, 4)},
              mode, 1024, way + "long");
      if (HasFatalFailure()) return;
    }
  });
}

}  // namespace
}  // namespace kt9loc
