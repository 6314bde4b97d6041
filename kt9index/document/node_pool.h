// Nodes taken from large blocks and given back all at once: the passes make tens of thousands
// of small nodes (labels, references, heading records) that live until the pass ends.
#pragma once

#include <cstddef>

struct NodeSpares;

struct NodePool {
  struct Block;
  /// Where blocks given back go and come from; null: straight back to the system.
  NodeSpares* spares = nullptr;
  Block* blocks = nullptr;
  size_t used = 0;  ///< bytes taken from the newest block
  size_t size = 0;  ///< bytes of the newest block
  /// size bytes, zeroed, aligned for any node; null when no memory is left.
  void* take(size_t bytes);
  /// Gives back every node taken (the blocks stay for the next pool that grows).
  void release();
};
/// Bytes of a pool block (a node larger than a quarter of it gets a block of its own).
constexpr size_t NODE_POOL_BLOCK = 65536;

/// Blocks of NODE_POOL_BLOCK bytes given back by a pool, kept for the next pool that grows:
/// the passes run one after another, and memory handed back to the system would have to be
/// fetched and cleared again. The run owns them; they go back to the system with it.
struct NodeSpares {
  NodeSpares() = default;
  NodeSpares(const NodeSpares&) = delete;
  NodeSpares& operator=(const NodeSpares&) = delete;
  ~NodeSpares();
  NodePool::Block* blocks = nullptr;
};
