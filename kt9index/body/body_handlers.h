// The handlers of the body pass for page breaks, page numbers, the end of the document header,
// the accent value, chapter restarts, rulers, labels, page references and includes. This
// module owns the label list (with a look-up table over it) and the document left margin.
#pragma once

#include <cstdint>

#include "kt9index/document/node_pool.h"
#include "kt9index/document/pass_state.h"

/// Characters of a t command's parameter text that count.
constexpr int RESTART_TEXT_MAX = 4;

/// A label definition: the page it stood on and its text (the name and its blank).
struct Label {
  Label* previous;
  Label* next;
  uint32_t hash;  ///< hash of the text's collating weights
  int16_t page;
  char* text;  ///< zero-terminated
};

/// The label list in order of definition.
/// A slot of the look-up table over the label list.
struct LabelSlot {
  uint32_t hash;
  Label* label;  ///< null for an empty slot
};

/// The labels' part of a run: the list in definition order, the look-up table over it (for
/// each text, by its collating weights, the label defined first, so that a reference finds
/// what a walk of the list from its start finds; open addressing with the hashes in the
/// table) and the labels' memory, given back with the whole list.
struct Labels {
  Label* label_first = nullptr;
  Label* label_last = nullptr;
  LabelSlot* buckets = nullptr;
  uint32_t bucket_count = 0;  ///< a power of two, or 0 before the first label
  uint32_t bucket_labels = 0;
  NodePool label_pool;
};

struct BodyRun;

/// New page (G, H): the command to the body, one page more.
void new_page(BodyRun& run, int code);
/// Set page number (J).
void set_page_number(BodyRun& run, int code);
/// End of document header (v): the W command of toc_w_value to the TOC stream.
void end_of_header(BodyRun& run, int code);
/// The command of code 0x60: its second field's number becomes accent_value.
void accent_command(BodyRun& run, int code);
/// Chapter restart (t): nothing is copied.
void chapter_restart_command(BodyRun& run, int code);
/// Ruler ([): while the header lasts, the TOC and index streams get rulers of their widths.
void ruler_command(BodyRun& run, int code);
/// Label definition (0x0B): recorded, nothing copied.
void label_definition(BodyRun& run, int code);
/// Page reference (0x0C): the page text in the body, now or at the end of the pass.
void page_reference(BodyRun& run, int code);
/// Include a document (Q).
void include_document(BodyRun& run, int code);

/// The first label whose text equals text under the collating comparison, or null.
Label* find_label(BodyRun& run, const char* text);
