#include "kt9loc/catalogue/update_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "kt9loc/catalogue/signature_file.h"

namespace kt9loc {
namespace {

// The default exclusion list, as the control file stores it.
std::string default_list() {
  std::string list;
  for (const char* e : {".EXE", ".COM", ".MSG", ".TDX", ".CTL", ".@@@", ".###", ".OVR", ".HLP",
                        ".DB\0", ".DTY", ".DCT"})
    list += std::string(e, 4) + '\0';
  for (int i = 12; i < 40; ++i) list += std::string(".\0\0\0\0", 5);
  return list;
}

std::string header(int n, int dead, int d, uint32_t last) {
  return le16(n) + le16(dead) + le16(d) + le32(last) + default_list();
}

// 64 signature rows of one byte, with the given bytes in the given rows.
std::string one_byte_rows(const std::vector<std::pair<int, uint8_t>>& rows) {
  std::string out(64, '\0');
  for (auto [r, byte] : rows) out[r] = static_cast<char>(byte);
  return out;
}

constexpr uint16_t DAY = 0x5A21;
constexpr uint16_t TIME = 0x6000;

// Three records: B.TXT (blocks 0 to 0), OLD.TXT (1, dead), Z.TXT (2). Their name rows, by
// hand: B 66 mod 64 = 2; OLD (7900 + 760 + 68) mod 64 = 24; Z 90 mod 64 = 26; .TXT gives
// .TX (4600 + 840 + 88) mod 64 = 24 and TXT (8400 + 880 + 84) mod 64 = 20 for all three.
std::string three_records(char b_state) {
  return header(3, 1, 0, 2) + entry_bytes("B.TXT", 0, 0, 5, DAY, TIME, b_state, 0) +
         entry_bytes("OLD.TXT", 1, 1, 5, DAY, TIME, 'D', 0) +
         entry_bytes("Z.TXT", 2, 2, 5, DAY, TIME, 'A', 0) +
         one_byte_rows({{2, 0x80}, {26, 0x20}, {20, 0xE0}, {24, 0xE0}});
}

class ScanTest : public RunTest {
 protected:
  void load(const std::string& control) {
    add_control(&fs_, control);
    ASSERT_EQ(read_control_file(), ControlState::LOADED);
  }
};

TEST_F(ScanTest, NewChangedUnchangedAndExcluded) {
  load(three_records('A'));
  fs_.add_file("CAT/B.TXT", "b new", DAY, TIME + 1);  // the time word alone changed
  fs_.add_file("CAT/C.TXT", "new", DAY, TIME);
  fs_.add_file("CAT/OLD.TXT", "old 1", DAY, TIME);  // its record is dead: new again
  fs_.add_file("CAT/LETTER.exe", "x");
  fs_.add_file("CAT/README", "no extension");
  fs_.add_file("CAT/Z.TXT", "z old", DAY, TIME);  // unchanged
  fs_.add_dir("CAT/SUB.DOC");
  for (const char* own : {"CAT/kt9loc0.tdx", "CAT/kt9loc.@@@", "CAT/kt9loc.###"})
    fs_.add_file(own, "catalogue");
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 4);
  // Z.TXT, unchanged, left its name after the last entry.
  EXPECT_EQ(file("kt9loc.###"), scanned("B.TXT", 5, DAY, TIME + 1) + scanned("C.TXT", 3) +
                                    scanned("OLD.TXT", 5) + scanned("README", 12) +
                                    std::string("Z.TXT\0\0\0\0\0\0\0\0", 13));
  std::string expected = three_records('A');
  expected[210 + 29] = 'I';
  EXPECT_EQ(file("CAT/kt9loc.ctl"), expected);
  EXPECT_EQ(superseded_by_entry(0), 0);
  EXPECT_EQ(superseded_by_entry(1), -1);
}

TEST_F(ScanTest, SupersededMarkOfAnUnchangedDocumentIsTakenBack) {
  // An earlier scan marked B.TXT, and the run never started; the document is as catalogued.
  load(three_records('I'));
  fs_.add_file("CAT/B.TXT", "b old", DAY, TIME);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 0);
  EXPECT_EQ(file("CAT/kt9loc.ctl"), three_records('A'));
}

