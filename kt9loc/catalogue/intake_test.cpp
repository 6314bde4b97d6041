#include "kt9loc/catalogue/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/run_test_support.h"

namespace kt9loc {
namespace {

const uint8_t* bytes_of(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(IntakeClassTest, ScannerModeFromTheTag) {
  struct Case {
    std::string head;
    ScannerMode mode;
  } cases[] = {
      {std::string("\x7f\x20KT9000", 8), ScannerMode::DOCUMENT},
      {"xxKT9000 and text", ScannerMode::DOCUMENT},  // bytes 0 and 1 are not tested
      {"xxkt9000", ScannerMode::PLAIN},              // the tag is not folded
      {"KT9000xx", ScannerMode::PLAIN},
      {"xxKT900", ScannerMode::PLAIN},  // too short to hold the tag
      {"abc", ScannerMode::PLAIN},
      {"", ScannerMode::PLAIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanner_mode_of(bytes_of(c.head), static_cast<int32_t>(c.head.size())), c.mode)
        << c.head;
}

TEST(IntakeClassTest, DocumentKinds) {
  struct Case {
    const char* extension;
    std::string head;
    uint8_t kind;
  } cases[] = {
      {".DBF", std::string("\x03\x57\0\0\0\0\0\0", 8), KIND_DATABASE},
      {".dbf", std::string("\x03\x50\0\0\0\0\0\0", 8), KIND_DATABASE},
      {".DAT", std::string("\x03\x57\0\0\0\0\0\0", 8), KIND_OTHER},
      {".DBF", std::string("\x03\x4F\0\0\0\0\0\0", 8), KIND_OTHER},  // before 1980
      {".DBF", std::string("\x02\0\0\0\0\x50\0\0", 8), KIND_DATABASE},
      {".DBF", std::string("\x02\0\0\0\0\x4F\0\0", 8), KIND_OTHER},
      {".DBF", std::string("\x02\x57", 2), KIND_OTHER},  // byte 5 lies beyond the end
      {".DBF", std::string("\x03", 1), KIND_OTHER},
      {".DBF", std::string("\x04\x57\0\0\0\x57", 6), KIND_OTHER},
      {".WKS", std::string("\0\0\x02\0\x06\x04", 6), KIND_WORKSHEET},
      {".wks", std::string("\0\0\x02\0", 4), KIND_WORKSHEET},
      {".WKS", std::string("\0\0\x02", 3), KIND_OTHER},  // three bytes only
      {".WKS", std::string("\0\0\x03\0", 4), KIND_OTHER},
      {".WK1", std::string("\0\0\x02\0", 4), KIND_OTHER},
      {"", std::string("\x03\x57", 2), KIND_OTHER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(document_kind(c.extension, bytes_of(c.head), static_cast<int32_t>(c.head.size())),
              c.kind)
        << c.extension << " " << c.head.size();
}

class IntakeTest : public RunTest {
 protected:
  // Work list of these entries; entry i goes into the current-record buffer, as the driver
  // reads it.
  void prepare(const std::vector<std::string>& entries, int i) {
    std::string list;
    for (const std::string& e : entries) list += e;
    use_work_list(list);
    std::memcpy(catalogue().record, entries[i].data(), RECORD_SIZE);
  }
};

TEST_F(IntakeTest, EmptyDocumentGetsOneBlockAndItsRecord) {
  // Continuing after block 41: the document's only block is 42, at bit position 2.
  catalogue().content.continue_after(41);
  fs_.add_file("CAT/Memo.Txt", "");
  const std::string other = scanned("OTHER.DOC", 7);
  prepare({other, scanned("Memo.Txt", 0, 0x1234, 0x5678), other}, 1);
  ASSERT_EQ(index_one_document(1, "CAT\\Memo.Txt"), IntakeResult::INDEXED);
  EXPECT_EQ(file("kt9loc.###"),
            other + entry_bytes("Memo.Txt", 42, 42, 0, 0x1234, 0x5678, 'A', 0) + other);
  EXPECT_TRUE(bit(256, 2));
  EXPECT_EQ(catalogue().content.block, 43u);
  EXPECT_TRUE(catalogue().document_indexed);
  EXPECT_EQ(fs_.open_handles(), 1);  // the work list
}

TEST_F(IntakeTest, ModeFromTheTagReachesTheScanner) {
  // 0xE1 0xE1 0xE1 in document mode folds to itself: (22500 + 2250 + 225) mod 256 = 143.
  // In plain mode it is "aaa", AAA: (6500 + 650 + 65) mod 256 = 47. The tag's own word gives
  // KT9 205, T90 58, 900 84, 000 208 (or 001 209) in both modes.
  struct Case {
    std::string text;
    int row, absent;
  } cases[] = {
      {std::string("\x7f\x20KT9000 \xE1\xE1\xE1", 12), 143, 47},
      {std::string("\x7f\x20KT9001 \xE1\xE1\xE1", 12), 47, 143},
  };
  for (const Case& c : cases) {
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    catalogue().content.start_new();
    fs_.add_file("CAT/DOC.KT9", c.text);
    prepare({scanned("DOC.KT9", 12)}, 0);
    ASSERT_EQ(index_one_document(0, "CAT\\DOC.KT9"), IntakeResult::INDEXED);
    EXPECT_TRUE(bit(c.row, 0)) << c.row;
    EXPECT_FALSE(bit(c.absent, 0)) << c.absent;
    EXPECT_TRUE(bit(205, 0));
    EXPECT_TRUE(bit(256, 0));
    EXPECT_EQ(file("kt9loc.###"), entry_bytes("DOC.KT9", 0, 0, 12, 0x5A21, 0x6000, 'A', 0));
    dos::file_close(catalogue().work_list);
    catalogue().work_list = dos::CLOSED;
  }
}

TEST_F(IntakeTest, DatabaseKindRecorded) {
  fs_.add_file("CAT/LEDGER.DBF", std::string("\x03\x57\x01\x02 ledger", 11));
  prepare({scanned("LEDGER.DBF", 11)}, 0);
  ASSERT_EQ(index_one_document(0, "CAT\\LEDGER.DBF"), IntakeResult::INDEXED);
  // "ledger" (LED, EDG, DGE, GER) is one block: block 0 to block 0.
  EXPECT_EQ(file("kt9loc.###"), entry_bytes("LEDGER.DBF", 0, 0, 11, 0x5A21, 0x6000, 'A', 1));
}

TEST_F(IntakeTest, FailuresLeaveTheEntry) {
  struct Case {
    const char* what;
    void (*fault)(dos::MemoryFileSystem*);
    int message;
    IntakeResult result;
  } cases[] = {
      // A document is left out of the run; a file of the catalogue fails it.
      {"vanished", [](dos::MemoryFileSystem* fs) { fs->remove("CAT/A.TXT"); }, 27,
       IntakeResult::SKIPPED},
      {"unreadable", [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/A.TXT"); }, 27,
       IntakeResult::SKIPPED},
      {"grown since the scan",
       [](dos::MemoryFileSystem* fs) { fs->add_file("CAT/A.TXT", "some more text"); }, 27,
       IntakeResult::SKIPPED},
      {"cut since the scan", [](dos::MemoryFileSystem* fs) { fs->add_file("CAT/A.TXT", "some"); },
       27, IntakeResult::SKIPPED},
      {"work list full", [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(0); }, 67,
       IntakeResult::FAILED},
  };
  for (const Case& c : cases) {
    fs_.clear_faults();
    fs_.add_file("CAT/A.TXT", "some text");
    const std::string entry = scanned("A.TXT", 9);
    prepare({entry}, 0);
    c.fault(&fs_);
    catalogue().content.start_new();
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    EXPECT_EQ(index_one_document(0, "CAT\\A.TXT"), c.result) << c.what;
    fs_.clear_faults();
    EXPECT_EQ(file("kt9loc.###"), entry) << c.what;
    EXPECT_EQ(fs_.open_handles(), 1) << c.what;
    EXPECT_EQ(host_.errors, std::vector<int>{c.message}) << c.what;
    if (c.result == IntakeResult::SKIPPED) {
      // Nothing of it is left: the next document starts at its block, on a clean buffer.
      EXPECT_EQ(catalogue().content.block, 0u) << c.what;
      EXPECT_EQ(std::count(bitmap_.begin(), bitmap_.end(), 0), static_cast<long>(bitmap_.size()))
          << c.what;
    }
    host_.forget();
    dos::file_close(catalogue().work_list);
    catalogue().work_list = dos::CLOSED;
  }
}

}  // namespace
}  // namespace kt9loc
