/*
 * Runs load, look-up, marking and finishing against control files whose bytes are composed by
 * hand, so that the stored format is checked independently of the code that writes it. Small
 * builders produce the header, the records and the name signature as strings, and the fixture
 * supplies a file system with injectable faults and a host that notes what it is shown. A typical
 * test goes from read_control_file through start_run and finish to end_cycle, then loads again.
 * That order matters: the load sets the counters the finish builds on, and all of them share the
 * single catalogue().
 */
#include "kt9loc/catalogue/control_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kt9loc/catalogue/file_names.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "platform/dos/file.h"

namespace kt9loc {
namespace {

// A recognisable exclusion list of 200 bytes.
std::string exclusions() {
  // Each entry takes 5 bytes, a four-character extension field and a NUL, so 40 entries give 200.
  // From entry 26 on the letters repeat.
  std::string list;
  for (int i = 0; i < 40; ++i) {
    list += ".X";
    list.push_back(static_cast<char>('A' + i % 26));
    list += std::string(2, '\0');
  }
  return list;
}

// The default list: twelve entries and 28 unused ones.
std::string default_exclusions() {
  // The length is passed explicitly because ".DB" is shorter than its field: its fourth byte is a
  // NUL that a plain C string conversion would drop. Twelve entries and 28 unused ones of 5 bytes
  // each again make 200.
  std::string list;
  for (const char* e : {".EXE", ".COM", ".MSG", ".TDX", ".CTL", ".@@@", ".###", ".OVR", ".HLP",
                        ".DB\0", ".DTY", ".DCT"})
    list += std::string(e, 4) + '\0';
  // An unused entry is not blank: it keeps the dot and is followed by four NULs.
  for (int i = 12; i < 40; ++i) list += std::string(".\0\0\0\0", 5);
  return list;
}

// The 210 bytes in front of the records: N, the dead count, the number of the current content
// file, the last block B, then the 200-byte list. Nothing is checked here, so tests can compose
// headers that contradict themselves.
std::string header(int n, int dead, int d, uint32_t b, const std::string& list = exclusions()) {
  return le16(n) + le16(dead) + le16(d) + le32(b) + list;
}

// One catalogue record of 31 bytes. The name takes 13, the two block numbers and the size 4 each,
// date and time 2 each, which puts the state at offset 29 and the last byte at 30.
std::string record(const std::string& name, uint32_t first, uint32_t last, uint32_t size,
                   char state, int date = 0x5A21, int time = 0x6000, char kind = 0) {
  std::string field = name;
  field.resize(13, '\0');
  return field + le32(first) + le32(last) + le32(size) + le16(date) + le16(time) + state + kind;
}

// The 64 signature rows of s bytes with the given (row, record) bits set.
std::string signature(int s, const std::vector<std::pair<int, int>>& bits) {
  // Record 0 is the top bit of a byte. With s = 2, record 9 in row 3 sets 0x40 in byte 3 * 2 + 1 =
  // 7. The accumulator row that the look-up uses in memory is not stored in the file, hence 64
  // rows.
  std::string rows(64 * s, '\0');
  for (auto [row, i] : bits) rows[row * s + i / 8] |= static_cast<char>(0x80 >> (i % 8));
  return rows;
}

// Name-signature rows worked out by hand: (100 c1 + 10 c2 + c3) mod 64 and so on.
// LETTER.DOC: LET 54, ETT 16, TTE 29, TER 20, .DO 47, DOC 41. A: 1. MEMO.TXT: MEM 8467 -> 19,
// EMO 7749 -> 5, .TX 5528 -> 24, TXT 9364 -> 20.
const std::vector<int> LETTER_DOC = {54, 16, 29, 20, 47, 41};
// Lower-case names use the same rows, since the signature has to find names that differ only in
// case.
const std::vector<int> MEMO_TXT = {19, 5, 24, 20};

// Pairs each row with record i, in the form signature() takes.
std::vector<std::pair<int, int>> bits_of(const std::vector<int>& rows, int i) {
  std::vector<std::pair<int, int>> out;
  for (int r : rows) out.push_back({r, i});
  return out;
}

// Fixture for the control file tests. Its helpers act out the parts of a cycle that the program
// does between the load and the finishing step.
class ControlTest : public RunTest {
 protected:
  // The list in memory starts out unlike the defaults, so a load that resets it or leaves it alone
  // can be told apart.
  void SetUp() override {
    RunTest::SetUp();
    const std::string list = exclusions();
    std::memcpy(exclusions_, list.data(), EXCLUSION_BYTES);
  }
  // Makes the bitmap buffer r bytes per row. Assigning can move the vector's storage while the
  // catalogue holds a raw pointer to it, so the buffer has to be attached again.
  void use_rows(uint32_t r) {
    bitmap_.assign(SIGNATURE_ROWS * r, 0);
    attach();
  }
  std::string control() { return file("CAT/kt9loc.ctl"); }
  // The start of an update run: the control file created when the catalogue is new, and the
  // work list of these entries.
  void start_run(const std::vector<std::string>& entries) {
    Catalogue& cat = catalogue();
    // An existing catalogue keeps the handle the load opened, because the finishing step still
    // reads the old records through it.
    if (cat.new_catalogue) cat.control_file = dos::file_create("CAT/kt9loc.ctl");
    std::string list;
    for (const std::string& e : entries) list += e;
    use_work_list(list);
    // The loaded name signature lies in the bitmap buffer whenever it fits there. Its bits must go
    // before the buffer collects content blocks, or they would be merged into the content file.
    // Look-ups therefore belong before this call.
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
  }
  // The finishing step, which must succeed; whether it offers the compaction.
  bool finish(int count) {
    // EXPECT is used since the ASSERT macros return from the function without a value, which one
    // that returns bool does not allow.
    bool compaction = false;
    EXPECT_TRUE(finish_catalogue(static_cast<int16_t>(count), &compaction));
    return compaction;
  }
  // Closing the handles makes the next load work from the files alone. It also closes a merge file
  // that a failed finish left open.
  void end_cycle() {
    close_catalogue_files();
    catalogue().new_catalogue = false;
  }
};

// With no records the row length is 0 and no signature follows, so the new file is the header
// alone. At 210 bytes it is not taken for an emptied file and the second load gives LOADED, not
// NEW.
TEST_F(ControlTest, EmptyRunOnANewCatalogueWritesAHeaderThatLoads) {
  EXPECT_EQ(read_control_file(), ControlState::NEW);
  EXPECT_TRUE(catalogue().new_catalogue);
  start_run({});
  EXPECT_FALSE(finish(0));
  EXPECT_EQ(control(), header(0, 0, 0, 0, default_exclusions()));
  end_cycle();

  EXPECT_EQ(read_control_file(), ControlState::LOADED);
  const ContentSignature& c = catalogue().content;
  EXPECT_EQ(c.block, 0u);
  EXPECT_EQ(c.position, 0);
  EXPECT_EQ(c.file, 0);
  EXPECT_EQ(c.row_length, 0u);
  EXPECT_EQ(c.shared, 0u);
  EXPECT_EQ(host_.active, 0);
}

// Covers the whole way of two documents from work list and bitmap buffer into the files, and back
// through a load.
TEST_F(ControlTest, FinishingAppendsRecordsAndWritesTheSignature) {
  read_control_file();
  start_run({record("LETTER.DOC", 0, 0, 100, 'A'), record("A", 1, 1, 50, 'A')});
  // What indexing the two documents left: hash 9 in block 0, two one-block documents.
  Catalogue& cat = catalogue();
  // Sets a bit for block 0 in row 9; each end_of_document then closes a block, so the documents
  // occupy blocks 0 and 1.
  cat.content.set_hash(9);
  ASSERT_TRUE(cat.content.end_of_document());
  ASSERT_TRUE(cat.content.end_of_document());
  // Without this mark the finishing step would neither take B from the indexing counters nor merge
  // the buffer: the header would say 0 and no content file would appear.
  cat.document_indexed = true;
  EXPECT_FALSE(finish(2));

  std::vector<std::pair<int, int>> bits = bits_of(LETTER_DOC, 0);
  bits.push_back({1, 1});
  EXPECT_EQ(control(), header(2, 0, 0, 1, default_exclusions()) +
                           record("LETTER.DOC", 0, 0, 100, 'A') + record("A", 1, 1, 50, 'A') +
                           signature(1, bits));
  std::string content;
  ASSERT_TRUE(fs_.get_file("CAT/kt9loc0.tdx", &content));
  // Two blocks need one byte in each of the 257 rows. Row 9 holds 0x80 for block 0, and row 256
  // holds 0xC0 because both blocks end a document.
  ASSERT_EQ(content.size(), 257u);
  for (int r = 0; r < 257; ++r)
    EXPECT_EQ(content[r], r == 9 ? '\x80' : r == 256 ? '\xC0' : '\0') << r;
  end_cycle();

  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  EXPECT_EQ(cat.record_count, 2);
  // The load continues at the block after B = 1, in the same content file.
  EXPECT_EQ(cat.content.block, 2u);
  EXPECT_EQ(cat.content.position, 2);
  EXPECT_EQ(cat.content.row_length, 1u);
  EXPECT_EQ(cat.content.shared, 2u);
  EXPECT_EQ(look_up_name("letter.doc"), 0);
  // A successful look-up leaves the record in the current-record buffer; the NUL padding of the
  // name field ends the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cat.record)), "LETTER.DOC");
  EXPECT_EQ(look_up_name("A"), 1);
  // B belongs to row 2, where no bit is set, so the signature alone rules it out.
  EXPECT_EQ(look_up_name("B"), -1);
  // The rows of LETTER.DO and LETTER are all among those of LETTER.DOC, so record 0 passes the
  // signature as a candidate. The comparison of the stored name is what rejects it.
  EXPECT_EQ(look_up_name("LETTER.DO"), -1);
  EXPECT_EQ(look_up_name("LETTER"), -1);
}

// A replaced document passes through two states: 'I' as soon as it is marked, so a run that stops
// can still be taken back, and 'D' once the finishing step has written its successor.
TEST_F(ControlTest, SupersededRecordsDieAtTheNextFinish) {
  // The run's own record stands in for a document indexed into block 3, so B stays 3.
  add_control(&fs_, header(1, 0, 0, 3) + record("LETTER.DOC", 0, 2, 900, 'A') +
                        signature(1, bits_of(LETTER_DOC, 0)));
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(look_up_name("LETTER.DOC"), 0);
  ASSERT_TRUE(mark_superseded(0));
  // The state byte of record 0: 210 header bytes, then offset 29 in the record. The mark goes
  // straight into the file, before any finish.
  EXPECT_EQ(control()[210 + 29], 'I');
  EXPECT_EQ(look_up_name("LETTER.DOC"), 0) << "a record in state I is still found";

  start_run({record("LETTER.DOC", 3, 3, 120, 'A')});
  EXPECT_FALSE(finish(1));
  std::vector<std::pair<int, int>> bits = bits_of(LETTER_DOC, 0);
  // A dead record keeps its signature bits, so both records are entered in the same six rows.
  for (auto b : bits_of(LETTER_DOC, 1)) bits.push_back(b);
  EXPECT_EQ(control(), header(2, 1, 0, 3) + record("LETTER.DOC", 0, 2, 900, 'D') +
                           record("LETTER.DOC", 3, 3, 120, 'A') + signature(1, bits));
  EXPECT_EQ(host_.dead, 1);
  end_cycle();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  // Both records pass the signature; record 0 is skipped because it is dead.
  EXPECT_EQ(look_up_name("letter.doc"), 1);
}

// An exact match ends the search at once, while a match by folding is only remembered and the
// search goes on. The first live one remembered is the answer if no exact name turns up.
TEST_F(ControlTest, LookUpPrefersTheExactNameAmongFoldedTwins) {
  // é (0x82) and E fold alike; É (0x90) does not.
  const std::string ete = "\x82TE.TXT", eTE = "ETE.TXT";
  // Records 0 to 3 all get the rows of MEMO.TXT, whatever their case, so the signature cannot
  // choose between them.
  std::vector<std::pair<int, int>> bits;
  for (int i = 0; i < 4; ++i)
    for (auto b : bits_of(MEMO_TXT, i)) bits.push_back(b);
  // ETE, .TX and TXT rows for records 4 and 5: ETE = 6900+840+69 = 7809 -> 1.
  for (int i = 4; i < 6; ++i) {
    bits.push_back({1, i});
    bits.push_back({24, i});
    bits.push_back({20, i});
  }
  // Record 0 has the exact name MEMO.TXT but is dead, so the answer is 1. For mEMO.txt nothing
  // matches exactly and 1 is the first live twin. Record 3 shows that state 'I' still counts as
  // live.
  add_control(&fs_, header(6, 1, 0, 5) + record("MEMO.TXT", 0, 0, 1, 'D') +
                        record("MEMO.TXT", 1, 1, 1, 'A') + record("memo.txt", 2, 2, 1, 'A') +
                        record("Memo.TXT", 3, 3, 1, 'I') + record(eTE, 4, 4, 1, 'A') +
                        record(ete, 5, 5, 1, 'A') + signature(1, bits));
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  const struct {
    std::string name;
    int index;
  } cases[] = {
      {"MEMO.TXT", 1}, {"memo.txt", 2}, {"Memo.TXT", 3}, {"mEMO.txt", 1},
      {ete, 5},        {eTE, 4},        {"ete.txt", 4},  {"\x90TE.TXT", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(look_up_name(c.name.c_str()), c.index) << c.name;
}

// Twenty records over three bytes of the rows, all in row 1 ("A" and "a") or row 2 ("B"):
// every candidate byte is searched in order, and the states written during the scan count
// at the next look-up, also after a write that failed.
TEST_F(ControlTest, LookUpSearchesEveryCandidateByteAndSeesNewStates) {
  // Records 9, 17, 18 and 19 are live and the other 16 dead, which is the dead count in the
  // header. A search for "A" has to pass two bytes of dead candidates before it reaches record 17
  // in the third.
  std::string records;
  std::vector<std::pair<int, int>> bits;
  for (int i = 0; i < 20; ++i) {
    const char* name = i == 9 ? "B" : i == 18 ? "a" : "A";
    const char state = i == 17 || i == 18 || i == 9 ? 'A' : i == 19 ? 'I' : 'D';
    records += record(name, i, i, 1, state);
    bits.push_back({i == 9 ? 2 : 1, i});
  }
  add_control(&fs_, header(20, 16, 0, 19) + records + signature(3, bits));
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  Catalogue& cat = catalogue();
  const struct {
    const char* name;
    int index;
  } cases[] = {{"A", 17}, {"a", 18}, {"B", 9}, {"b", 9}, {"C", -1}};
  for (const auto& c : cases) EXPECT_EQ(look_up_name(c.name), c.index) << c.name;

  // Record 18, "a", now comes first among the live ones, yet 19 is returned because its name is
  // exactly "A", although it is in state 'I'.
  ASSERT_TRUE(write_record_state(17, STATE_DEAD));
  EXPECT_EQ(look_up_name("A"), 19);
  EXPECT_EQ(cat.record[RECORD_STATE_AT], 'I');
  ASSERT_TRUE(write_record_state(19, STATE_DEAD));
  EXPECT_EQ(look_up_name("A"), 18) << "the first live record whose name folds alike";
  // Offset 210 + 31 * 19 + 29 = 828, the state byte of the last record.
  EXPECT_EQ(control()[210 + 31 * 19 + 29], 'D');

  // After a failed write the held records are dropped, as it is unknown what reached the file. The
  // next look-up reads them again and finds the old state.
  fs_.fail_writes_from(0);
  EXPECT_FALSE(mark_superseded(18));
  fs_.clear_faults();
  EXPECT_EQ(look_up_name("a"), 18);
  EXPECT_EQ(cat.record[RECORD_STATE_AT], 'A') << "the failed mark is not taken as written";
  ASSERT_TRUE(mark_superseded(18));
  EXPECT_EQ(look_up_name("a"), 18);
  EXPECT_EQ(cat.record[RECORD_STATE_AT], 'I');
}

// Each case is one control file and the result its load must give. For a loaded catalogue the
// indexing continues at B + 1, except that B counts for nothing when there are no records.
TEST_F(ControlTest, LoadChecksTheHeaderAndTheLength) {
  // 31 bytes of record and 64 of signature, one byte per row. The cases that cut this string short
  // or lengthen it break the length that follows from N.
  const std::string one = record("A", 0, 0, 5, 'A') + signature(1, {{1, 0}});
  const std::string two =
      record("A", 0, 4, 5, 'A') + record("B", 5, 9, 5, 'A') + signature(1, {{1, 0}, {2, 1}});
  // Only the order of the two block ranges is swapped. Such a catalogue still loads, so nothing
  // may rely on records being sorted by block.
  const std::string reversed =
      record("A", 5, 9, 5, 'A') + record("B", 0, 4, 5, 'A') + signature(1, {{1, 0}, {2, 1}});
  struct Case {
    const char* name;
    std::string bytes;
    ControlState state;
    uint32_t block;  // continuation when loaded
    int16_t file;
  };
  // A content file holds 81920 blocks. With B = 81919 file 0 is exactly full, so the next block is
  // 81920 in file 1, and the header may name either 0 or 1. One block further only 1 is accepted.
  const Case cases[] = {
      // What a first run or a rebuild leaves until its end: a catalogue of nothing yet.
      {"empty file", "", ControlState::NEW, 0, 0},
      {"counts only", header(0, 0, 0, 0).substr(0, 10), ControlState::INCONSISTENT, 0, 0},
      {"list cut short", header(0, 0, 0, 0).substr(0, 209), ControlState::INCONSISTENT, 0, 0},
      {"no records at all", header(0, 0, 0, 7), ControlState::LOADED, 0, 0},
      {"cut inside a record", header(1, 0, 0, 1) + one.substr(0, 20), ControlState::INCONSISTENT, 0,
       0},
      {"no signature", header(1, 0, 0, 1) + one.substr(0, 31), ControlState::INCONSISTENT, 0, 0},
      {"cut inside the signature", header(1, 0, 0, 1) + one.substr(0, 31 + 40),
       ControlState::INCONSISTENT, 0, 0},
      {"longer than its counts", header(1, 0, 0, 1) + one + "x", ControlState::INCONSISTENT, 0, 0},
      {"count too high", header(2, 0, 0, 9) + one, ControlState::INCONSISTENT, 0, 0},
      {"negative count", header(-1, 0, 0, 9), ControlState::INCONSISTENT, 0, 0},
      {"dead above count", header(1, 2, 0, 1) + one, ControlState::INCONSISTENT, 0, 0},
      {"negative dead count", header(1, -1, 0, 1) + one, ControlState::INCONSISTENT, 0, 0},
      {"one record in block 0", header(1, 0, 0, 0) + one, ControlState::LOADED, 1, 0},
      {"two records, last block 0", header(2, 0, 0, 0) + two, ControlState::INCONSISTENT, 0, 0},
      {"two records", header(2, 0, 0, 9) + two, ControlState::LOADED, 10, 0},
      {"block ranges out of order", header(2, 0, 0, 9) + reversed, ControlState::LOADED, 10, 0},
      {"wrong file number", header(1, 0, 1, 41) + one, ControlState::INCONSISTENT, 0, 0},
      {"second file", header(1, 0, 1, 81920) + one, ControlState::LOADED, 81921, 1},
      {"second file named first", header(1, 0, 0, 81920) + one, ControlState::INCONSISTENT, 0, 0},
      {"full file, its own number", header(1, 0, 0, 81919) + one, ControlState::LOADED, 81920, 1},
      {"full file, the next number", header(1, 0, 1, 81919) + one, ControlState::LOADED, 81920, 1},
      {"full file, two ahead", header(1, 0, 2, 81919) + one, ControlState::INCONSISTENT, 0, 0},
      {"beyond the tenth file", header(1, 0, 10, BLOCK_LIMIT) + one, ControlState::INCONSISTENT, 0,
       0},
      {"tenth file full", header(1, 0, 10, BLOCK_LIMIT - 1) + one, ControlState::LOADED,
       BLOCK_LIMIT, 10},
  };
  for (const Case& c : cases) {
    add_control(&fs_, c.bytes);
    EXPECT_EQ(read_control_file(), c.state) << c.name;
    if (c.state == ControlState::LOADED) {
      EXPECT_EQ(catalogue().content.block, c.block) << c.name;
      EXPECT_EQ(catalogue().content.file, c.file) << c.name;
      // Only a loaded catalogue keeps its control file open, for the look-ups and state marks that
      // follow. A new or inconsistent one is left closed.
      EXPECT_NE(catalogue().control_file, dos::CLOSED) << c.name;
    } else {
      EXPECT_EQ(catalogue().control_file, dos::CLOSED) << c.name;
    }
    EXPECT_EQ(catalogue().new_catalogue, c.state == ControlState::NEW) << c.name;
    end_cycle();
  }
  EXPECT_EQ(fs_.open_handles(), 0);
}

// Here the header is sound by itself and has to agree with the record, the name signature and the
// lengths and last bytes of the content files.
TEST_F(ControlTest, LoadChecksRecordsAndContentFilesAgainstTheHeader) {
  // B = 41: file 0 holds 42 blocks, rows of 6 bytes whose last byte uses its top 2 bits.
  const std::string a_0_41 = record("A", 0, 41, 5, 'A') + signature(1, {{1, 0}});
  const std::string six_a_row(257 * 6, '\0');
  std::string top_bits = six_a_row;  // blocks 40 and 41 set in every row
  // Byte 5 of a row covers blocks 40 to 47, so 0xC0 is the last state B = 41 allows.
  for (int r = 0; r < 257; ++r) top_bits[r * 6 + 5] = static_cast<char>(0xC0);
  std::string past_b = top_bits;
  // 0xE0 adds the bit 0x20 for block 42, one past B, with the row length unchanged.
  past_b[100 * 6 + 5] = static_cast<char>(0xE0);  // block 42 in row 100
  // Rows of 8 bytes: blocks 42 to 63 merged in, every bit of them set.
  std::string longer;
  // Cutting back drops the last two bytes of each row and masks byte 5 from 0xFF to 0xC0, which
  // gives exactly top_bits.
  for (int r = 0; r < 257; ++r) longer += std::string(5, '\0') + "\xFF\xFF\xFF";
  // 10240 bytes per row times 8 is 81920 blocks, a full content file.
  const std::string full(257 * 10240, '\0');
  struct Case {
    const char* name;
    std::string control;
    std::vector<std::pair<std::string, std::string>> content;  // file name, bytes
    ControlState state;
    std::string cut_back = "";  // kt9loc0.tdx after the load, when it changes
  };
  // Surplus past B is repaired as long as the file consists of whole rows. Rows that are too
  // short, or a length that does not divide by 257, make the catalogue inconsistent.
  const Case cases[] = {
      {"agreeing", header(1, 0, 0, 41) + a_0_41, {{"kt9loc0.tdx", top_bits}}, ControlState::LOADED},
      {"no content file", header(1, 0, 0, 41) + a_0_41, {}, ControlState::INCONSISTENT},
      // What a run that did not complete merged past B is cut back before anything else.
      {"rows longer than B says",
       header(1, 0, 0, 41) + a_0_41,
       {{"kt9loc0.tdx", longer}},
       ControlState::LOADED,
       top_bits},
      {"rows longer than B says, not whole rows",
       header(1, 0, 0, 41) + a_0_41,
       {{"kt9loc0.tdx", std::string(257 * 7 + 3, '\0')}},
       ControlState::INCONSISTENT},
      {"rows shorter than B says",
       header(1, 0, 0, 41) + a_0_41,
       {{"kt9loc0.tdx", std::string(257 * 5, '\0')}},
       ControlState::INCONSISTENT},
      {"a bit past B",
       header(1, 0, 0, 41) + a_0_41,
       {{"kt9loc0.tdx", past_b}},
       ControlState::LOADED,
       top_bits},
      {"a zeroed name signature",
       header(1, 0, 0, 41) + record("A", 0, 41, 5, 'A') + signature(1, {}),
       {{"kt9loc0.tdx", top_bits}},
       ControlState::INCONSISTENT},
      {"a state outside A, I and D",
       header(1, 0, 0, 41) + record("A", 0, 41, 5, 'X') + signature(1, {{1, 0}}),
       {{"kt9loc0.tdx", top_bits}},
       ControlState::INCONSISTENT},
      {"a record past B",
       header(1, 0, 0, 40) + a_0_41,
       {{"kt9loc0.tdx", std::string(257 * 6, '\0')}},
       ControlState::INCONSISTENT},
      {"a record ending before it starts",
       header(1, 0, 0, 41) + record("A", 9, 8, 5, 'A') + signature(1, {{1, 0}}),
       {{"kt9loc0.tdx", six_a_row}},
       ControlState::INCONSISTENT},
      {"an older file beyond the current one",
       header(1, 0, 0, 41) + a_0_41,
       {{"kt9loc0.tdx", six_a_row}, {"kt9loc1.tdx", "left by an older catalogue"}},
       ControlState::LOADED},
      {"second file, first not full",
       header(1, 0, 1, 81920) + record("A", 0, 81920, 5, 'A') + signature(1, {{1, 0}}),
       {{"kt9loc0.tdx", std::string(257 * 10239, '\0')}, {"kt9loc1.tdx", std::string(257, '\0')}},
       ControlState::INCONSISTENT},
      {"full file, the next not there yet",
       header(1, 0, 1, 81919) + record("A", 0, 81919, 5, 'A') + signature(1, {{1, 0}}),
       {{"kt9loc0.tdx", full}},
       ControlState::LOADED},
  };
  for (const Case& c : cases) {
    // The first case leaves a kt9loc0.tdx behind, which would make the one without a content file
    // pass the check.
    for (const std::string& f : fs_.files())
      if (f.find(".tdx") != std::string::npos) fs_.remove(f.c_str());
    fs_.add_file("CAT/kt9loc.ctl", c.control);
    for (const auto& [name, bytes] : c.content) fs_.add_file("CAT/" + name, bytes);
    EXPECT_EQ(read_control_file(), c.state) << c.name;
    if (!c.cut_back.empty()) {
      EXPECT_TRUE(file("CAT/kt9loc0.tdx") == c.cut_back) << c.name;
      // The cut goes through a temporary file, which must not stay behind, and it is no error to
      // report to the user.
      EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@")) << c.name;
      EXPECT_EQ(host_.errors, std::vector<int>{}) << c.name;
    }
    end_cycle();
  }
  EXPECT_EQ(fs_.open_handles(), 0);
}

TEST_F(ControlTest, ExclusionListFromTheFileTheDefaultsOrKept) {
  std::string stored = std::string(".ABC\0", 5) + std::string(195, '\0');
  // The first 10 bytes are the counts, the following 200 the list; a load without list_kept copies
  // these into memory.
  add_control(&fs_, header(0, 0, 0, 0).substr(0, 10) + stored);
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  EXPECT_EQ(std::string(exclusions_, 200), stored);
  end_cycle();

  const std::string kept(200, 'k');
  std::memcpy(exclusions_, kept.data(), 200);
  // With list_kept the header is read only as far as the list, so the one in memory is not
  // touched.
  ASSERT_EQ(read_control_file(false, true), ControlState::LOADED);
  EXPECT_EQ(std::string(exclusions_, 200), kept);
  end_cycle();

  fs_.remove("CAT/kt9loc.ctl");
  // A missing control file would normally bring back the defaults; list_kept prevents that too.
  ASSERT_EQ(read_control_file(false, true), ControlState::NEW);
  EXPECT_EQ(std::string(exclusions_, 200), kept);
  end_cycle();

  ASSERT_EQ(read_control_file(), ControlState::NEW);
  EXPECT_EQ(std::string(exclusions_, 200), default_exclusions());
}

// The rebuild mark ends the load before the file is opened, so its one record does not show in the
// counters.
TEST_F(ControlTest, RebuildIgnoresTheControlFile) {
  add_control(&fs_, header(1, 0, 0, 0) + record("A", 0, 0, 5, 'A') + signature(1, {{1, 0}}));
  EXPECT_EQ(read_control_file(true), ControlState::NEW);
  EXPECT_TRUE(catalogue().new_catalogue);
  EXPECT_EQ(catalogue().record_count, 0);
  EXPECT_EQ(catalogue().content.block, 0u);
}

TEST_F(ControlTest, CountersShowActiveAndDead) {
  add_control(&fs_, header(3, 2, 0, 2) + record("A", 0, 0, 1, 'D') + record("A", 1, 1, 1, 'D') +
                        record("A", 2, 2, 1, 'A') + signature(1, {{1, 0}, {1, 1}, {1, 2}}));
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  // The active count is worked out as 3 - 2 = 1, and a load shows the counters exactly once.
  EXPECT_EQ(host_.calls, std::vector<std::string>{"counters 1 2"});
  EXPECT_EQ(look_up_name("a"), 2);
}

// A catalogue of records with the first one superseded; sizes as given.
std::string superseded_first(const std::vector<uint32_t>& sizes) {
  // The dead count in the header is 0, as a record in state 'I' is not dead yet. The finishing
  // step turns it into 'D' and counts its bytes. 21 records need (21 + 7) / 8 = 3 bytes per row.
  const int n = static_cast<int>(sizes.size());
  std::string body;
  std::vector<std::pair<int, int>> bits;
  for (int i = 0; i < n; ++i) {
    body += record("A", i, i, sizes[i], i == 0 ? 'I' : 'A');
    bits.push_back({1, i});
  }
  return header(n, 0, 0, n - 1) + body + signature((n + 7) / 8, bits);
}

// The share is q = dead * 200 / total in whole numbers: 25 * 200 / 125 = 40 is just enough, 24 *
// 200 / 124 gives 38. More than 20 records are needed as well, so the same share with 20 offers
// nothing.
TEST_F(ControlTest, CompactionQuestion) {
  struct Case {
    const char* name;
    std::vector<uint32_t> sizes;
    bool offered;
  };
  std::vector<uint32_t> twenty_one(21, 5), twenty(20, 5);
  twenty_one[0] = 25;  // 25 of 125 bytes: exactly a fifth
  twenty[0] = 25;
  twenty[1] = 10;  // 25 of 125 bytes with 20 records
  std::vector<uint32_t> just_under(21, 5);
  just_under[0] = 24;  // 24 of 124 bytes: q = 38
  std::vector<uint32_t> large(21, 3500000);
  large[0] = 30000000;  // q = 60; dead bytes x 200 does not fit 32 bits
  const Case cases[] = {
      {"a fifth of 21 records", twenty_one, true},
      {"a fifth of 20 records", twenty, false},
      {"under a fifth", just_under, false},
      {"large sizes", large, true},
  };
  for (const Case& c : cases) {
    add_control(&fs_, superseded_first(c.sizes));
    ASSERT_EQ(read_control_file(), ControlState::LOADED) << c.name;
    start_run({});
    EXPECT_EQ(finish(0), c.offered) << c.name;
    EXPECT_EQ(control()[210 + 29], 'D') << c.name;
    // Bytes 2 and 3 of the header are the dead count, now 1.
    EXPECT_EQ(control().substr(2, 2), le16(1)) << c.name;
    end_cycle();
  }
}

// Nine records need 2 bytes per row, 257 * 2 = 514 in all, against a bitmap buffer of 257. The
// name signature then moves to its own array, both in the finish and in the load after it.
TEST_F(ControlTest, SignatureLargerThanTheBufferRows) {
  use_rows(1);  // 8 records fit the buffer rows; 9 need memory of their own
  read_control_file();
  std::vector<std::string> entries;
  std::vector<std::pair<int, int>> bits;
  for (int i = 0; i < 9; ++i) {
    // The work list carries a blank state on purpose: the finishing step sets 'A' itself, whatever
    // the entry says.
    entries.push_back(record(std::string(1, static_cast<char>('A' + i)), i, i, 1, ' '));
    bits.push_back({1 + i, i});  // 'A' + i is 65 + i, row 1 + i
  }
  start_run(entries);
  Catalogue& cat = catalogue();
  // Nine blocks do not fit the eight bits of a one-byte row, so the buffer cannot hold them all at
  // once and every call is checked.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(cat.content.end_of_document());
  cat.document_indexed = true;
  EXPECT_FALSE(finish(9));
  std::string expected = header(9, 0, 0, 8, default_exclusions());
  for (int i = 0; i < 9; ++i)
    expected += record(std::string(1, static_cast<char>('A' + i)), i, i, 1, 'A');
  EXPECT_EQ(control(), expected + signature(2, bits));
  end_cycle();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(look_up_name(std::string(1, static_cast<char>('a' + i)).c_str()), i);
}

// Fails each write of the finishing step in turn. The error line must be shown exactly once,
// whichever write it was.
TEST_F(ControlTest, EveryFailedWriteOfTheFinishIsReported) {
  const std::string before =
      header(1, 0, 0, 0) + record("A", 0, 0, 5, 'I') + signature(1, {{1, 0}});
  // A run without faults, to count its writes.
  add_control(&fs_, before);
  read_control_file();
  start_run({record("B", 1, 1, 5, 'A')});
  const int writes_before = fs_.write_calls();
  finish(1);
  const int writes = fs_.write_calls() - writes_before;
  end_cycle();
  // Guards the loop below, which would pass without testing anything if no writes had been
  // counted.
  ASSERT_GE(writes, 4);
  for (int n = 0; n < writes; ++n) {
    // Each write is failed with both values of keep; write_at takes any result other than the full
    // count as a failure.
    for (int32_t keep : {0, -1}) {
      fs_.clear_faults();
      add_control(&fs_, before);
      read_control_file();
      start_run({record("B", 1, 1, 5, 'A')});
      fs_.fail_writes_from(n, keep);
      // May stay unset here, because finish_catalogue clears it before its first step that can
      // fail.
      bool compaction;
      host_.forget();
      EXPECT_FALSE(finish_catalogue(1, &compaction)) << n;
      EXPECT_EQ(host_.errors, std::vector<int>{MSG_CONTROL_WRITE_FAILED}) << n;
      fs_.clear_faults();
      end_cycle();
    }
  }
}

// The result of the write is handed up unchanged and no error line is shown on the way, so the
// caller has to act on false.
TEST_F(ControlTest, MarkSupersededReportsAFailedWrite) {
  add_control(&fs_, header(1, 0, 0, 0) + record("A", 0, 0, 5, 'A') + signature(1, {{1, 0}}));
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  fs_.fail_writes_from(0);
  EXPECT_FALSE(mark_superseded(0));
}

}  // namespace
}  // namespace kt9loc
