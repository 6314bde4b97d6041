/*
 * Checks the conversion in both directions against blocks written out by hand with literal
 * offsets, so a wrong offset in the field table shows up instead of being repeated in the
 * expectation. Make tests compare whole blocks or the line and reason of a fault. Round-trip tests
 * feed a dump back to make and compare the bytes. Dump tests start from blocks that make did not
 * produce, and the file tests work in temporary directories they remove at the end.
 */
#include "tools/kt9sty/style_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kt9sty {
namespace {

using Bytes = std::vector<uint8_t>;

// Uses EXPECT because a gtest ASSERT needs a function that returns void. After a failure the block
// still comes back, so the caller's comparison may fail too.
Bytes made(const std::string& text) {
  Bytes block;
  Fault fault;
  EXPECT_TRUE(make_block(text, &block, &fault)) << fault.line << ": " << fault.reason;
  return block;
}

// Writes no closing zero; the expected blocks rely on the bytes after the text being 0 already.
void put_text(Bytes* b, int at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) (*b)[at + i] = static_cast<uint8_t>(text[i]);
}

// The block of an empty text, written out from the layout: the tag, the widths 65, first page
// 1, full numbers in the contents and the labels, one index column, and in each of the seven
// level records (105 bytes from 0xAED) decimal numbering and the suffix " ".
Bytes default_block() {
  Bytes b(4096, 0);
  put_text(&b, 1, "{STYLE 1.5}");
  b[0x23C] = 65;
  b[0x23E] = 1;
  b[0x23F] = 1;
  b[0x475] = 1;
  b[0x6AB] = 65;
  b[0x6AC] = 1;
  // The last start is 0xAED + 6 * 105 = 0xD63, so the bound is inclusive.
  for (int at = 0xAED; at <= 0xD63; at += 105) {
    b[at + 0x21] = 1;
    b[at + 0x22] = ' ';
  }
  return b;
}

