// The table-of-contents pass: reads <base>.$tc back, copies the document header, gathers the
// heading records into the contents, appendix, q and r lists and writes <base>.TOC with a
// title line, rulers, dot leaders and page numbers for each list that has entries.
#pragma once

#include <cstdint>
#include <vector>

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

/// Bytes of heading records the TOC pass holds in memory; past them it reads <base>.$tc again
/// for each list instead.
constexpr size_t TOC_RECORD_BUDGET = 4 << 20;

/// A list: its records while they are held (head, tail), and where they lie in <base>.$tc,
/// the first's and the last's command positions (first -1 for an empty list).
struct EntryList {
  EntryNode* head = nullptr;
  EntryNode* tail = nullptr;
  int32_t first = -1;
  int32_t last = -1;
};

/// The TOC pass's part of a run: each list's records (held in memory up to record_budget
/// bytes; past it the lists are written by reading <base>.$tc again for each, so that memory
/// does not grow with the headings), the record being written and the ruler in force in the
/// TOC document.
struct TocLists {
  EntryList lists[LIST_COUNT];
  NodePool entry_pool;
  size_t held = 0;
  size_t record_budget = TOC_RECORD_BUDGET;  ///< tests set a small one
  bool reread = false;
  EntryNode node = {};
  std::vector<uint8_t> record;
  uint8_t ruler_left = 0;
  uint8_t ruler_right = 0;
};

struct TocRun;

/// Runs the pass (the body pass and, when there is one, the index pass have run).
void run_toc_pass(TocRun& run);
/// Reads the region of the current command into the pass's record node and returns it.
const EntryNode* read_heading_record(TocRun& run, int code);
/// Writes the list id under its title, reading its records from <base>.$tc (open in the
/// document slot) again.
void write_entry_list(TocRun& run, const char* title, uint8_t title_attributes, EntryListId id);
/// Visible columns of a NUL-terminated entry text; counting stops as soon as an addition
/// makes the count reach limit, and *cut then receives the bytes up to and including the one
/// that reached it (-1 when the limit was not reached).
int visible_columns(const uint8_t* text, int limit, int* cut);

/// Forgets the lists (each run and test starts afresh).
void toc_reset(TocRun& run);
