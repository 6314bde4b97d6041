// Tests of kt9find: query words read as the scanner reads text, catalogues laid out by hand
// in memory (block ranges over two content files, ranking, every inconsistency refused),
// verification of documents, and the real kt9loc and kt9find over a small directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"
#include "tools/kt9find/catalogue_reader.h"
#include "tools/kt9find/folded_text.h"
#include "tools/kt9find/query.h"
#include "tools/kt9find/verify.h"

namespace kt9find {
namespace {

// Hash rows worked out by hand: (100 c1 + 10 c2 + c3) mod 256 of the folded letters.
constexpr int ROW_FOX = 198;  // 7000 + 790 + 88 = 7878
constexpr int ROW_DOG = 237;  // 6800 + 790 + 71 = 7661
constexpr int ROW_OXE = 145;  // 7900 + 880 + 69 = 8849 (of FOXES)

std::string words_of(const std::vector<Term>& terms) {
  std::string out;
  for (const Term& t : terms) {
    if (!out.empty()) out += ' ';
    out.append(reinterpret_cast<const char*>(t.chars), static_cast<size_t>(t.length));
  }
  return out;
}

TEST(ParseQuery, ReadsWordsAsTheScannerReadsText) {
  struct Case {
    std::vector<std::string> words;
    std::string terms;
  };
  const Case cases[] = {
      {{"Fox"}, "FOX"},
      {{"well-known"}, "WELL KNOWN"},
      {{"o'clock", "e.g."}, "O'CLOCK E.G"},
      {{"3.5"}, "3.5"},
      {{"K\xC3\xA4se"},
       "K\x8E"
       "SE"},                          // UTF-8 a-umlaut: 0x84, folded to 0x8E
      {{"\xC3\xA9t\xC3\xA9"}, "ETE"},  // e-acute folds to E
      {{"\xC3\x89"
        "cole"},
       "\x90"
       "COLE"},  // E-acute stays 0x90
      {{"K\x84se"},
       "K\x8E"
       "SE"},  // a byte of the PC character set as it is
      {{"of"}, "OF"},
  };
  for (const Case& c : cases) {
    std::vector<Term> terms;
    std::string err;
    ASSERT_TRUE(parse_query(c.words, &terms, &err)) << c.words[0] << ": " << err;
    EXPECT_EQ(words_of(terms), c.terms) << c.words[0];
  }
  std::vector<Term> terms;
  std::string err;
  ASSERT_TRUE(parse_query({"of", "fox"}, &terms, &err));
  EXPECT_FALSE(terms[0].indexed());
  EXPECT_TRUE(terms[1].indexed());
}

TEST(ParseQuery, RefusesWhatCannotBeSearched) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  const Case cases[] = {
      {{"---"}, "no word characters"},
      {{"fox", ", ."}, "no word characters"},
      {{"..."}, "no word characters"},  // punctuation alone, though the scanner reads ".."
      {{"fox", "-- .?!"}, "no word characters"},
      {{"\xE2\x82\xAC"
        "uro"},
       "outside the PC character set"},
      {{std::string(TERM_MAX + 1, 'a')}, "longer than"},
      {{std::string(TERMS_MAX + 1, 'a') + ""}, nullptr},  // one long word is fine
      {std::vector<std::string>(TERMS_MAX + 1, "fox"), "more than"},
  };
  for (const Case& c : cases) {
    std::vector<Term> terms;
    std::string err;
    if (c.error == nullptr) {
      EXPECT_TRUE(parse_query(c.words, &terms, &err)) << err;
      continue;
    }
    EXPECT_FALSE(parse_query(c.words, &terms, &err)) << c.words[0];
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

// A catalogue laid out by hand in the memory file system under CAT.
struct HandRecord {
  const char* name;
  uint32_t first, last;
  char state;
};
struct Bit {
  uint32_t block;
  int row;
};

void put16(std::string* s, size_t at, uint16_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string control_file(const std::vector<HandRecord>& records, uint32_t last, uint16_t d) {
  const size_t n = records.size();
  const size_t s = (n + 7) / 8;
  std::string ctl(210 + 31 * n + 64 * s, '\0');
  put16(&ctl, 0, static_cast<uint16_t>(n));
  uint16_t dead = 0;
  for (const HandRecord& r : records) dead += r.state == 'D';
  put16(&ctl, 2, dead);
  put16(&ctl, 4, d);
  put32(&ctl, 6, last);
  for (int e = 0; e < 40; ++e) ctl[10 + 5 * e] = '.';
  for (size_t i = 0; i < n; ++i) {
    const size_t at = 210 + 31 * i;
    ctl.replace(at, std::string(records[i].name).size(), records[i].name);
    put32(&ctl, at + 13, records[i].first);
    put32(&ctl, at + 17, records[i].last);
    put32(&ctl, at + 21, 1000);
    ctl[at + 29] = records[i].state;
  }
  return ctl;
}

// Content files for blocks 0 .. last with the given bits set.
std::vector<std::string> content_files(uint32_t last, const std::vector<Bit>& bits) {
  std::vector<std::string> files;
  for (uint32_t f = 0; f <= last / 81920; ++f) {
    const uint32_t blocks = f < last / 81920 ? 81920 : last % 81920 + 1;
    files.emplace_back(257 * ((blocks + 7) / 8), '\0');
  }
  for (const Bit& b : bits) {
    std::string& file = files[b.block / 81920];
    const size_t l = file.size() / 257;
    const uint32_t j = b.block % 81920;
    file[l * static_cast<size_t>(b.row) + j / 8] |= static_cast<char>(0x80 >> (j % 8));
  }
  return files;
}

// ALPHA holds FOX in block 1 and DOG in block 2; BETA both in block 3; GAMMA is dead; DELTA
// runs from file 0 into file 1 and holds FOX in blocks 81921 and 81925, DOG in 81925.
const std::vector<HandRecord> HAND_RECORDS = {
    {"ALPHA.TXT", 0, 2, 'A'},
    {"BETA.TXT", 3, 3, 'A'},
    {"GAMMA.TXT", 4, 4, 'D'},
    {"DELTA.TXT", 5, 81925, 'I'},
};
const std::vector<Bit> HAND_BITS = {
    {1, ROW_FOX}, {2, ROW_DOG},     {3, ROW_FOX},     {3, ROW_DOG},     {4, ROW_FOX},
    {4, ROW_DOG}, {81921, ROW_FOX}, {81925, ROW_FOX}, {81925, ROW_DOG}, {81925, 256},
};
constexpr uint32_t HAND_LAST = 81925;

class HandCatalogue : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = dos::set_file_system(&fs_); }
  void TearDown() override { dos::set_file_system(previous_); }

  void lay_out(const std::string& ctl, const std::vector<std::string>& files) {
    fs_.add_file("CAT/kt9loc.ctl", ctl);
    for (size_t f = 0; f < files.size(); ++f)
      fs_.add_file("CAT/kt9loc" + std::to_string(f) + ".tdx", files[f]);
  }
  void lay_out_default() {
    lay_out(control_file(HAND_RECORDS, HAND_LAST, 1), content_files(HAND_LAST, HAND_BITS));
  }
  // Names and counts of the candidates of a query.
  std::string search(const std::vector<std::string>& words) {
    Catalogue cat;
    std::string err;
    EXPECT_TRUE(read_catalogue("CAT", &cat, &err)) << err;
    std::vector<Term> terms;
    EXPECT_TRUE(parse_query(words, &terms, &err)) << err;
    std::vector<Candidate> found;
    EXPECT_TRUE(find_candidates(cat, terms, &found, &err)) << err;
    std::string out;
    for (const Candidate& c : found)
      out += std::string(cat.records[c.record].name) + " " + std::to_string(c.all_blocks) + "/" +
             std::to_string(c.word_blocks) + "/" + std::to_string(c.blocks) + ";";
    return out;
  }

  dos::MemoryFileSystem fs_;
  dos::FileSystem* previous_ = nullptr;
};

TEST_F(HandCatalogue, ReadsRecordsAndContentFiles) {
  lay_out_default();
  Catalogue cat;
  std::string err;
  ASSERT_TRUE(read_catalogue("CAT", &cat, &err)) << err;
  EXPECT_EQ(cat.record_count, 4);
  EXPECT_EQ(cat.dead_count, 1);
  EXPECT_EQ(cat.content_files, 2);
  EXPECT_EQ(cat.row_bytes, (std::vector<uint32_t>{10240, 1}));
  EXPECT_STREQ(cat.records[3].name, "DELTA.TXT");
  EXPECT_EQ(cat.records[3].last, 81925u);
  EXPECT_EQ(cat.records[3].state, 'I');
}

TEST_F(HandCatalogue, RanksDocumentsByBlocksHoldingEveryWord) {
  lay_out_default();
  // blocks with every word / candidate blocks summed over the words / blocks; ranked by
  // the share of blocks with every word.
  EXPECT_EQ(search({"fox", "dog"}), "BETA.TXT 1/2/1;DELTA.TXT 1/3/81921;ALPHA.TXT 0/2/3;");
  EXPECT_EQ(search({"FOX"}), "BETA.TXT 1/1/1;ALPHA.TXT 1/1/3;DELTA.TXT 2/2/81921;");
  // FOXES needs rows OXE and XES too, set in no block.
  EXPECT_EQ(search({"foxes"}), "");
  // A short word gives no trigram: every live document stays a candidate.
  EXPECT_EQ(search({"ox"}), "ALPHA.TXT 3/0/3;BETA.TXT 1/0/1;DELTA.TXT 81921/0/81921;");
  EXPECT_EQ(search({"ox", "dog"}), "BETA.TXT 1/1/1;ALPHA.TXT 1/1/3;DELTA.TXT 1/1/81921;");
}

TEST_F(HandCatalogue, OneWordNeedsAllItsTrigramsInOneBlock) {
  // OXE and FOX set in different blocks of one document: FOXE is no candidate.
  std::vector<Bit> bits = HAND_BITS;
  bits.push_back({0, ROW_OXE});
  lay_out(control_file(HAND_RECORDS, HAND_LAST, 1), content_files(HAND_LAST, bits));
  EXPECT_EQ(search({"foxe"}), "");
  bits.push_back({1, ROW_OXE});
  lay_out(control_file(HAND_RECORDS, HAND_LAST, 1), content_files(HAND_LAST, bits));
  EXPECT_EQ(search({"foxe"}), "ALPHA.TXT 1/1/3;");
}

TEST_F(HandCatalogue, RefusesAnInconsistentCatalogue) {
  const std::string good = control_file(HAND_RECORDS, HAND_LAST, 1);
  const std::vector<std::string> files = content_files(HAND_LAST, HAND_BITS);
  struct Case {
    const char* what;
    std::string ctl;
    std::vector<std::string> files;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"ctl one byte short", good.substr(0, good.size() - 1), files, "kt9loc.ctl is"});
  cases.push_back({"only a part of the header", good.substr(0, 100), files, "shorter"});
  std::string s = good;
  put32(&s, 6, 0);
  cases.push_back({"last block 0", s, files, "last block 0"});
  s = good;
  put32(&s, 6, 819200);
  cases.push_back({"last block beyond ten files", s, files, "last block"});
  s = good;
  put16(&s, 4, 0);
  cases.push_back({"wrong content file", s, files, "content file 0"});
  s = good;
  put16(&s, 2, 0);
  cases.push_back({"dead count", s, files, "dead records"});
  s = good;
  put16(&s, 2, 5);
  cases.push_back({"dead count above N", s, files, "dead records"});
  s = good;
  s[210 + 31 + 29] = 'X';
  cases.push_back({"record state", s, files, "record 1 has state"});
  s = good;
  s.replace(210 + 31 * 2, 13, std::string("..\\SECRET\0\0\0", 13));
  cases.push_back({"name that leaves the directory", s, files, "record 2 has no valid file name"});
  s = good;
  s.replace(210, 13, std::string(13, '\0'));
  cases.push_back({"empty name", s, files, "record 0 has no valid file name"});
  s = good;
  put32(&s, 210 + 31 * 3 + 17, HAND_LAST + 1);
  cases.push_back({"range beyond B", s, files, "record 3 covers"});
  s = good;
  put32(&s, 210 + 31 + 13, 4);
  cases.push_back({"first after last", s, files, "record 1 covers"});
  cases.push_back({"content file missing", good, {files[0]}, "kt9loc1.tdx is missing"});
  std::vector<std::string> longer = files;
  longer[1] += '\0';
  cases.push_back({"content file too long", good, longer, "kt9loc1.tdx is 258 bytes"});
  std::vector<std::string> shorter = files;
  shorter[0].resize(257 * 10239);
  cases.push_back({"full file too short", good, shorter, "kt9loc0.tdx is"});
  std::vector<std::string> not_rows = files;
  not_rows[1].resize(257 * 3 + 1);
  cases.push_back({"the file of B longer, but not in rows", good, not_rows, "kt9loc1.tdx is 772"});
  for (const Case& c : cases) {
    fs_ = dos::MemoryFileSystem();
    lay_out(c.ctl, c.files);
    Catalogue cat;
    std::string err;
    EXPECT_FALSE(read_catalogue("CAT", &cat, &err)) << c.what;
    EXPECT_NE(err.find("CAT: the catalogue is inconsistent: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
  }
  fs_ = dos::MemoryFileSystem();
  Catalogue cat;
  std::string err;
  EXPECT_FALSE(read_catalogue("CAT", &cat, &err));
  EXPECT_NE(err.find("no catalogue"), std::string::npos) << err;
}

TEST_F(HandCatalogue, ReadsACatalogueAnUpdateIsWritingAsItsLastRunLeftIt) {
  // An update run merged blocks 81926 .. 81940 into kt9loc1.tdx (rows of 3 bytes instead of
  // 1) before its control file was replaced: the bits of blocks 6 and 7 of the file share
  // byte 0 with the old blocks; every bit of the new blocks is set, so that reading any of
  // them, or a row at the old stride, changes the answers.
  std::vector<std::string> files = content_files(HAND_LAST, HAND_BITS);
  std::string during;
  for (int r = 0; r < 257; ++r)
    during += std::string(1, static_cast<char>(files[1][r] | 0x03)) + "\xFF\xFF";
  files[1] = during;
  lay_out(control_file(HAND_RECORDS, HAND_LAST, 1), files);
  Catalogue cat;
  std::string err;
  ASSERT_TRUE(read_catalogue("CAT", &cat, &err)) << err;
  EXPECT_EQ(cat.row_bytes, (std::vector<uint32_t>{10240, 1}));
  EXPECT_EQ(cat.stored_row_bytes, (std::vector<uint32_t>{10240, 3}));
  uint8_t row = 0;
  ContentFile file(cat, 1);
  ASSERT_TRUE(file.read_row(ROW_DOG, &row));
  EXPECT_EQ(row, 0x04);  // block 81925 only, the bits past B cleared
  EXPECT_EQ(search({"fox", "dog"}), "BETA.TXT 1/2/1;DELTA.TXT 1/3/81921;ALPHA.TXT 0/2/3;");
  EXPECT_EQ(search({"FOX"}), "BETA.TXT 1/1/1;ALPHA.TXT 1/1/3;DELTA.TXT 2/2/81921;");

  // A first run or a rebuild empties the control file until its end: no record yet.
  fs_.add_file("CAT/kt9loc.ctl", "");
  ASSERT_TRUE(read_catalogue("CAT", &cat, &err)) << err;
  EXPECT_EQ(cat.record_count, 0);
  EXPECT_EQ(cat.content_files, 0);
  EXPECT_NE(cat.notice.find("holds no document"), std::string::npos) << cat.notice;
}

TEST_F(HandCatalogue, AcceptsWhatTheLocatorLeaves) {
  struct Case {
    const char* what;
    std::vector<HandRecord> records;
    uint32_t last;
    uint16_t d;
    int files;
  };
  const Case cases[] = {
      {"no records: no content file needed", {}, 77, 3, 0},
      {"one record of block 0", {{"A", 0, 0, 'A'}}, 0, 0, 1},
      {"file 0 full, d names it", {{"A", 0, 81919, 'A'}}, 81919, 0, 1},
      {"file 0 full, d already the next", {{"A", 0, 81919, 'A'}}, 81919, 1, 1},
  };
  for (const Case& c : cases) {
    fs_ = dos::MemoryFileSystem();
    lay_out(control_file(c.records, c.last, c.d),
            c.records.empty() ? std::vector<std::string>{} : content_files(c.last, {}));
    Catalogue cat;
    std::string err;
    EXPECT_TRUE(read_catalogue("CAT", &cat, &err)) << c.what << ": " << err;
    EXPECT_EQ(cat.content_files, c.files) << c.what;
  }
}

// Verification of documents in the memory file system.
class Verify : public HandCatalogue {
 protected:
  Verification check(const std::string& bytes, const std::vector<std::string>& words) {
    fs_.add_file("DOC.TXT", bytes);
    std::vector<Term> terms;
    std::string err;
    EXPECT_TRUE(parse_query(words, &terms, &err)) << err;
    Verification v;
    EXPECT_TRUE(verify_document("DOC.TXT", terms, &v, &err)) << err;
    return v;
  }
  // "number:from-to,..." of the kept lines.
  static std::string lines(const Verification& v) {
    std::string out;
    for (const FoundLine& l : v.lines) {
      out += std::to_string(l.number) + ":";
      for (const Mark& m : l.marks)
        out += std::to_string(m.from) + "-" + std::to_string(m.to) + ",";
      out += ";";
    }
    return out;
  }
};

TEST_F(Verify, FindsTheLinesThatHoldTheWords) {
  const std::string text = "The well-known fox\r\njumps over the lazy dog.\r\nno more\r\n";
  Verification v = check(text, {"fox", "DOG"});
  EXPECT_TRUE(v.all_found());
  EXPECT_EQ(v.mode, kt9loc::ScannerMode::PLAIN);
  EXPECT_EQ(lines(v), "1:15-18,;2:20-23,;");
  // Inside a word too (the signature finds parts of words): "own" of KNOWN.
  EXPECT_EQ(lines(check(text, {"own"})), "1:11-14,;");
  v = check(text, {"fox", "cat"});
  EXPECT_FALSE(v.all_found());
  EXPECT_EQ(v.found, (std::vector<bool>{true, false}));
  // A hyphen splits words: WELLKNOWN is not in this text.
  EXPECT_FALSE(check(text, {"wellknown"}).all_found());
  // Line ends: CR LF, LF and CR alone each end one line.
  EXPECT_EQ(lines(check("a\rfox\nb\r\n\nfox\r\rfox", {"fox"})), "2:0-3,;5:0-3,;7:0-3,;");
  // Short words are found by the scan alone.
  EXPECT_EQ(lines(check(text, {"no", "he"})), "1:1-3,10-12,;2:12-14,;3:0-2,;");
}

TEST_F(Verify, ReadsTheTextAsTheScannerDoes) {
  // A hyphen at a line end joins the word across the line break.
  Verification v = check("a well-\r\nknown thing\r\n", {"wellknown"});
  EXPECT_TRUE(v.all_found());
  EXPECT_EQ(lines(v), "2:0-5,;");
  // Plain text drops the top bit: a raw 0x84 is a control byte, so K, SE; the escaped form
  // ESC 0x84 FS is the letter itself.
  EXPECT_FALSE(check("K\x84se\r\n", {"K\xC3\xA4se"}).all_found());
  v = check("xx K\x1B\x84\x1Cse\r\n", {"K\xC3\xA4se"});
  EXPECT_EQ(lines(v), "1:3-9,;");
  // The suite's own documents keep every byte.
  v = check(std::string("\x7F KT9000 x\x20\x7F"
                        "Der K\x84se\r\n",
                        20),
            {"k\xC3\xA4SE"});
  EXPECT_EQ(v.mode, kt9loc::ScannerMode::DOCUMENT);
  EXPECT_EQ(lines(v), "1:16-20,;");
  // Punctuation inside a word belongs to it.
  EXPECT_TRUE(check("at five o'clock.\n", {"o'clock"}).all_found());
  EXPECT_FALSE(check("at five o' clock.\n", {"o'clock"}).all_found());
}

TEST_F(Verify, KeepsLinesAndMemoryBounded) {
  std::string many;
  for (int i = 0; i < SHOWN_LINES_MAX + 5; ++i) many += "fox\n";
  Verification v = check(many, {"fox"});
  EXPECT_EQ(v.lines_found, static_cast<uint32_t>(SHOWN_LINES_MAX + 5));
  EXPECT_EQ(v.lines.size(), static_cast<size_t>(SHOWN_LINES_MAX));
  EXPECT_EQ(v.lines.back().number, static_cast<uint32_t>(SHOWN_LINES_MAX));
  // A line longer than LINE_KEPT_MAX is cut, and a word past the cut still counts.
  v = check(std::string(LINE_KEPT_MAX + 10, 'x') + " fox\n", {"fox"});
  ASSERT_EQ(v.lines.size(), 1u);
  EXPECT_TRUE(v.lines[0].cut);
  EXPECT_TRUE(v.lines[0].marks.empty());
  // A word across the edge of a read chunk (65536 bytes in), and no last line end.
  std::string filler;
  for (int i = 0; i < 655; ++i) filler += std::string(99, 'x') + "\n";
  v = check(filler + std::string(34, ' ') + "foxes", {"foxes"});
  EXPECT_EQ(lines(v), "656:34-39,;");
  // An empty document holds nothing.
  EXPECT_FALSE(check("", {"fox"}).all_found());
}

TEST_F(Verify, RendersTheLine) {
  FoundLine line;
  line.bytes = "a fox\tK\x1B\x84\x1C\x01";
  line.marks = {{2, 5}, {7, 10}};
  EXPECT_EQ(render_line(line, kt9loc::ScannerMode::PLAIN, false), "a fox K\xC3\xA4.");
  EXPECT_EQ(render_line(line, kt9loc::ScannerMode::PLAIN, true),
            "a \x1b[7m"
            "fox\x1b[0m K\x1b[7m\xC3\xA4\x1b[0m.");
  line.bytes = "\x84\xE9";
  line.marks = {};
  line.cut = true;
  EXPECT_EQ(render_line(line, kt9loc::ScannerMode::DOCUMENT, false), "\xC3\xA4\xCE\x98...");
  EXPECT_EQ(render_line(line, kt9loc::ScannerMode::PLAIN, false), ".i...");
}

TEST_F(Verify, ReportsADocumentThatCannotBeOpened) {
  std::vector<Term> terms;
  std::string err;
  ASSERT_TRUE(parse_query({"fox"}, &terms, &err));
  Verification v;
  EXPECT_FALSE(verify_document("GONE.TXT", terms, &v, &err));
  EXPECT_EQ(err, "GONE.TXT: cannot be opened");
}

// The real programs: kt9loc catalogues a small directory, kt9find searches it.
class RealCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    root_ = fs::temp_directory_path() / ("kt9find_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs");
    write("FOX.TXT", "The well-known fox jumps\r\nover the lazy dog.\r\n");
    write("CAT.TXT", "Nothing here but cats.\r\nOf course.\r\n");
    write("KASE.DOC", std::string("\x7F KT9000 x\x20\x7F"
                                  "Der K\x84se ist gut.\r\n",
                                  30));
    std::string longer;
    for (int i = 0; i < 40; ++i) longer += "line " + std::to_string(i) + " of plain words\r\n";
    longer += "a zebra at the very end\r\n";
    write("LONG.TXT", longer);
    write("TOOL.EXE", "fox fox fox");        // excluded by the default list
    write("meeting-notes-2024.txt", "fox");  // no DOS name: never catalogued
    write("my file.txt", "fox");
    write("MIXED.TXT", tricky_text(false));
    write("MIXED.DOC", tricky_text(true));
    ASSERT_TRUE(run_locator("docs"));
    // The sample files only, never a catalogue someone made in the source tree.
    fs::create_directories(root_ / "sample");
    for (const auto& entry : fs::directory_iterator(fs::path(KT9_SOURCE_DIR) / "examples" / "docs"))
      if (entry.path().filename().string().rfind("kt9loc", 0) != 0)
        fs::copy_file(entry.path(), root_ / "sample" / entry.path().filename());
    ASSERT_TRUE(run_locator("sample"));
  }
  // Text of the awkward cases of the scanner in a fixed pseudo-random order, long enough
  // that words fall across many window edges.
  static std::string tricky_text(bool document) {
    const char* pieces[] = {"O'Clock",
                            "e.g.",
                            "3.5",
                            "well-\r\nknown",
                            "soft-\x7F\x03xbreak",
                            "K\x1B\x84\x1Cse",
                            "caf\x82",
                            "\xC1\xC2\xC3\xC4",
                            "end.",
                            "UPPER-lower",
                            "\x84rger",
                            "\xE1\xE9t\xE9",
                            "a",
                            "of",
                            "x.y.z",
                            "dash-\rline",
                            "(paren)",
                            "[tag]",
                            "long\xABword",
                            "\r\n"};
    std::string text = document ? std::string("\x7F KT9000 x\x20\x7F") : "";
    uint32_t seed = 7;
    while (text.size() < 6000) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 8) % (sizeof pieces / sizeof pieces[0])];
      text += (seed >> 20) % 3 == 0 ? "  " : " ";
    }
    return text;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root_); }

  // Catalogues the folder sub of the test's root with the real locator, headless: Enter
  // starts the update run, Escape leaves.
  static bool run_locator(const char* sub) {
    const std::string cmd = "cd '" + root_.string() + "' && printf '\\r\\033' | '" + KT9_BIN_DIR +
                            "/kt9loc' " + sub + " 31 30 7 15 112 \"\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(root_ / sub / "kt9loc.ctl");
  }
  static void write(const char* name, const std::string& bytes) {
    std::ofstream(root_ / "docs" / name, std::ios::binary) << bytes;
  }
  static std::string dir() { return (root_ / "docs").string(); }

  // Runs kt9find with args; returns stdout, sets *status and *err_text.
  static std::string run(const std::string& args, int* status, std::string* err_text,
                         const char* threads = nullptr) {
    const std::string err_file = (root_ / "stderr").string();
    const std::string env =
        threads == nullptr ? "" : std::string("KT9FIND_THREADS='") + threads + "' ";
    const std::string cmd =
        env + "'" + std::string(KT9_BIN_DIR) + "/kt9find' " + args + " 2>'" + err_file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(err_file);
    err_text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
  }

  static std::filesystem::path root_;
};
std::filesystem::path RealCatalogue::root_;

