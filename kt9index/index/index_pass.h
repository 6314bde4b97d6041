// The index pass: after the body pass it walks the index store once, puts the index heading
// after the end-of-header command, turns every entry record into printed index lines (letter
// groups, sub-entry blocks, references joined by ", "), saves the store as <base>.IDX (a
// previous one becomes <base>.BAK), closes it, and lists the index in the table of contents.
#pragma once

#include <cstdint>

/// Runs the pass (the driver calls it after the body pass when an index is made).
void run_index_pass();

/// The work done at the end-of-header command: with the cursor just after it, raises the
/// page number and types the prefix and page-number commands and the title line.
void write_index_heading();

/// Rewrites the entry record at the cursor (on its marker) into its index lines.
/// REQUIRES: the record is whole (as the collection types it).
void format_index_entry();

/// The first page number of the index (0 until the end-of-header command is met).
extern int16_t index_first_page;

/// Resets the pass's state (each run and test starts afresh).
void index_pass_reset();