// A random number in the name keeps runs at the same time apart. The directory is not removed
// here; each test does that at its end.
std::filesystem::path temp_dir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("kt9sty_test_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  return dir;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// the next step reads it. Binary mode keeps line ends and bytes such as 0x1A unchanged on every
// platform.
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// that themselves.
std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Comparing the whole block also proves that the bytes outside the fields are 0.
TEST(Kt9styMake, EmptyTextGivesTheDefaults) {
  EXPECT_EQ(made(""), default_block());
}

TEST(Kt9styMake, FieldsLandAtTheirOffsets) {
  // The lines vary the syntax on purpose: a CRLF end, leading blanks, no blanks around '=', a '#'
  // inside quotes, an upper-case 0X, and fields out of table order.
  Bytes got = made(
      "# a small library\n"
      "toc_width = 70\r\n"
      "  index_enabled=1\n"
      "index_prefix = \"I x\"   # hash in a comment: \"#\"\n"
      "\n"
      "title.index = \"In#dex\"\n"
      "title.index.attributes = 0x05\n"
      "title.r = \"\\\"T\\\\\\t\"\n"
      "level.2.number_format = 3\n"
      "level.q.name = \"Fig\\x84\"\n"
      "level.q.suffix = \": \"\n"
      "level.r.suffix = \"\"\n"
      "level.r.body_attributes = 0X0a # comment\n"
      "level.appendix.index_flag = 1\n"
      "level.4.toc_attributes = 255\n");
  // Starts from the defaults, so each field the text does not name is checked to have kept its
  // value.
  Bytes want = default_block();
  want[0x23C] = 70;
  want[0x6AA] = 1;
  put_text(&want, 0x6AE, "I x");
  put_text(&want, 0x9C7, "In#dex");  // index title record: 0x903 + 2 * 98
  want[0x9C7 + 0x21] = 0x05;
  put_text(&want, 0xA8B, "\"T\\\t");  // r title record: 0x903 + 4 * 98
  want[0xB56 + 0x21] = 3;             // level 2 record: 0xAED + 105
  put_text(&want, 0xCFA, "Fig\x84");  // q level record: 0xAED + 5 * 105
  put_text(&want, 0xCFA + 0x22, ": ");
  // The default here is a space, so this shows that an empty text clears it.
  want[0xD63 + 0x22] = 0;  // r level record: 0xAED + 6 * 105
  want[0xD63 + 0x27] = 0x0A;
  want[0xC91 + 0x25] = 1;  // appendix level record: 0xAED + 4 * 105
  want[0xC28 + 0x26] = 255;
  EXPECT_EQ(got, want);
}

// Each text has exactly its greatest length. If one byte more were written or cleared, a full name
// would damage the number format at 0x21, which the comparison expects to be still 1.
TEST(Kt9styMake, LongestTextsFitWithTheirZeroByte) {
  std::string title(32, 'T'), prefix(197, 'P');
  Bytes got = made("title.q = \"" + title + "\"\nlevel.1.name = \"" + title +
                   "\"\nlevel.1.suffix = \"ab\"\nindex_prefix = \"" + prefix + "\"\n");
  Bytes want = default_block();
  put_text(&want, 0xA29, title);
  put_text(&want, 0xAED, title);
  put_text(&want, 0xAED + 0x22, "ab");
  put_text(&want, 0x6AE, prefix);
  EXPECT_EQ(got, want);
}

TEST(Kt9styMake, BadLinesAreRefusedWithTheirLine) {
  struct Case {
    std::string line;
    std::string reason;  // part of the reason
  };
  // Range cases sit one step past the limit where they can: 256 for a byte, 6 for a style, 2 for a
  // flag, 33, 3 and 198 bytes for texts. The twenty nines check that a huge number is still
  // reported as out of range and does not wrap round to a small one.
  const Case cases[] = {
      {"nonsense = 1", "unknown field nonsense"},
      {"level.5.name = \"x\"", "unknown field level.5.name"},
      {"TOC_WIDTH = 1", "unknown field"},
      {"toc_width = 256", "toc_width: 256 is out of range 0..255"},
      {"toc_width = 0x100", "out of range 0..255"},
      {"toc_width = 99999999999999999999", "out of range 0..255"},
      {"level.1.number_format = 6", "out of range 0..5"},
      {"index_enabled = 2", "index_enabled: 2 is out of range 0..1"},
      {"level.q.index_flag = 3", "out of range 0..1"},
      {"title.contents = \"" + std::string(33, 'a') + "\"", "longer than 32"},
      {"level.r.name = \"" + std::string(33, 'a') + "\"", "longer than 32"},
      {"level.1.suffix = \"abc\"", "longer than 2"},
      {"index_prefix = \"" + std::string(198, 'p') + "\"", "longer than 197"},
      {"toc_width 65", "expected '=' after toc_width"},
      {"= 65", "expected a field name"},
      {"toc_width =", "toc_width: expected a number"},
      {"toc_width = -1", "expected a number"},
      {"toc_width = 12abc", "expected a number"},
      {"toc_width = 0x", "expected a number"},
      {"toc_width = 65 66", "unexpected text after the value"},
      {"toc_width = \"65\"", "expected a number"},
      {"title.q = 5", "title.q: expected a text in double quotes"},
      {"title.q = \"abc", "without its closing quote"},
      {"title.q = \"a\" b", "unexpected text"},
      {"title.q = \"a\\x0\"", "bad escape"},
      {"title.q = \"a\\q\"", "bad escape"},
      {"title.q = \"a\\x00\"", "zero byte"},
      {"title.q = \"\xC3\xA9\"", "byte 0xC3 in a text"},
      {"title.q = \"a\tb\"", "byte 0x09 in a text"},
  };
  for (const Case& c : cases) {
    Bytes block;
    Fault fault;
    EXPECT_FALSE(make_block("# header\n\ntoc_w_value = 3\n" + c.line + "\n", &block, &fault))
        << c.line;
    EXPECT_EQ(fault.line, 4) << c.line;
    // Only part of the reason is compared, so a case can leave out wording it does not depend on.
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << c.line << " -> " << fault.reason;
  }
}

TEST(Kt9styMake, DuplicateFieldNamesTheFirstLine) {
  Bytes block;
  Fault fault;
  // The comment between the two fields sets file lines apart from field lines: the answers are 3
  // and 1, not 2 and 1.
  EXPECT_FALSE(make_block("title.q = \"a\"\n# again\ntitle.q = \"b\"\n", &block, &fault));
  EXPECT_EQ(fault.line, 3);
  EXPECT_EQ(fault.reason, "duplicate field title.q (first on line 1)");
}

TEST(Kt9styMake, FailedRunLeavesNoOutputFile) {
  auto dir = temp_dir();
  // The first line is good and the second bad, so the failure comes after part of the block has
  // been filled.
  write_bytes(dir / "bad.txt", "toc_width = 65\nindex_columns = 300\n");
  std::string err;
  EXPECT_FALSE(make_file((dir / "bad.txt").string(), (dir / "OUT.STY").string(), &err));
  EXPECT_EQ(err, (dir / "bad.txt").string() + ":2: index_columns: 300 is out of range 0..255");
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.STY"));
  // The temporary file must not be left behind either, here or after the successful run below.
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.STY.tmp"));

  EXPECT_FALSE(make_file((dir / "missing.txt").string(), (dir / "OUT.STY").string(), &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);

  // The same output path now works, which shows that the failures above came from the input and
  // not from the directory.
  write_bytes(dir / "good.txt", "toc_width = 70\n");
  ASSERT_TRUE(make_file((dir / "good.txt").string(), (dir / "OUT.STY").string(), &err)) << err;
  std::string out = read_bytes(dir / "OUT.STY");
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_EQ(static_cast<uint8_t>(out[0x23C]), 70);
  EXPECT_FALSE(std::filesystem::exists(dir / "OUT.STY.tmp"));
  std::filesystem::remove_all(dir);
}

// make -> dump -> make gives the same bytes.
void expect_round_trip(const std::string& text) {
  // made only records a failure, while the second parse uses ASSERT, because comparing a
  // half-filled block would add nothing but noise.
  Bytes first = made(text);
  std::string dumped = dump_block(first, "X.STY");
  Bytes second;
  Fault fault;
  ASSERT_TRUE(make_block(dumped, &second, &fault)) << fault.line << ": " << fault.reason << "\n"
                                                   << dumped;
  EXPECT_EQ(second, first) << dumped;
}

TEST(Kt9styRoundTrip, TextsWithEveryByteAndExtremeValues) {
  expect_round_trip("");
  // Every byte 0x01..0xFF somewhere in a text field.
  std::string text;
  // Runs on from field to field. The index prefix takes 1 to 197, the contents title 198 to 229
  // and the appendix title 230 to 255; the texts after that are written as "".
  int next = 1;
  for (const Field& f : fields()) {
    if (f.kind == Kind::text) {
      text += f.name + " = \"";
      for (int i = 0; i < f.max_length && next < 256; ++i, ++next) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02X", next);
        text += buffer;
      }
      text += "\"\n";
    } else {
      // Each number takes the highest value of its kind, so the limits themselves must survive the
      // round trip.
      text += f.name + " = " +
              (f.kind == Kind::byte    ? "255"
               : f.kind == Kind::style ? "5"
                                       : "1") +
              "\n";
    }
  }
  // Fails if the text fields together had too little room for all 255 byte values, in which case
  // the test would cover less than it claims.
  ASSERT_EQ(next, 256);
  expect_round_trip(text);
}

TEST(Kt9styRoundTrip, TheSampleLibrary) {
  std::string text = read_bytes(KT9_SOURCE_DIR "/examples/STANDARD.sty.txt");
  // A missing sample reads as an empty string, which would make a valid default block and pass the
  // round trip unnoticed.
  ASSERT_FALSE(text.empty());
  expect_round_trip(text);
  Bytes block = made(text);
  EXPECT_EQ(block[0x6AA], 1);  // the sample makes an index with letter headings
  EXPECT_EQ(block[0x6AD], 1);
  EXPECT_EQ(block[0x474], 0);
}

// A library written by someone else: dump carries what the generator reads of each field and
// drops the bytes outside the fields.
TEST(Kt9styDump, ForeignLibraryKeepsEveryFieldAsTheGeneratorReadsIt) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes foreign(4096);
  for (auto& b : foreign) b = static_cast<uint8_t>(random());
  put_text(&foreign, 1, "{STYLE 1.5}");
  foreign[12] = 0;
  for (const Field& f : fields()) {
    // Random bytes are brought into the range make accepts, 0..1 for flags and 0..5 for styles;
    // otherwise the parse below would refuse the dump.
    if (f.kind == Kind::flag) foreign[f.offset] &= 1;
    if (f.kind == Kind::style) foreign[f.offset] %= 6;
  }
  // The prefix can be scanned further than make accepts. Without this zero, a random run of more
  // than 197 bytes would be refused.
  foreign[0x6AE + 100] = 0;  // a prefix of at most 100 bytes
  Bytes again;
  Fault fault;
  std::string dumped = dump_block(foreign, "FOREIGN.STY");
  ASSERT_TRUE(make_block(dumped, &again, &fault)) << fault.line << ": " << fault.reason;
  for (const Field& f : fields()) {
    if (f.kind != Kind::text) {
      EXPECT_EQ(again[f.offset], foreign[f.offset]) << f.name;
      continue;
    }
    // The generator reads up to the zero byte or max_length bytes; make always ends with a zero.
    int n = 0;
    while (n < f.max_length && foreign[f.offset + n] != 0) {
      EXPECT_EQ(again[f.offset + n], foreign[f.offset + n]) << f.name;
      ++n;
    }
    // When a text fills all max_length bytes, n stops just past it, where the foreign block may
    // hold something else but make has put its zero.
    EXPECT_EQ(again[f.offset + n], 0) << f.name;
  }
  // Byte 0 lies before the tag and 0x100 between the tag and the first field; both were random in
  // the source, so a 0 shows they were dropped.
  EXPECT_EQ(again[0], 0);  // not a field
  EXPECT_EQ(again[0x100], 0);
  EXPECT_NE(dumped.find("not carried"), std::string::npos);
}