TEST_F(ScanTest, CatalogueFilesNeverListedWhateverTheExclusionList) {
  // The catalogue would index its own files while it rewrites them; a document of a name
  // alike in all but the digit or the case is a document like any other.
  for (const char* own : {"CAT/kt9loc.ctl", "CAT/kt9loc0.tdx", "CAT/KT9LOC9.TDX", "CAT/kt9loc.@@@",
                          "CAT/kt9loc.###", "CAT/LETTER.exe", "CAT/kt9locx.tdx"})
    fs_.add_file(own, "x");
  fs_.add_file("kt9loc.###", "");  // in the current directory, not scanned
  start_new_catalogue();
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 0);

  std::memset(exclusions_, 0, EXCLUSION_BYTES);
  for (int i = 0; i < EXCLUSION_ENTRIES; ++i) exclusions_[5 * i] = '.';
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 2);
  EXPECT_EQ(file("kt9loc.###"), scanned("LETTER.exe", 1) + scanned("kt9locx.tdx", 1));
}

TEST_F(ScanTest, Failures) {
  struct Case {
    const char* what;
    void (*fault)(dos::MemoryFileSystem*);
    ScanResult result;
    char state;  // of the changed document's record afterwards
    std::vector<std::string> shown;
  } cases[] = {
      {"no work list",
       [](dos::MemoryFileSystem* fs) { fs->fail_creates_of("kt9loc.###"); },
       ScanResult::NO_WORK_LIST,
       'A',
       {"error 17"}},
      {"name",
       [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(0); },
       ScanResult::WRITE_FAILED,
       'A',
       {"error 67", "clear"}},
      {"mark",
       [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(1); },
       ScanResult::WRITE_FAILED,
       'A',
       {"error 67", "clear"}},
      {"rest",
       [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(2, 17); },
       ScanResult::WRITE_FAILED,
       'I',
       {"error 67", "clear"}},
  };
  for (const Case& c : cases) {
    fs_.clear_faults();
    load(three_records('A'));
    fs_.add_file("CAT/B.TXT", "b new", DAY, TIME + 1);
    c.fault(&fs_);
    host_.forget();
    EXPECT_EQ(scan_directory(), c.result) << c.what;
    fs_.clear_faults();
    EXPECT_EQ(host_.calls, c.shown) << c.what;
    EXPECT_EQ(file("CAT/kt9loc.ctl"), three_records(c.state)) << c.what;
    dos::file_close(catalogue().control_file);
    catalogue().control_file = dos::CLOSED;
  }
}

TEST_F(ScanTest, RecordThatCannotBeReadFailsTheScan) {
  // A failed mark lets the held records go; when they cannot be read again, B.TXT might be
  // catalogued already: the scan fails rather than list it as new.
  load(three_records('A'));
  fs_.add_file("CAT/B.TXT", "b new", DAY, TIME + 1);
  fs_.fail_writes_from(0);
  ASSERT_FALSE(mark_superseded(2));
  fs_.clear_faults();
  fs_.fail_reads_of("CAT/kt9loc.ctl");
  host_.forget();
  EXPECT_EQ(scan_directory(), ScanResult::WRITE_FAILED);
  fs_.clear_faults();
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"error 67", "clear"}));
  EXPECT_EQ(file("CAT/kt9loc.ctl"), three_records('A'));
}

TEST_F(ScanTest, NamesOfEveryAllowedCharacterAreFoundAgain) {
  // A new catalogue of them, indexed and finished, then scanned again: nothing is new. The
  // last two fold alike (0x81 and 0x9A) and keep a record each.
  const std::vector<std::string> names = {"!#$%&'()", "-@^_`{}~.!#$", "0123.~", "\x9A.\xE1",
                                          "\x81.\xE1"};
  for (const std::string& name : names) fs_.add_file("CAT/" + name, name + " text");
  start_new_catalogue();
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  ASSERT_EQ(catalogue().work_count, 5);
  catalogue().control_file = dos::file_create("CAT/kt9loc.ctl");
  ASSERT_EQ(index_work_list(5), IndexResult::DONE);
  bool compaction = true;
  EXPECT_TRUE(finish_catalogue(5, &compaction));
  EXPECT_FALSE(compaction);
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  EXPECT_EQ(catalogue().record_count, 5);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 0);
  // One of the twins changed: only its own record is superseded.
  fs_.add_file("CAT/\x81.\xE1", "changed");
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  EXPECT_EQ(catalogue().work_count, 1);
  const std::string control = file("CAT/kt9loc.ctl");
  std::string states;
  for (int i = 0; i < 5; ++i) states += control[210 + 31 * i + 29];
  // Directory order: 0x21 "!#$..", 0x2D "-@^..", 0x30 "0123", 0x81, 0x9A.
  EXPECT_EQ(states, "AAAIA");
}

