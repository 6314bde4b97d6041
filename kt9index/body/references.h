// Page references left open during the body pass: the list the second reading of the body
// temporary works through, in document order. The label list they resolve against belongs
// to the handlers of label definitions and page references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kt9index/document/node_pool.h"

/// Bytes the page text of a reference may take beyond its parameter text's length and NUL.
constexpr int REFERENCE_TEXT_EXTRA = 50;

/// A page reference that found no label when it was met.
struct PendingReference {
  PendingReference* previous;
  PendingReference* next;
  int32_t body_position;  ///< body_written when the reference was met
  int text_size;          ///< bytes the page text may take (the text's room and the extra)
  char* text;             ///< zero-terminated, its room the parameter text's length and NUL
  /// Where the reference was met: the document (zero-terminated) and the reading's offset in
  /// it, for the warning of a label never defined.
  const char* document;
  int32_t document_offset;
};

/// The list, first and last.
/// The pending references' part of a run: the list of references not yet resolved, in the
/// order met, and their memory, given back when the last one is freed.
struct References {
  PendingReference* pending_first = nullptr;
  PendingReference* pending_last = nullptr;
  NodePool reference_pool;
  int32_t live_references = 0;
};

struct BodyRun;

/// A reference with room for a text of text_length bytes plus the page text, met at offset of
/// document (copied); null when no memory is left. Its text is empty.
PendingReference* new_reference(BodyRun& run, int text_length, const char* document = "",
                                int32_t offset = 0);
/// Appends ref at the end of the list.
void append_reference(BodyRun& run, PendingReference* ref);
/// Unlinks ref from the list (when it is on it) and frees it; the memory of the references
/// goes back when the last one is freed.
void free_reference(BodyRun& run, PendingReference* ref);
/// The body stream's replacement sink during the first reading (context: the BodyRun): the
/// references left open inside the held bytes of a page variable that has just been completed
/// move to the start of its replacement, which stays whole.
void references_to_replacement(void* context, int32_t start);
/// Searches the labels; when one matches, writes the page text into the body stream and
/// returns true.
bool resolve_reference(BodyRun& run, PendingReference* ref);
/// Frees every label.
void free_labels(BodyRun& run);
