// The locator's skeleton: start-up (arguments, message file, buffer sizing), the cycle that
// every command returns to, the command dispatch and the end of the program, and the steps of
// the cycle that ask the user (the damaged catalogue, the compaction question) or end the
// program (the failure clean-up) around the catalogue's own. It owns the run state below.
// Nothing here ends the process: an end sets the ended mark with its status and every step
// returns to run_locator, which returns the status to main.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/signature_file.h"

namespace kt9loc {

/// Rows of the bitmap buffer and the longest row.
constexpr uint32_t BITMAP_ROWS = SIGNATURE_ROWS;
constexpr uint32_t BITMAP_ROW_MAX = COPY_BUFFER_SIZE;

/// The run state, from start-up to the end of the program.
struct RunState {
  uint8_t* copy_buffer = nullptr;    ///< COPY_BUFFER_SIZE bytes
  uint8_t* bitmap_buffer = nullptr;  ///< bitmap_size bytes, 257 rows of row_bytes
  uint32_t bitmap_size = 0;          ///< X
  uint16_t row_bytes = 0;            ///< R = X / 257, at most 10240
  int16_t message_file = -1;         ///< open from start-up to the end
  bool list_kept = false;            ///< the load keeps the exclusion list in memory
  bool quit = false;                 ///< the end of a cycle ends the program
  bool rebuild = false;              ///< the next cycle starts a new catalogue
  int current_key = 0;               ///< the key the dispatch acts on
  bool work_list_failed = false;     ///< the last cycle could not create the work list
  int16_t catalogue_lock = -1;       ///< the lock on the catalogue directory (dos::lock_acquire)
  int16_t work_list_lock = -1;       ///< the lock on the current directory, for the work list
  int32_t indexed_last_run = -1;     ///< documents the update run just ended indexed, or -1
  int exit_status = 0;               ///< the status of the end that the quit mark leads to
  bool ended = false;                ///< the program has ended with exit_status (end_program)
};

/// Exit status when another run of the program holds the catalogue or the work list.
constexpr int BUSY_STATUS = 4;

/// Locks the catalogue directory dir for this run, giving up the lock on the previous one
/// (the locks of the host layer, which go with the process). False, keeping the previous
/// lock, when another run holds dir; a directory that cannot be locked at all is taken as
/// free.
bool lock_catalogue(const char* dir);

/// The run state (one instance for the whole program).
RunState& run_state();

/// Runs the program on its arguments and returns its exit status; main ends the process with
/// it through dos::terminate, whose exit hook and final screen are the end's last steps.
int run_locator(int argc, const char* const* argv);

/// X, the bitmap buffer's size for free_bytes of free memory: 257 rows of equal length beside
/// the copy buffer, at most 257 x 10240 bytes; 0 when not even one row of one byte fits.
uint32_t bitmap_size_for(uint32_t free_bytes);

/// One cycle's draw of the main screen (header area, status lines, box frame, message 3).
void draw_main_screen();

/// Closes the catalogue's files where open, deletes the work list in the current directory,
/// releases the buffers and closes the message file; then sets the ended mark with status as
/// the exit status. The caller returns at once, and so does every step up to run_locator.
void end_program(int status);

/// Removes the program's own temporary files (work list, merge file); the exit hook.
void remove_temporary_files();

/// Hands the catalogue the screen host, the buffers and the settings of the run.
void attach_run_to_catalogue();

/// What the load hands to the cycle.
enum class LoadResult {
  LOADED,    ///< the control file was read; go on with the scan
  NEW,       ///< no usable control file (a new catalogue); go on with the scan
  DISPATCH,  ///< the question after an inconsistent file gave a key (in current_key)
  ENDED,     ///< the user left the damaged catalogue as it is; the program has ended
};
/// Loads "kt9loc.ctl" of the catalogue directory (or starts a new catalogue when the rebuild
/// mark is set); after an inconsistent file asks whether to start a new catalogue, leave, or
/// take a setting command (or end the program).
LoadResult load_catalogue();

/// What the finishing step asks the cycle to do.
enum class FinishResult {
  CONTINUE,
  REBUILD,
  LEAVE,
  ENDED,  ///< the step failed and failure_cleanup has ended the program
};
/// The catalogue's finishing step, then the compaction question when the catalogue offers a
/// rebuild. A failure goes to failure_cleanup itself.
FinishResult finish_update_run(int16_t count);

/// After a failed run: deletes a catalogue begun in this run, or puts an existing one back as
/// the load found it and says so (restore_catalogue); then ends the program with status 1
/// (end_program).
void failure_cleanup();
/// The same way back after the user gave up the run; the program then ends with status 0.
void abandon_update();

}  // namespace kt9loc
