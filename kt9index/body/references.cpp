#include "kt9index/body/references.h"

#include <cstdlib>
#include <cstring>

struct NodePool::Block {
  Block* next;
  size_t size;
};

namespace {
// Blocks of NODE_POOL_BLOCK bytes given back by a pool, kept for the next pool that grows: the
// passes run one after another, and memory handed back to the system would have to be
// fetched and cleared again.
NodePool::Block* spare_blocks = nullptr;
}  // namespace

void* NodePool::take(size_t bytes) {
  constexpr size_t ALIGN = alignof(std::max_align_t);
  constexpr size_t HEAD = (sizeof(Block) + ALIGN - 1) / ALIGN * ALIGN;
  bytes = (bytes + ALIGN - 1) / ALIGN * ALIGN;
  if (blocks == nullptr || size - used < bytes) {
    size_t block_size = bytes > NODE_POOL_BLOCK / 4 ? HEAD + bytes : NODE_POOL_BLOCK;
    Block* block = nullptr;
    if (block_size == NODE_POOL_BLOCK && spare_blocks != nullptr) {
      block = spare_blocks;
      spare_blocks = block->next;
    } else {
      block = static_cast<Block*>(malloc(block_size));
    }
    if (block == nullptr) return nullptr;
    block->size = block_size;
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
  memset(node, 0, bytes);
  return node;
}

void NodePool::release() {
  while (Block* block = blocks) {
    blocks = block->next;
    if (block->size == NODE_POOL_BLOCK) {
      block->next = spare_blocks;
      spare_blocks = block;
    } else {
      free(block);
    }
  }
  used = size = 0;
}

namespace {
NodePool reference_pool;
int32_t live_references = 0;
}  // namespace

PendingReference* pending_first = nullptr;
PendingReference* pending_last = nullptr;

PendingReference* new_reference(int text_length) {
  if (text_length < 0) return nullptr;
  int text_size = text_length + 1 + REFERENCE_TEXT_EXTRA;
  auto* ref = static_cast<PendingReference*>(
      reference_pool.take(sizeof(PendingReference) + static_cast<size_t>(text_size)));
  if (ref == nullptr) return nullptr;
  ref->text_size = text_size;
  ref->text = reinterpret_cast<char*>(ref + 1);
  ++live_references;
  return ref;
}

void append_reference(PendingReference* ref) {
  ref->previous = pending_last;
  ref->next = nullptr;
  if (pending_last != nullptr) {
    pending_last->next = ref;
  } else {
    pending_first = ref;
  }
  pending_last = ref;
}

void free_reference(PendingReference* ref) {
  if (ref == nullptr) return;
  bool listed = ref->previous != nullptr || pending_first == ref;
  if (listed) {
    if (ref->previous != nullptr) ref->previous->next = ref->next;
    if (ref->next != nullptr) ref->next->previous = ref->previous;
    if (pending_first == ref) pending_first = ref->next;
    if (pending_last == ref) pending_last = ref->previous;
  }
  if (--live_references == 0) reference_pool.release();
}
