#include "kt9index/body/references.h"

#include <cstdlib>
#include <cstring>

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
