#include "kt9loc/catalogue/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kt9loc/catalogue/run_test_support.h"

namespace kt9loc {
namespace {

// The way back over the content signature, with one byte a row: a merge after every eight
// blocks.
class RestoreTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    bitmap_.assign(257, 0);
    attach();
    catalogue().content.start_new();
  }
  // A document of n blocks with row in each: ended, or left in its middle.
  void blocks(int n, int row, bool end) {
    ContentSignature& content = catalogue().content;
    for (int i = 0; i < n; ++i) {
      content.set_hash(static_cast<uint8_t>(row));
      if (i + 1 < n || !end)
        ASSERT_TRUE(content.next_block());
      else
        ASSERT_TRUE(content.end_of_document());
    }
  }
  // The content file after X (3 blocks), a document that fails after failed blocks, and Y
  // (2 blocks), merged at the end.
  std::string run(int failed) {
    for (const std::string& f : fs_.files()) fs_.remove(f.c_str());
    fs_.add_dir("CAT");
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    ContentSignature& content = catalogue().content;
    content.start_new();
    blocks(3, 10, true);
    if (failed > 0) {
      const DocumentStart start = document_start();
      blocks(failed, 50, false);
      EXPECT_TRUE(forget_document(start)) << failed;
    }
    blocks(2, 20, true);
    EXPECT_TRUE(content.flush(static_cast<uint32_t>(content.position)));
    EXPECT_EQ(content.block, 5u) << failed;
    EXPECT_EQ(content.last_block, 4u) << failed;
    EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@"));
    return file("CAT/kt9loc0.tdx");
  }
};

TEST_F(RestoreTest, ADocumentThatFailsLeavesNoBit) {
  // Failed after 2 blocks (all still in the buffer), after 6 (a merge of blocks 0 to 7 came
  // between) and after 12 (the file holds blocks up to 15 when it fails). The file must be
  // the one a run without it gives: rows 10 and 20 and the end row, nothing in row 50.
  std::string expected(257, '\0');
  expected[10] = static_cast<char>(0xE0);   // blocks 0 to 2
  expected[20] = static_cast<char>(0x18);   // blocks 3 and 4
  expected[256] = static_cast<char>(0x28);  // the last blocks of X and Y
  EXPECT_TRUE(run(0) == expected);
  for (int failed : {2, 6, 12}) EXPECT_TRUE(run(failed) == expected) << failed;
}

TEST_F(RestoreTest, CutBackLeavesTheBlocksUpToB) {
  // kt9loc0.tdx merged up to block 20 (rows of 3 bytes, every bit set) and a kt9loc1.tdx begun:
  // cut back to B = 9, the file has rows of 2 bytes with the top 2 bits of the second one,
  // and the later file is gone.
  std::string merged;
  for (int r = 0; r < 257; ++r) merged += "\xFF\xFF\xFF";
  fs_.add_file("CAT/kt9loc0.tdx", merged);
  fs_.add_file("CAT/kt9loc1.tdx", "begun");
  fs_.add_file("CAT/kt9loc.@@@", "stale");
  EXPECT_TRUE(cut_back_content("CAT", true, 9, 1, copy_.data()));
  std::string expected;
  for (int r = 0; r < 257; ++r) expected += "\xFF\xC0";
  EXPECT_TRUE(file("CAT/kt9loc0.tdx") == expected);
  EXPECT_FALSE(fs_.exists("CAT/kt9loc1.tdx"));
  EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@"));
  // Nothing to cut: the file is left as it is, not rewritten.
  const int writes = fs_.write_calls();
  EXPECT_TRUE(cut_back_content("CAT", true, 9, 0, copy_.data()));
  EXPECT_EQ(fs_.write_calls(), writes);
  // No block at all: every file the run began goes.
  EXPECT_TRUE(cut_back_content("CAT", false, 0, 0, copy_.data()));
  EXPECT_FALSE(fs_.exists("CAT/kt9loc0.tdx"));
}

}  // namespace
}  // namespace kt9loc