TEST_F(RealCatalogue, ListsTheRecords) {
  int status;
  std::string err;
  const std::string out = run("list '" + dir() + "'", &status, &err);
  EXPECT_EQ(status, 0) << err;
  // The counts in the screen's words: active documents and superseded versions.
  EXPECT_NE(out.find(": 6 records: 6 active documents (0 changed since indexed), 0 superseded "
                     "versions; last block "),
            std::string::npos)
      << out;
  for (const char* name : {"CAT.TXT", "FOX.TXT", "KASE.DOC", "LONG.TXT"})
    EXPECT_NE(out.find(name), std::string::npos) << name;
  EXPECT_NE(out.find("  A active      text  "), std::string::npos) << out;
  EXPECT_EQ(out.find("TOOL.EXE"), std::string::npos);
  // The files kt9loc skips because their names are no DOS names close the list.
  const std::string tail =
      "2 files not catalogued: their names are not DOS (8.3) names\n"
      "       meeting-notes-2024.txt\n"
      "       my file.txt\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
}

TEST_F(RealCatalogue, OptionsAnywhereHelpAndVersion) {
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const std::string d = "'" + dir() + "'";
  const std::string fox = "FOX.TXT\n     1: The well-known fox jumps\n";
  const Case cases[] = {
      {"query --verify " + d + " fox", 0, fox},
      {"query " + d + " --verify fox", 0, fox},
      {"query " + d + " fox --verify", 0, fox},
      {"--verify query " + d + " fox", 0, fox},
      // After "--" an option is a word: VERIFY is in no document.
      {"query " + d + " -- --verify", 1, ""},
      {"--version", 0, "kt9find 1.0.0\n"},
      {"query " + d + " fox --version", 0, "kt9find 1.0.0\n"},
  };
  for (const Case& c : cases) {
    int status;
    std::string err;
    EXPECT_EQ(run(c.args, &status, &err), c.out) << c.args;
    EXPECT_EQ(status, c.status) << c.args << ": " << err;
  }
  int status;
  std::string err;
  const std::string help = run("--help", &status, &err);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(help.rfind("usage: kt9find list DIR\n", 0), 0u) << help;
  for (const char* args : {"--verbose list x", "list --verify x"}) {
    EXPECT_EQ(run(args, &status, &err), "") << args;
    EXPECT_EQ(status, 2) << args;
    EXPECT_NE(err.find("usage:"), std::string::npos) << args;
  }
}