class DriverTest : public RunTest {
 protected:
  void scan_new(int expected) {
    start_new_catalogue();
    ASSERT_EQ(scan_directory(), ScanResult::LISTED);
    ASSERT_EQ(catalogue().work_count, expected);
  }
};

TEST_F(DriverTest, ProgressGridAndRecords) {
  // 64 empty documents: one block each, numbered in work-list order.
  for (int i = 0; i < 64; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "CAT/D%02d.TXT", i);
    fs_.add_file(name, "");
  }
  scan_new(64);
  host_.forget();
  ASSERT_EQ(index_work_list(64), IndexResult::DONE);
  // Every entry in turn: next, being indexed, done.
  ASSERT_EQ(host_.calls.size(), 3u * 64);
  for (int i = 0; i < 64; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(host_.calls[3 * i], "next " + n + "/64");
    EXPECT_EQ(host_.calls[3 * i + 1], "indexing " + n);
    EXPECT_EQ(host_.calls[3 * i + 2], "done " + n);
  }
  const std::string list = file("kt9loc.###");
  ASSERT_EQ(list.size(), 64u * 31);
  EXPECT_EQ(list.substr(0, 31), entry_bytes("D00.TXT", 0, 0, 0, DAY, TIME, 'A', 0));
  EXPECT_EQ(list.substr(63 * 31), entry_bytes("D63.TXT", 63, 63, 0, DAY, TIME, 'A', 0));
  EXPECT_TRUE(bit(256, 63));
  EXPECT_EQ(catalogue().content.block, 64u);
}

TEST_F(DriverTest, ADocumentThatCannotBeReadIsLeftOutAndTheRunGoesOn) {
  for (const char* name : {"CAT/A.TXT", "CAT/B.TXT", "CAT/C.TXT"}) fs_.add_file(name, "abc");
  scan_new(3);
  fs_.remove("CAT/B.TXT");
  host_.forget();
  EXPECT_EQ(index_work_list(3), IndexResult::DONE);
  // B.TXT is marked done, though it was left out; C.TXT takes its place in the list and the
  // block after A's.
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"next 0/3", "indexing 0", "done 0", "next 1/3", "indexing 1",
                                      "error 27", "done 1", "next 2/3", "indexing 2", "done 2"}));
  EXPECT_EQ(catalogue().work_count, 2);
  EXPECT_EQ(file("kt9loc.###"), entry_bytes("A.TXT", 0, 0, 3, 0x5A21, 0x6000, 'A', 0) +
                                    entry_bytes("C.TXT", 1, 1, 3, 0x5A21, 0x6000, 'A', 0) +
                                    scanned("C.TXT", 3));
}

TEST_F(DriverTest, LimitsAreCheckedBeforeTheyBite) {
  // A document larger than ten content files even for an empty catalogue is left out; the
  // record count stops at 32767 with what fits catalogued.
  for (const char* name : {"CAT/A.TXT", "CAT/C.TXT", "CAT/HUGE.TXT"}) fs_.add_file(name, "abc");
  scan_new(3);
  dos::file_close(catalogue().work_list);
  const uint32_t huge = BLOCK_LIMIT * 256;  // needs BLOCK_LIMIT + 1 blocks
  use_work_list(scanned("HUGE.TXT", huge) + scanned("A.TXT", 3) + scanned("C.TXT", 3));
  catalogue().record_count = INT16_MAX - 1;
  EXPECT_EQ(index_work_list(3), IndexResult::DONE);
  EXPECT_EQ(host_.errors, (std::vector<int>{MSG_DOCUMENT_TOO_LARGE, MSG_RECORDS_FULL}));
  EXPECT_EQ(catalogue().work_count, 1);
  EXPECT_EQ(file("kt9loc.###").substr(0, 31),
            entry_bytes("A.TXT", 0, 0, 3, 0x5A21, 0x6000, 'A', 0));
  catalogue().record_count = 0;
}

