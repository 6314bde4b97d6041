/*
 * Tests the memory under the page references: first the pool alone, with many nodes of mixed
 * sizes, then the list and live count of references built on it.
 */
#include "kt9index/body/references.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kt9index/body/body_run.h"

namespace {

TEST(NodePool, NodesAreZeroedAlignedAndApart) {
  NodePool pool;
  std::vector<uint8_t*> nodes;
  // Enough small nodes to fill several blocks, with large ones among them.
  for (int i = 0; i < 3000; ++i) {
    // Sizes run from 1 to 97 bytes, and six nodes (7, 507, and so on up to 2507) ask for a whole
    // block's size.
    size_t size = i % 500 == 7 ? NODE_POOL_BLOCK : static_cast<size_t>(1 + i % 97);
    auto* node = static_cast<uint8_t*>(pool.take(size));
    ASSERT_NE(node, nullptr);
    // Odd sizes such as 1 must not push the following node off the strictest alignment, since
    // structs with pointers are placed in these nodes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(std::max_align_t), 0u);
    for (size_t k = 0; k < size; ++k) ASSERT_EQ(node[k], 0) << i;
    // Filled with a value other than zero, so a later node handed out over these bytes uncleared
    // fails the zero check.
    memset(node, 0xAB, size);
    nodes.push_back(node);
  }
  // No node overlapped another: each still holds its own fill.
  for (size_t i = 0; i < nodes.size(); ++i) {
    size_t size = i % 500 == 7 ? NODE_POOL_BLOCK : 1 + i % 97;
    EXPECT_EQ(nodes[i][0], 0xAB);
    EXPECT_EQ(nodes[i][size - 1], 0xAB);
  }
  pool.release();
  // A block given back serves the next pool, cleared again.
  NodePool other;
  auto* again = static_cast<uint8_t*>(other.take(64));
  ASSERT_NE(again, nullptr);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(again[k], 0);
  other.release();
}

TEST(PendingReferences, TheLastFreedGivesTheMemoryBack) {
  auto run = std::make_unique<BodyRun>();
  PendingReference* first = new_reference(*run, 3);
  // Length 0 is valid and leaves room for the NUL alone; a negative length is refused below.
  PendingReference* second = new_reference(*run, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->text_size, 4 + REFERENCE_TEXT_EXTRA);
  EXPECT_STREQ(first->text, "");
  append_reference(*run, first);
  append_reference(*run, second);
  free_reference(*run, first);
  EXPECT_EQ(run->references.pending_first, second);
  EXPECT_EQ(run->references.pending_last, second);
  // The new head must lose its link to the freed node, or freeing it would write through that
  // link.
  EXPECT_EQ(second->previous, nullptr);
  free_reference(*run, second);
  EXPECT_EQ(run->references.pending_first, nullptr);
  EXPECT_EQ(new_reference(*run, -1), nullptr);
}

}  // namespace
