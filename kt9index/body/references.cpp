#include "kt9index/body/references.h"

#include <cstdlib>

PendingReference* pending_first = nullptr;
PendingReference* pending_last = nullptr;

PendingReference* new_reference(int text_length) {
  if (text_length < 0) return nullptr;
  auto* ref = static_cast<PendingReference*>(calloc(1, sizeof(PendingReference)));
  if (ref == nullptr) return nullptr;
  ref->text_size = text_length + 1 + REFERENCE_TEXT_EXTRA;
  ref->text = static_cast<char*>(calloc(static_cast<size_t>(ref->text_size), 1));
  if (ref->text == nullptr) {
    free(ref);
    return nullptr;
  }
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
  free(ref->text);
  free(ref);
}
