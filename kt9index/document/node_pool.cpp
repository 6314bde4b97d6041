/*
 * Hands out zeroed nodes by moving a mark through large blocks, and gives the blocks back
 * together. take tries the shared NodeSpares before malloc, and release returns blocks of the
 * standard size there, so the spares must outlive the last release of each pool that points to
 * them.
 */
#include "kt9index/document/node_pool.h"

#include <cstdlib>
#include <cstring>

struct NodePool::Block {
  Block* next;
  size_t size;
};

NodeSpares::~NodeSpares() {
  while (NodePool::Block* block = blocks) {
    blocks = block->next;
    free(block);
  }
}

void* NodePool::take(size_t bytes) {
  constexpr size_t ALIGN = alignof(std::max_align_t);
  // The header is rounded up so that the first node behind it is aligned too.
  constexpr size_t HEAD = (sizeof(Block) + ALIGN - 1) / ALIGN * ALIGN;
  bytes = (bytes + ALIGN - 1) / ALIGN * ALIGN;
  if (blocks == nullptr || size - used < bytes) {
    size_t block_size = bytes > NODE_POOL_BLOCK / 4 ? HEAD + bytes : NODE_POOL_BLOCK;
    Block* block = nullptr;
    if (block_size == NODE_POOL_BLOCK && spares != nullptr && spares->blocks != nullptr) {
      block = spares->blocks;
      spares->blocks = block->next;
    } else {
      block = static_cast<Block*>(malloc(block_size));
    }
    if (block == nullptr) return nullptr;
    block->size = block_size;
    // used and size go on describing the newest block. In an empty pool the large block becomes
    // the newest itself, already full.
    if (bytes > NODE_POOL_BLOCK / 4 && blocks != nullptr) {
      // A large node's block goes behind the newest, which stays open for small ones.
      block->next = blocks->next;
      blocks->next = block;
      void* node = reinterpret_cast<char*>(block) + HEAD;
      memset(node, 0, bytes);
      return node;
    }
    block->next = blocks;
    blocks = block;
    used = HEAD;
    size = block_size;
  }
  void* node = reinterpret_cast<char*>(blocks) + used;
  used += bytes;
  // A spare block still holds the nodes of its last use, so each node is cleared here.
  memset(node, 0, bytes);
  return node;
}

void NodePool::release() {
  while (Block* block = blocks) {
    blocks = block->next;
    if (block->size == NODE_POOL_BLOCK && spares != nullptr) {
      block->next = spares->blocks;
      spares->blocks = block;
    } else {
      free(block);
    }
  }
  used = size = 0;
}