TEST_F(RealCatalogue, FindsPresentWordsAndNotAbsentOnes) {
  struct Case {
    const char* args;
    int status;
    std::string out;
  };
  // Without --verify the list says what it is: candidates.
  const std::string one =
      "Candidates, not matches: documents with blocks that may hold the word "
      "(--verify reads them)\n";
  const std::string every =
      "Candidates, not matches: documents with blocks that may hold every "
      "word (--verify reads them)\n";
  const Case cases[] = {
      {"fox", 0, one + "FOX.TXT       1 of 1 blocks\n"},
      {"FOX lazy", 0, every + "FOX.TXT       1 of 1 blocks\n"},
      {"zebra", 0, one + "LONG.TXT      1 of 4 blocks\n"},
      {"der k\xC3\xA4se", 0, every + "KASE.DOC      1 of 1 blocks\n"},
      {"giraffe", 1, ""},
      {"fox cats", 1, ""},
  };
  for (const Case& c : cases) {
    int status;
    std::string err;
    const std::string out = run("query '" + dir() + "' " + c.args, &status, &err);
    EXPECT_EQ(status, c.status) << c.args << ": " << err;
    EXPECT_EQ(out, c.out) << c.args;
  }
}

TEST_F(RealCatalogue, VerifiesAndScansForShortWords) {
  int status;
  std::string err;
  std::string out = run("query --verify '" + dir() + "' lazy well-known", &status, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(out, "FOX.TXT\n     1: The well-known fox jumps\n     2: over the lazy dog.\n");
  out = run("query '" + dir() + "' of", &status, &err);
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("shorter than three characters"), std::string::npos) << err;
  EXPECT_EQ(out.find("FOX.TXT"), std::string::npos) << out;
  EXPECT_NE(out.find("CAT.TXT\n     2: Of course.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LONG.TXT\n     1: line 0 of plain words\n"), std::string::npos) << out;
}