TEST_F(DriverTest, FullCatalogueKeepsTheDocumentsThatFit) {
  // The last block is 819196, in file 9. A.TXT (empty) takes block 819197; B.TXT of 600
  // bytes may need 600 / 256 + 1 = 3 blocks, and only 819198 and 819199 are left.
  const std::string control = header(1, 0, 9, 819196) +
                              entry_bytes("B.TXT", 0, 819196, 5, DAY, TIME, 'A', 0) +
                              one_byte_rows({{2, 0x80}, {20, 0x80}, {24, 0x80}});
  add_control(&fs_, control);
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  fs_.add_file("CAT/A.TXT", "");
  fs_.add_file("CAT/B.TXT", std::string(600, 'b'), DAY, TIME + 1);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  ASSERT_EQ(catalogue().work_count, 2);
  EXPECT_EQ(file("CAT/kt9loc.ctl")[210 + 29], 'I');
  host_.forget();
  EXPECT_EQ(index_work_list(2), IndexResult::DONE);
  EXPECT_EQ(catalogue().work_count, 1);
  EXPECT_EQ(file("kt9loc.###").substr(0, 31),
            entry_bytes("A.TXT", 819197, 819197, 0, DAY, TIME, 'A', 0));
  // B.TXT keeps its old record, as active as before.
  EXPECT_EQ(file("CAT/kt9loc.ctl"), control);
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"next 0/2", "indexing 0", "done 0", "next 1/2", "error 70"}));
}

TEST_F(DriverTest, AbandonAsksAndAnswersNoGoOn) {
  // Escape at the first window refill of A.TXT (its second window): the question follows the
  // document; "no" goes on with B.TXT, "yes" at the next Escape gives up.
  for (const char* name : {"CAT/A.TXT", "CAT/B.TXT", "CAT/C.TXT"})
    fs_.add_file(name, std::string(600, 'a'));
  scan_new(3);
  host_.escape_at_poll = 0;
  host_.abandon_answers = {false};
  EXPECT_EQ(index_work_list(3), IndexResult::DONE);
  EXPECT_EQ(host_.answers_given, 1u);
  host_.escape_at_poll = host_.polls;
  host_.abandon_answers = {true};
  host_.answers_given = 0;
  catalogue().content.start_new();
  EXPECT_EQ(index_work_list(3), IndexResult::ABANDONED);
  EXPECT_EQ(host_.calls.back(), "abandon?");
}

TEST_F(DriverTest, WorkListEntryReadShortFailsTheRun) {
  // The entry of B.TXT is cut after 20 bytes: the run fails there, as for a document that
  // cannot be read, rather than indexing it with a size, date and time of zeros.
  for (const char* name : {"CAT/A.TXT", "CAT/B.TXT"}) fs_.add_file(name, "abc");
  scan_new(2);
  const std::string list = file("kt9loc.###");
  dos::file_close(catalogue().work_list);
  use_work_list(list.substr(0, 31 + 20));
  host_.forget();
  EXPECT_EQ(index_work_list(2), IndexResult::FAILED);
  EXPECT_EQ(host_.errors, std::vector<int>{MSG_WORK_LIST_UNREADABLE});
  EXPECT_EQ(host_.calls.back(), "done 1");
  EXPECT_EQ(file("kt9loc.###").substr(31), list.substr(31, 20));
}

TEST_F(DriverTest, DeleteCatalogueRemovesItsFilesUpToTheFirstMissingContentFile) {
  for (const char* name :
       {"CAT/kt9loc.ctl", "CAT/kt9loc0.tdx", "CAT/KT9LOC1.TDX", "CAT/kt9loc3.tdx", "CAT/kt9loc.@@@",
        "CAT/DOC.TXT", "kt9loc.###", "vazaz.ovr"})
    fs_.add_file(name, "x");
  catalogue().control_file = dos::file_open("CAT/kt9loc.ctl", dos::OPEN_READ_WRITE);
  catalogue().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
  delete_catalogue();
  // File 2 is missing, so file 3 is not looked for.
  EXPECT_EQ(fs_.files(), (std::vector<std::string>{"CAT/DOC.TXT", "CAT/kt9loc3.tdx", "vazaz.ovr"}));
  EXPECT_EQ(fs_.open_handles(), 0);
}

}  // namespace
}  // namespace kt9loc
