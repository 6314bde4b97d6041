/*
 * Runs ContentSignature against an in-memory file system and compares the resulting content files
 * byte by byte. Tests usually place an old file whose row length agrees with the counters, call
 * continue_after, set hashes, complete blocks and flush. They cover joining bits in a shared byte,
 * appending at a byte boundary, moving to the next file, the block limit and failures during a
 * merge. The final flush is given position, which after end_of_document is the number of buffer
 * bits in use.
 */
#include "kt9loc/catalogue/signature_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt9loc/catalogue/run_test_support.h"

namespace kt9loc {
namespace {

class SignatureTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // Rows of 64 bytes hold 512 blocks, more than the tests using them index, so the buffer is
    // merged only when a test calls flush. One-byte rows make it flush at every eighth bit
    // position.
    use_rows(64);
  }
  void TearDown() override {
    content_.close_files();
    RunTest::TearDown();
  }
  // attach has to follow every assign, because resizing the vector can move its storage and leave
  // the old pointer dangling.
  void use_rows(uint32_t r) {
    bitmap_.assign(SIGNATURE_ROWS * r, 0);
    content_.attach(bitmap_.data(), r, copy_.data(), dir_, &host_);
    content_.start_new();
  }
  // A file of 257 rows of length bytes: every byte fill, the last one last.
  static std::string rows_of(uint32_t length, char fill, char last) {
    std::string row(length, fill);
    if (length > 0) row[length - 1] = last;
    std::string out;
    for (int r = 0; r < SIGNATURE_ROWS; ++r) out += row;
    return out;
  }

  ContentSignature content_;
};

