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

/// Runs the program; returns the exit status of every path that reaches its end, 1 after a
/// failure (its error shown and the run's unfinished files removed).
int kt9index_main(int argc, char** argv);

/// Shows text as a warning in the warning area (nothing once the run has failed).
void warn(const char* text);
/// Shows text as an error, removes the run's unfinished files and ends with status 1 (the
/// driver's own end; the passes return their failure instead).
[[noreturn]] void fatal(const char* text);
/// warn with message n formatted with values.
void warn_message(int n, const FormatValue* values, int count);
/// fatal with the text of message n.
[[noreturn]] void fatal_message(int n);

/// Creates the output <base><ext> of a slot under the temporary name <base><temporary>, so
/// that the output's name only ever holds a complete file (the previous one until then).
/// Shows message 2 with the output's name and returns false when it cannot be created.
/// One output is written at a time; an early end of the run removes its temporary.
bool open_output(SlotId slot, const char* base, const char* ext, const char* temporary);
/// Closes the slot and gives the finished temporary the output's name, replacing the previous
/// output in one step. False when it cannot (message 2 shown, the previous output kept, the
/// temporary removed).
bool finish_output(SlotId slot);
/// Closes the slot and removes the temporary: the output is not wanted.
void drop_output(SlotId slot);

/// Marks the run's temporary files as created (setup), so that an early end removes them.
void note_toc_temporary(bool created);
void note_body_temporary(bool created);
/// Removes every file of this run that a complete run would not leave: <base>.$tc,
/// <base>.$bd, the temporary of the output being written and the index store's work files. Closes
/// the slots first. Safe to call more than once.
void remove_run_files();
/// For tests: a routine run as the program ends through its exit (after fatal, or when the
/// input runs out), once the run's own files are removed; null for none.
void set_end_check(void (*check)());
/// Resets every piece of driver state (tests run several programs in one process).
void reset_run_state();
/// Closes a store left open and brings the driver, the streams, the reader and every pass back
/// to the start of a run, the message file closed (tests and the fuzz target run many runs in
/// one process).
void reset_generator();
