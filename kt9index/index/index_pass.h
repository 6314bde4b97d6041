// The index pass: after the body pass it walks the index store once, puts the index heading
// after the end-of-header command, turns every entry record into printed index lines (letter
// groups, sub-entry blocks, references joined by ", "), saves the store as <base>.IDX (a
// previous one becomes <base>.BAK), closes it, and lists the index in the table of contents.
#pragma once

#include <cstdint>

/// The letter group before the first main entry: a byte no main entry begins with.
constexpr int NO_LETTER_GROUP = 0xFF;

/// The index pass's part of a run.
struct IndexPassState {
  /// The page the index starts on, for its line in the table of contents.
  int16_t index_first_page = 0;
  int last_letter_group = NO_LETTER_GROUP;
  bool sub_block_open = false;
  bool columns_written = false;
};

struct IndexRun;

/// Runs the pass (the driver calls it after the body pass when an index is made).
void run_index_pass(IndexRun& run);

/// The work done at the end-of-header command: with the cursor just after it, raises the
/// page number and types the prefix and page-number commands and the title line.
void write_index_heading(IndexRun& run);

/// Rewrites the entry record at the cursor (on its marker) into its index lines.
/// REQUIRES: the record is whole (as the collection types it).
void format_index_entry(IndexRun& run);

/// The first page number of the index (0 until the end-of-header command is met).

/// Resets the pass's state (each run and test starts afresh).
void index_pass_reset(IndexRun& run);
