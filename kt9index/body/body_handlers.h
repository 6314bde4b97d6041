// The handlers of the body pass for page breaks, page numbers, the end of the document header,
// the accent value, chapter restarts, rulers, labels, page references and includes. This
// module owns the label list (with a look-up table over it) and the document left margin.
#pragma once

#include <cstdint>

#include "kt9index/document/pass_state.h"

/// Room a label keeps beyond its parameter text, as a reference's text area does.
constexpr int LABEL_TEXT_EXTRA = 50;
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
extern Label* label_first;
extern Label* label_last;

/// New page (G, H): the command to the body, one page more.
void new_page(int code);
/// Set page number (J).
void set_page_number(int code);
/// End of document header (v): the W command of toc_w_value to the TOC stream.
void end_of_header(int code);
/// The command of code 0x60: its second field's number becomes accent_value.
void accent_command(int code);
/// Chapter restart (t): nothing is copied.
void chapter_restart_command(int code);
/// Ruler ([): while the header lasts, the TOC and index streams get rulers of their widths.
void ruler_command(int code);
/// Label definition (0x0B): recorded, nothing copied.
void label_definition(int code);
/// Page reference (0x0C): the page text in the body, now or at the end of the pass.
void page_reference(int code);
/// Include a document (Q).
void include_document(int code);

/// The first label whose text equals text under the collating comparison, or null.
Label* find_label(const char* text);