TEST(Kt9styDump, ValueMakeWouldRefuseIsShownAndMarked) {
  Bytes block = default_block();
  // One above the highest value of a flag. The dump must keep the 2 as it is and not turn it into
  // a 1.
  block[0x6AA] = 2;
  std::string dumped = dump_block(block, "ODD.STY");
  EXPECT_NE(dumped.find("index_enabled = 2"), std::string::npos);
  EXPECT_NE(dumped.find("make refuses it"), std::string::npos);
  Bytes again;
  Fault fault;
  // The marked value is refused when read back, so the warning in the dump is true.
  EXPECT_FALSE(make_block(dumped, &again, &fault));
}

TEST(Kt9styDump, FileThatIsNoStyleLibraryIsRefused) {
  auto dir = temp_dir();
  std::string good(4096, '\0');
  // Replaces the 11 visible characters of the tag; its closing zero at byte 12 comes from the
  // fill.
  good.replace(1, 11, "{STYLE 1.5}");
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // empty: accepted
  };
  // Each bad file differs from the good one in a single respect: one byte too short, no zero after
  // the tag, or one changed letter in it.
  std::string no_zero = good, other_tag = good, short_one = good.substr(0, 4095);
  no_zero[12] = ' ';
  other_tag[5] = 'X';
  const Case cases[] = {
      {"EXACT.STY", good, ""},
      {"LONGER.STY", good + std::string(1000, 'x'), ""},
      {"SHORT.STY", short_one, "shorter than 4096 bytes"},
      {"EMPTY.STY", "", "shorter than 4096 bytes"},
      {"NOZERO.STY", no_zero, "no tag"},
      {"OTHER.STY", other_tag, "no tag"},
  };
  for (const Case& c : cases) {
    write_bytes(dir / c.name, c.bytes);
    std::string text, err;
    bool ok = dump_file((dir / c.name).string(), &text, &err);
    if (*c.reason == '\0') {
      EXPECT_TRUE(ok) << c.name << ": " << err;
      // The accepted blocks hold zeros after the tag, so 0 here, not the default 65, shows that
      // the dump prints what the file holds.
      EXPECT_NE(text.find("toc_width = 0"), std::string::npos) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      // rfind with start 0 can match only at the beginning, so this tests that the message starts
      // with the path.
      EXPECT_EQ(err.rfind((dir / c.name).string() + ": not a style library", 0), 0u) << err;
      EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    }
  }
  std::string text, err;
  // A path that does not exist must give a plain failure, before any check of the contents.
  EXPECT_FALSE(dump_file((dir / "MISSING.STY").string(), &text, &err));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kt9sty