TEST_F(RealCatalogue, RefusesAnInconsistentCatalogueAndBadUsage) {
  namespace fs = std::filesystem;
  const fs::path copy = root_ / "broken";
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const char* name : {"kt9loc.ctl", "kt9loc0.tdx"})
    fs::copy_file(root_ / "docs" / name, copy / name);
  fs::resize_file(copy / "kt9loc0.tdx", fs::file_size(copy / "kt9loc0.tdx") - 1);
  int status;
  std::string err;
  EXPECT_EQ(run("query '" + copy.string() + "' fox", &status, &err), "");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("the catalogue is inconsistent: kt9loc0.tdx is"), std::string::npos) << err;
  run("list '" + (root_ / "nowhere").string() + "'", &status, &err);
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("no catalogue"), std::string::npos) << err;
  for (const char* args : {"", "list", "query dir", "query --verify dir", "find dir x"}) {
    run(args, &status, &err);
    EXPECT_EQ(status, 2) << args;
    EXPECT_NE(err.find("usage:"), std::string::npos) << args;
  }
}

TEST_F(RealCatalogue, EveryWordOfTheTextIsACandidate) {
  // The signature must never lose a word that the scan finds: every word of the text as the
  // scan reads it, whole and cut short, leaves its document among the candidates.
  Catalogue cat;
  std::string err;
  ASSERT_TRUE(read_catalogue(dir(), &cat, &err)) << err;
  for (const char* name : {"MIXED.TXT", "MIXED.DOC"}) {
    const bool document = name[6] == 'D';
    const std::string text = tricky_text(document);
    const auto mode = document ? kt9loc::ScannerMode::DOCUMENT : kt9loc::ScannerMode::PLAIN;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<std::string> words(1);
    for (uint32_t pos = 0; pos < text.size();) {
      const int ch = kt9loc::text_character(bytes, static_cast<uint32_t>(text.size()), &pos, mode);
      if (ch > 0) words.back() += static_cast<char>(ch);
      if (ch == 0 && !words.back().empty()) words.emplace_back();
    }
    int record = -1;
    for (size_t i = 0; i < cat.records.size(); ++i)
      if (std::string(cat.records[i].name) == name) record = static_cast<int>(i);
    ASSERT_GE(record, 0) << name;
    int checked = 0;
    for (const std::string& word : words) {
      if (word.size() < 3 || word.size() > TERM_MAX) continue;
      for (const std::string& part : {word, word.substr(1)}) {
        std::vector<Term> terms(1);
        terms[0].length = static_cast<int>(part.size());
        std::memcpy(terms[0].chars, part.data(), part.size());
        std::vector<Candidate> found;
        ASSERT_TRUE(find_candidates(cat, terms, &found, &err)) << err;
        bool listed = false;
        for (const Candidate& c : found) listed = listed || c.record == record;
        EXPECT_TRUE(listed) << name << ": " << part;
        ++checked;
      }
    }
    EXPECT_GT(checked, 500) << name;
  }
}

