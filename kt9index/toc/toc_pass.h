// The table-of-contents pass: reads <base>.$tc back, copies the document header, gathers the
// heading records into the contents, appendix, q and r lists and writes <base>.TOC with a
// title line, rulers, dot leaders and page numbers for each list that has entries.
#pragma once

#include <cstdint>

#include "kt9index/document/node_pool.h"

/// One heading record read back from <base>.$tc.
struct EntryNode {
  EntryNode* next;
  int16_t code;      ///< k to r
  int32_t length;    ///< bytes of the payload
  uint8_t* payload;  ///< indent, page flag, attributes, entry text NUL, page string NUL; two
                     ///< more zero bytes follow, so that both texts always end
};

/// The four lists, in the order they are written.
enum EntryListId { LIST_CONTENTS, LIST_APPENDIX, LIST_Q, LIST_R, LIST_COUNT };

struct EntryList {
  EntryNode* head = nullptr;
  EntryNode* tail = nullptr;
};

/// The TOC pass's part of a run: the four lists, the memory of all their nodes and the ruler
/// in force in the TOC document.
struct TocLists {
  EntryList lists[LIST_COUNT];
  NodePool entry_pool;
  uint8_t ruler_left = 0;
  uint8_t ruler_right = 0;
};

struct TocRun;

/// Runs the pass (the body pass and, when there is one, the index pass have run).
void run_toc_pass(TocRun& run);
/// Reads the region of the current command into a new node at the end of its list.
void collect_heading_record(TocRun& run, int code);
/// Writes one list under its title; the nodes stay until the pass gives back their memory.
void write_entry_list(TocRun& run, const char* title, uint8_t title_attributes, bool main_list,
                      EntryNode* head);
/// Visible columns of a NUL-terminated entry text; counting stops as soon as an addition
/// makes the count reach limit, and *cut then receives the bytes up to and including the one
/// that reached it (-1 when the limit was not reached).
int visible_columns(const uint8_t* text, int limit, int* cut);

/// Gives back every node (each run and test starts afresh).
void toc_reset(TocRun& run);
