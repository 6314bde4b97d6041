/*
 * Keeps the page references that could not be resolved at once in a doubly linked list ordered by
 * body position. Nodes come from a pool that is released as a whole when the count of live
 * references reaches zero, so freeing one of several only unlinks it.
 */
#include "kt9index/body/references.h"

#include <cstdlib>
#include <cstring>

#include "kt9index/body/body_run.h"

PendingReference* new_reference(BodyRun& run, int text_length, const char* document,
                                int32_t offset) {
  if (text_length < 0) return nullptr;
  // A limit for the page text, not the room at ref->text: for a length of 4 it is 55, while the
  // node holds only 5 bytes of text.
  int text_size = text_length + 1 + REFERENCE_TEXT_EXTRA;
  size_t name_size = strlen(document) + 1;
  auto* ref = static_cast<PendingReference*>(run.references.reference_pool.take(
      sizeof(PendingReference) + static_cast<size_t>(text_length) + 1 + name_size));
  if (ref == nullptr) return nullptr;
  ref->text_size = text_size;
  ref->text = reinterpret_cast<char*>(ref + 1);
  // The name of the document follows the parameter text and its NUL.
  char* name = ref->text + text_length + 1;
  memcpy(name, document, name_size);
  ref->document = name;
  ref->document_offset = offset;
  ++run.references.live_references;
  return ref;
}

void append_reference(BodyRun& run, PendingReference* ref) {
  ref->previous = run.references.pending_last;
  ref->next = nullptr;
  if (run.references.pending_last != nullptr) {
    run.references.pending_last->next = ref;
  } else {
    run.references.pending_first = ref;
  }
  run.references.pending_last = ref;
}

void free_reference(BodyRun& run, PendingReference* ref) {
  if (ref == nullptr) return;
  // A reference never appended has a null previous, as nodes start zeroed, and is not the first;
  // it is then only counted down.
  bool listed = ref->previous != nullptr || run.references.pending_first == ref;
  if (listed) {
    if (ref->previous != nullptr) ref->previous->next = ref->next;
    if (ref->next != nullptr) ref->next->previous = ref->previous;
    if (run.references.pending_first == ref) run.references.pending_first = ref->next;
    if (run.references.pending_last == ref) run.references.pending_last = ref->previous;
  }
  if (--run.references.live_references == 0) run.references.reference_pool.release();
}

void references_to_replacement(void* context, int32_t start) {
  References& references = static_cast<BodyRun*>(context)->references;
  // Only the last references can lie inside the held bytes: nothing has been written since.
  for (PendingReference* ref = references.pending_last;
       ref != nullptr && ref->body_position > start; ref = ref->previous) {
    ref->body_position = start;
  }
}