TEST_F(SignatureTest, ContinuationCounters) {
  struct Case {
    uint32_t last;
    uint32_t block, row_length, shared;
    int32_t position;
    int16_t file;
  };
  // Each row gives last, block, row_length, shared, position and file. Block 81919 fills file 0,
  // so the next block starts file 1 with nothing stored, while 81920 leaves one bit used in its
  // first byte.
  const Case cases[] = {
      {41, 42, 6, 2, 2, 0},       {39, 40, 5, 0, 0, 0},       {0, 1, 1, 1, 1, 0},
      {81919, 81920, 0, 0, 0, 1}, {81920, 81921, 1, 1, 1, 1}, {163839, 163840, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    content_.continue_after(c.last);
    EXPECT_EQ(content_.block, c.block) << c.last;
    EXPECT_EQ(content_.row_length, c.row_length) << c.last;
    EXPECT_EQ(content_.shared, c.shared) << c.last;
    EXPECT_EQ(content_.position, c.position) << c.last;
    EXPECT_EQ(content_.file, c.file) << c.last;
  }
}

TEST_F(SignatureTest, FlushSharesTheLastByteAfterB41) {
  // Old file: 6 bytes a row, blocks 40 and 41 in the top bits of byte 5.
  std::string old_row = std::string("\x11\x22\x33\x44\x55", 5) + "\xC0";
  std::string old;
  for (int r = 0; r < SIGNATURE_ROWS; ++r) old += old_row;
  fs_.add_file("CAT/kt9loc0.tdx", old);
  content_.continue_after(41);
  content_.set_hash(5);  // block 42: bit 0x20
  ASSERT_TRUE(content_.next_block());
  content_.set_hash(7);  // block 43: bit 0x10
  ASSERT_TRUE(content_.end_of_document());
  EXPECT_EQ(content_.last_block, 43u);
  // position is 4 here: two old bits and two new ones. flush therefore keeps 5 bytes and writes
  // one joined byte, 0xC0 | 0x20 = 0xE0 in row 5 and 0xC0 | 0x10 = 0xD0 in row 7 and the end row.
  ASSERT_TRUE(content_.flush(static_cast<uint32_t>(content_.position)));

  const std::string got = file("CAT/kt9loc0.tdx");
  ASSERT_EQ(got.size(), 257u * 6);
  for (int r = 0; r < SIGNATURE_ROWS; ++r) {
    std::string row = old_row;
    if (r == 5) row[5] = '\xE0';
    if (r == 7 || r == END_ROW) row[5] = '\xD0';
    EXPECT_EQ(got.substr(r * 6, 6), row) << r;
  }
  EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@"));
  EXPECT_EQ(bitmap_[5 * 64], 0) << "the buffer is cleared";
}

TEST_F(SignatureTest, FlushAppendsWholeBytesAfterB39) {
  fs_.add_file("CAT/kt9loc0.tdx", rows_of(5, '\x0F', '\xFF'));
  // Forty blocks end on a byte boundary, so shared is 0 and all 5 old bytes are kept. Block 40
  // takes the top bit, 0x80, of a new sixth byte.
  content_.continue_after(39);
  content_.set_hash(9);
  ASSERT_TRUE(content_.end_of_document());
  ASSERT_TRUE(content_.flush(static_cast<uint32_t>(content_.position)));
  const std::string got = file("CAT/kt9loc0.tdx");
  ASSERT_EQ(got.size(), 257u * 6);
  for (int r = 0; r < SIGNATURE_ROWS; ++r) {
    const char added = (r == 9 || r == END_ROW) ? '\x80' : '\0';
    EXPECT_EQ(got.substr(r * 6, 6), std::string("\x0F\x0F\x0F\x0F\xFF", 5) + added) << r;
  }
}

// Twenty blocks, a document ending at every fifth, block j setting hash 7 j mod 256.
std::string index_twenty_blocks(ContentSignature* content, std::string* file,
                                dos::MemoryFileSystem* fs) {
  // With one-byte rows, completing blocks 7 and 15 flushes, and the last four blocks wait for the
  // flush after the loop. With 64-byte rows that final flush is the only one.
  for (uint32_t j = 0; j < 20; ++j) {
    content->set_hash(static_cast<uint8_t>(7 * j % 256));
    const bool ok = j % 5 == 4 ? content->end_of_document() : content->next_block();
    if (!ok) return "block failed";
  }
  if (!content->flush(static_cast<uint32_t>(content->position))) return "flush failed";
  fs->get_file("CAT/kt9loc0.tdx", file);
  return "";
}

TEST_F(SignatureTest, OneByteRowsGiveTheSameFileAsALargeBuffer) {
  std::string small, large;
  use_rows(1);
  ASSERT_EQ(index_twenty_blocks(&content_, &small, &fs_), "");
  fs_.remove("CAT/kt9loc0.tdx");
  use_rows(64);
  ASSERT_EQ(index_twenty_blocks(&content_, &large, &fs_), "");
  EXPECT_EQ(small, large);
  // Twenty blocks take two whole bytes and half of a third. In the end row, blocks 9 and 14 share
  // byte 1 as 0x40 | 0x02 = 0x42.
  ASSERT_EQ(large.size(), 257u * 3);
  // End bits at blocks 4, 9, 14, 19; hash 7 of block 1 and hash 133 of block 19.
  EXPECT_EQ(large.substr(256 * 3, 3), std::string("\x08\x42\x10", 3));
  EXPECT_EQ(large.substr(7 * 3, 3), std::string("\x40\x00\x00", 3));
  EXPECT_EQ(large.substr(133 * 3, 3), std::string("\x00\x00\x10", 3));
}

TEST_F(SignatureTest, Block81919CompletesTheFileAndTheNextStartsFileOne) {
  use_rows(1);
  // File 0 holds blocks 0 .. 81917: rows of 10240 bytes, six bits used in the last one.
  fs_.add_file("CAT/kt9loc0.tdx", rows_of(10240, '\0', '\xFC'));
  content_.continue_after(81917);
  ASSERT_EQ(content_.position, 6);
  content_.set_hash(1);  // block 81918
  ASSERT_TRUE(content_.next_block());
  content_.set_hash(2);  // block 81919: the file is full when it completes
  // Block 81919 fills both the one-byte row and file 0. The full-file branch must win, or file
  // would stay at 0. The merged row is 10239 kept bytes plus one, exactly the copy buffer's size.
  ASSERT_TRUE(content_.end_of_document());
  EXPECT_EQ(content_.last_block, 81919u);
  EXPECT_EQ(content_.file, 1);
  EXPECT_EQ(content_.block, 81920u);
  EXPECT_EQ(content_.position, 0);
  EXPECT_EQ(content_.row_length, 0u);

  const std::string zero = file("CAT/kt9loc0.tdx");
  ASSERT_EQ(zero.size(), 257u * 10240);
  EXPECT_EQ(zero[1 * 10240 + 10239], '\xFE');
  EXPECT_EQ(zero[2 * 10240 + 10239], '\xFD');
  EXPECT_EQ(zero[256 * 10240 + 10239], '\xFD');
  EXPECT_EQ(zero[3 * 10240 + 10239], '\xFC');
  // Moving to file 1 only changes the counters; the file itself first appears when its blocks are
  // flushed.
  EXPECT_FALSE(fs_.exists("CAT/kt9loc1.tdx"));

  content_.set_hash(3);  // block 81920, bit 0 of file 1
  ASSERT_TRUE(content_.end_of_document());
  ASSERT_TRUE(content_.flush(static_cast<uint32_t>(content_.position)));
  const std::string one = file("CAT/kt9loc1.tdx");
  ASSERT_EQ(one.size(), 257u);
  for (int r = 0; r < SIGNATURE_ROWS; ++r)
    EXPECT_EQ(one[r], (r == 3 || r == END_ROW) ? '\x80' : '\0') << r;
}

TEST_F(SignatureTest, NoBlockBeyondTheTenthFile) {
  // A document cannot start once the tenth file is full.
  content_.continue_after(BLOCK_LIMIT - 1);
  // File numbers run from 0 to 9, so 10 lies past the last content file.
  EXPECT_EQ(content_.file, 10);
  EXPECT_FALSE(content_.start_document());

  // A document that reaches the last block of the tenth file cannot go on.
  use_rows(1);
  fs_.add_file("CAT/kt9loc9.tdx", rows_of(10240, '\0', '\xFE'));
  content_.continue_after(BLOCK_LIMIT - 2);
  ASSERT_TRUE(content_.start_document());
  content_.set_hash(4);
  // The call fails only after its flush, so the bit of hash 4 is stored: 0xFE | 0x01 = 0xFF below.
  EXPECT_FALSE(content_.next_block());
  EXPECT_EQ(file("CAT/kt9loc9.tdx")[4 * 10240 + 10239], '\xFF');
  // A colon follows 9 in ASCII, so this name is what a single digit computed for file 10 would
  // produce.
  for (const std::string& name : fs_.files()) EXPECT_EQ(name.find("kt9loc:"), std::string::npos);
}

TEST_F(SignatureTest, FailedFlushKeepsTheOldFile) {
  struct Case {
    const char* name;
    void (*fault)(dos::MemoryFileSystem*);
    bool old_file;  // whether file 0 exists before the flush
  };
  const Case cases[] = {
      {"merge file cannot be created",
       [](dos::MemoryFileSystem* fs) { fs->fail_creates_of("CAT/kt9loc.@@@"); }, true},
      {"content file missing", [](dos::MemoryFileSystem*) {}, false},
      {"short write", [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(3, 2); }, true},
      {"failed write", [](dos::MemoryFileSystem* fs) { fs->fail_writes_from(0, -1); }, true},
      {"rename fails", [](dos::MemoryFileSystem* fs) { fs->fail_renames(true); }, true},
  };
  const std::string old = rows_of(5, '\x01', '\x02');
  for (const Case& c : cases) {
    fs_.clear_faults();
    fs_.remove("CAT/kt9loc0.tdx");
    if (c.old_file) fs_.add_file("CAT/kt9loc0.tdx", old);
    // Last block 39 sets row_length to 5, so flush expects an existing file; that is why the
    // missing file is a failure and not a new start.
    content_.continue_after(39);
    content_.set_hash(1);
    ASSERT_TRUE(content_.end_of_document());
    // The fault is armed only now, so that it strikes the flush under test and not the setup.
    c.fault(&fs_);
    EXPECT_FALSE(content_.flush(static_cast<uint32_t>(content_.position))) << c.name;
    fs_.clear_faults();
    std::string now;
    if (c.old_file) {
      EXPECT_TRUE(fs_.get_file("CAT/kt9loc0.tdx", &now) && now == old) << c.name;
    }
    // Every failure path must leave both handles closed, whether it stopped before the merge,
    // within it or at the replacement.
    EXPECT_EQ(content_.merge_file, dos::CLOSED) << c.name;
    EXPECT_EQ(content_.content_file, dos::CLOSED) << c.name;
    EXPECT_EQ(fs_.open_handles(), 0) << c.name;
  }
}

}  // namespace
}  // namespace kt9loc