TEST_F(RealCatalogue, SampleDirectoryCataloguesEveryKind) {
  const std::string sample = (root_ / "sample").string();
  int status;
  std::string err;
  const std::string out = run("list '" + sample + "'", &status, &err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_NE(out.find("6 records: 6 active documents"), std::string::npos) << out;
  struct Kind {
    const char* name;
    const char* kind;
  };
  for (const Kind& k :
       {Kind{"BUDGET.WKS", "worksheet"}, Kind{"LEDGER.DBF", "database"}, Kind{"LETTER.DOC", "text"},
        Kind{"NOTES.TXT", "text"}, Kind{"README.TXT", "text"}, Kind{"REPORT.DOC", "text"}}) {
    const size_t at = out.find(k.name);
    ASSERT_NE(at, std::string::npos) << k.name;
    EXPECT_NE(out.substr(at, out.find('\n', at) - at).find(k.kind), std::string::npos) << k.name;
  }
  EXPECT_EQ(out.find("SETUP.EXE"), std::string::npos);
  struct Case {
    const char* args;
    const char* out;
  };
  const Case cases[] = {
      // The soft hyphen of the letter joins HARBOURMASTER.
      {"harbourmaster", "LETTER.DOC    1 of 1 blocks\n"},
      // An escaped character in plain text, a raw one in a document of the suite.
      {"--verify k\xC3\xA4se market",
       "LETTER.DOC\n     3: the caf\xC3\xA9 on the quay will open on Monday. The K\xC3\xA4se "
       "market moves\nNOTES.TXT\n     3: the K\xC3\xA4se market is on Fridays;\n"},
      // Plain text without its top bits: the bytes C8 C1 D2 C2 CF D5 D2 read HARBOUR.
      {"--verify light", "NOTES.TXT\n     4: the HARBOUR light is red at night.\n"},
      {"tons", "REPORT.DOC    4 of 5 blocks\n"},
      {"crane", "LEDGER.DBF    1 of 1 blocks\nREPORT.DOC    4 of 5 blocks\n"},
  };
  for (const Case& c : cases) {
    const std::string args = c.args;
    const bool verify = args.rfind("--verify ", 0) == 0;
    const std::string words = verify ? args.substr(9) : args;
    // One word each: the candidates' heading names "the word".
    const std::string heading = verify ? ""
                                       : "Candidates, not matches: documents with blocks that "
                                         "may hold the word (--verify reads them)\n";
    EXPECT_EQ(run(std::string("query ") + (verify ? "--verify " : "") + "'" + sample + "' " + words,
                  &status, &err),
              heading + c.out)
        << c.args;
  }
}

// The verification worked out the plain way: every character of the whole text read with the
// scanner's own text_character, each word compared at every place, line ends counted from
// the start. The fast reading must find exactly this.
Verification reference_verification(const std::string& text, const std::vector<Term>& terms) {
  Verification v;
  v.found.assign(terms.size(), false);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const uint32_t length = static_cast<uint32_t>(text.size());
  if (length >= 8 && text.compare(2, 6, "KT9000") == 0) v.mode = kt9loc::ScannerMode::DOCUMENT;
  struct Char {
    int ch;
    uint32_t from, to;
  };
  std::vector<Char> chars;
  for (uint32_t pos = 0; pos < length;) {
    const uint32_t from = pos;
    const int ch = kt9loc::text_character(bytes, length, &pos, v.mode);
    if (ch >= 0) chars.push_back(Char{ch, from, std::min(pos, length)});
  }
  std::vector<uint32_t> line_starts = {0};  // line n + 1 starts at line_starts[n]
  for (uint32_t i = 0; i < length; ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
      line_starts.back() = i + 1;
      continue;
    }
    if (text[i] == '\n' || text[i] == '\r') line_starts.push_back(i + 1);
  }
  uint32_t last_line = 0;
  for (size_t e = 0; e < chars.size(); ++e) {
    for (size_t t = 0; t < terms.size(); ++t) {
      const size_t n = static_cast<size_t>(terms[t].length);
      if (e + 1 < n) continue;
      bool same = true;
      for (size_t j = 0; j < n && same; ++j) same = chars[e + 1 - n + j].ch == terms[t].chars[j];
      if (!same) continue;
      v.found[t] = true;
      const uint32_t from = chars[e + 1 - n].from, to = chars[e].to;
      const uint32_t line = static_cast<uint32_t>(
          std::upper_bound(line_starts.begin(), line_starts.end(), to - 1) - line_starts.begin());
      const uint32_t start = line_starts[line - 1];
      if (line != last_line) {
        ++v.lines_found;
        last_line = line;
        if (v.lines.size() < SHOWN_LINES_MAX) {
          FoundLine kept;
          kept.number = line;
          uint32_t end = start;
          while (end < length && end - start <= LINE_KEPT_MAX && text[end] != '\n' &&
                 text[end] != '\r')
            ++end;
          kept.cut = end - start > LINE_KEPT_MAX;
          kept.bytes = text.substr(start, std::min(end - start, LINE_KEPT_MAX));
          v.lines.push_back(kept);
        }
      }
      if (!v.lines.empty() && v.lines.back().number == line)
        v.lines.back().marks.push_back(Mark{std::max(from, start) - start, to - start});
    }
  }
  for (FoundLine& line : v.lines) {
    std::vector<Mark> kept;
    for (Mark m : line.marks) {
      m.to = std::min(m.to, static_cast<uint32_t>(line.bytes.size()));
      if (m.from < m.to) kept.push_back(m);
    }
    line.marks = kept;
  }
  return v;
}

