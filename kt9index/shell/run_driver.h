// The run driver of kt9index: the file slots, the pass and page counters shared by the
// passes, the order of the passes, warnings and the fatal end, and the removal of the run's
// own files whenever a run ends before its work is done.
#pragma once

#include <cstdint>

#include "kt9index/shell/message_format.h"

/// Bytes of a file slot's name buffer (at most 79 characters).
constexpr int SLOT_NAME_SIZE = 80;
/// Longest warning or error text kept while the labels are shown.
constexpr int WARN_TEXT_MAX = 255;
/// Rows of the warning area.
constexpr int WARNING_TOP = 2;
constexpr int WARNING_BOTTOM = 9;

/// A file slot: a handle (-1 closed) and its name.
struct FileSlot {
  int16_t handle = -1;
  char name[SLOT_NAME_SIZE] = {};
};

/// The five slots of the program.
enum SlotId { SLOT_DOCUMENT, SLOT_STYLE, SLOT_TOC, SLOT_BODY, SLOT_INDEX, SLOT_COUNT };
extern FileSlot slots[SLOT_COUNT];
/// Closes a slot's file (a closed slot is left as it is).
void slot_close(SlotId id);

/// Output mask bits, also the values of pass.
constexpr int MASK_TOC = 1;
constexpr int MASK_BODY = 2;
constexpr int MASK_INDEX = 4;
constexpr int MASK_ALL = 7;

/// The running pass (2 body, 1 TOC, 4 index).
extern int16_t pass;
/// The page counter of the body pass.
extern int16_t page_number;
/// Next row for progress lines.
extern int status_row;
/// Next row of the warning area.
extern int warning_row;

struct Store;
/// The index store made by setup when an index is wanted (null otherwise).
extern Store* index_store;

/// Runs the program; returns the exit status of every path that reaches its end.
int kt9index_main(int argc, char** argv);

/// Shows text as a warning in the warning area.
void warn(const char* text);
/// Shows text as an error, removes the run's unfinished files and ends with status 1.
[[noreturn]] void fatal(const char* text);
/// warn with message n formatted with values.
void warn_message(int n, const FormatValue* values, int count);
/// fatal with the text of message n.
[[noreturn]] void fatal_message(int n);

/// Names the output file being written now (nullptr: none); fatal removes it. While the body
/// document is written from <base>.$bd, keep_body_temporary is set so that the only whole copy
/// stays.
void set_output_in_progress(const char* path, bool keep_body_temporary);

/// Marks the run's temporary files as created (setup), so that an early end removes them.
void note_toc_temporary(bool created);
void note_body_temporary(bool created);
/// Removes every file of this run that a complete run would not leave: <base>.$tc,
/// <base>.$bd (unless the body document is being written from it), the output in progress
/// and the index store's work files. Closes the slots first. Safe to call more than once.
void remove_run_files();
/// Resets every piece of driver state (tests run several programs in one process).
void reset_run_state();
