// The run driver of kt9index: the order of the passes, the screen routines the lower levels
// show through, warnings and the fatal end, and the removal of the run's own files whenever a
// run ends before its work is done.
#pragma once

#include <chrono>
#include <cstdint>

#include "kt9index/document/host.h"
#include "kt9index/document/message_format.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"

/// Longest warning or error text kept while the labels are shown.
constexpr int WARN_TEXT_MAX = 255;
/// Rows of the warning area.
constexpr int WARNING_TOP = 2;
constexpr int WARNING_BOTTOM = 9;

struct Run;

/// The driver's part of a run.
struct DriverState {
  /// Next row of the warning area.
  int warning_row = WARNING_TOP;
  /// The run reached its end; its files stay.
  bool run_complete = false;
  /// The text of the run's failure when it says more than its message (empty for the
  /// message's own text).
  char failure_text[WARN_TEXT_MAX + 1] = "";
  /// The progress row of the pass under way (-1 before the first), the column after its line,
  /// the reader's count of bytes read when it began, and when its progress was last drawn.
  int progress_row = -1;
  int progress_column = 0;
  int64_t progress_base = 0;
  std::chrono::steady_clock::time_point progress_drawn{};
  /// For tests: a routine run as the program ends through its exit (after fatal, or when the
  /// input runs out), once the run's own files are removed, with end_check_context; null for
  /// none.
  void (*end_check)(void* context) = nullptr;
  void* end_check_context = nullptr;
};

/// Exit statuses of the runs that reach their end.
constexpr int STATUS_DONE = 0;
/// A failure (its error shown and the run's unfinished files removed), or a run that ended
/// without writing all its outputs (a refused document, Escape at a prompt, an output that
/// could not be created or renamed into place).
constexpr int STATUS_NOT_DONE = 1;
/// Too few arguments: the usage on standard error.
constexpr int STATUS_USAGE = 2;
/// Refused before anything was written: another run is writing the files of its <base>.
constexpr int STATUS_BUSY = 4;
/// The outputs are written, but an included document could not be opened.
constexpr int STATUS_INCLUDE_LOST = 5;

/// Runs the program on a run object of its own; returns the exit status of every path that
/// reaches its end (above; the message file's own status when it failed).
int kt9index_main(int argc, char** argv);
/// Runs the program on run, a run object built for it (tests keep it to look at afterwards).
/// Registers run with the exit hook and installs the host routines on it.
int kt9index_run(Run& run, int argc, char** argv);

/// Installs the screen routines of the levels below, working on run.
void install_host(Run& run);
/// Shows text as a warning in the warning area (nothing once the run has failed).
void warn(Run& run, const char* text);
/// Shows text as an error, removes the run's unfinished files and ends with status 1 (the
/// driver's own end; the passes return their failure instead).
[[noreturn]] void fatal(Run& run, const char* text);
/// fatal with the text of message n.
[[noreturn]] void fatal_message(Run& run, int n);

/// Removes every file of this run that a complete run would not leave: <base>.$tc,
/// <base>.$bd, the temporary of the output being written and the index store's work files. Closes
/// the slots first. Safe to call more than once.
void remove_run_files(Run& run);