// The found lines, numbers, bytes and places of v, the places in order.
std::string describe(const Verification& v) {
  std::string out = std::to_string(v.lines_found) + " lines;";
  for (bool f : v.found) out += f ? "1" : "0";
  for (const FoundLine& l : v.lines) {
    std::vector<Mark> marks = l.marks;
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
      return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    out += '\n';
    out += std::to_string(l.number);
    out += l.cut ? " cut " : " ";
    out += l.bytes;
    out += " @";
    for (const Mark& m : marks) {
      out += ' ';
      out += std::to_string(m.from);
      out += '-';
      out += std::to_string(m.to);
    }
  }
  return out;
}

const std::string LONG_WORD(TERM_MAX, 'q');

TEST_F(Verify, FindsWhatTheScannerReadsInRandomText) {
  // Pieces that the fast reading must leave to the scanner's rule (escapes, hyphens before
  // line ends and before 0x7F 0x03, the upper half), beside plain words, with every line end;
  // documents of up to 200 000 bytes, so that words fall across read chunks, and lines near
  // the cut at LINE_KEPT_MAX bytes.
  const char* pieces[] = {"fox",
                          "Fox",
                          "FOXES",
                          "dog",
                          "caf\x82",
                          "K\x84se",
                          "K\x1B\x84\x1Cse",
                          "\x9B"
                          "A\x1C",
                          "well-\r\nknown",
                          "well-\rknown",
                          "soft-\x7F\x03xbreak",
                          "o'clock",
                          "e.g.",
                          "3.5",
                          "end.",
                          "UPPER-lower",
                          "\xC8\xC1\xD2"
                          "bour",
                          "\xE1\xE9t\xE9",
                          "long\xABword",
                          "\x1B",
                          "-",
                          "--\r\n",
                          "\xAD\r\n",
                          "\x7F",
                          "fo\x1Bx\x1C",
                          "\x1B-\x1C\r\n",
                          "a",
                          "of",
                          "\t"};
  const char* ends[] = {" ", " ", "  ", "\r\n", "\n", "\r", "\n\r"};
  const std::vector<std::vector<std::string>> queries = {{"fox"},
                                                         {"foxes", "dog"},
                                                         {"k\xC3\xA4se"},
                                                         {"wellknown"},
                                                         {"softbreak"},
                                                         {"of"},
                                                         {"a"},
                                                         {"o'clock", "e.g."},
                                                         {"bour"},
                                                         {"ete"},
                                                         {"fo"},
                                                         {"end"},
                                                         {"upper", "lower"},
                                                         {"zebra"},
                                                         {LONG_WORD}};
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int compared = 0;
  for (int round = 0; round < 40; ++round) {
    std::string text = round % 4 == 1 ? std::string("\x7F KT9000 x\x20\x7F") : "";
    const uint32_t size = round % 5 == 0 ? 60000 + next(140000) : next(6000);
    while (text.size() < size) {
      text += pieces[next(sizeof pieces / sizeof pieces[0])];
      text += ends[next(sizeof ends / sizeof ends[0])];
      if (next(200) == 0) text += std::string(LINE_KEPT_MAX - 20 + next(40), 'x');
      if (next(30) == 0) text += LONG_WORD + ends[next(sizeof ends / sizeof ends[0])];
    }
    // The longest word across the end of the first read chunk.
    if (text.size() > TEXT_CHUNK + 100)
      text.replace(TEXT_CHUNK - TEXT_LOOK_MARGIN - 1 - next(TERM_MAX), TERM_MAX + 2,
                   " " + LONG_WORD + " ");
    // A word that only the end holds, far into a large document, and the longest word, once
    // in an escape.
    text += std::string(next(3), '\n') + "a zebra\r\n" + LONG_WORD.substr(0, 30) + "\x1B" +
            LONG_WORD[30] + "\x1C" + LONG_WORD.substr(31) + " " + LONG_WORD + "\n";
    for (const auto& words : queries) {
      std::vector<Term> terms;
      std::string err;
      ASSERT_TRUE(parse_query(words, &terms, &err)) << err;
      const Verification got = check(text, words);
      const Verification want = reference_verification(text, terms);
      ASSERT_EQ(describe(got), describe(want)) << "round " << round << ", " << words[0];
      EXPECT_EQ(got.mode, want.mode);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 40 * 15);
}

TEST_F(RealCatalogue, ShowsTheSameWhateverTheThreads) {
  // The candidates are verified on worker threads but shown in their order; one thread, any
  // other number and a setting that is no number give the same output.
  for (const char* words : {"of", "the", "lazy well-known", "k\xC3\xA4se", "a line"}) {
    std::string want;
    for (const char* threads : {"1", "2", "7", "32", "0", "many"}) {
      int status;
      std::string err;
      const std::string out =
          run(std::string("query --verify '") + dir() + "' " + words, &status, &err, threads);
      if (want.empty()) want = out;
      EXPECT_EQ(out, want) << words << " with " << threads << " threads";
      EXPECT_FALSE(out.empty()) << words;
    }
  }
}
}  // namespace
}  // namespace kt9find
