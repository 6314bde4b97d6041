// The locator's skeleton: start-up (arguments, message file, buffer sizing), the cycle that
// every command returns to, the command dispatch and the end of the program. It owns the
// run state below, which the catalogue code reads and changes through run_state().
#pragma once

#include <cstdint>

namespace kt9loc {

/// Size of the copy buffer, the catalogue's work buffer.
constexpr uint32_t COPY_BUFFER_SIZE = 10240;
/// Rows of the bitmap buffer and the longest row.
constexpr uint32_t BITMAP_ROWS = 257;
constexpr uint32_t BITMAP_ROW_MAX = 10240;
/// The work list (current directory) and the merge file (catalogue directory).
constexpr const char* WORK_LIST_NAME = "kt9loc.###";
constexpr const char* MERGE_FILE_NAME = "kt9loc.@@@";
constexpr const char* CONTROL_FILE_NAME = "kt9loc.ctl";
/// Bytes of one work-list record (the catalogue record).
constexpr int WORK_RECORD_SIZE = 31;
/// Bytes of the work-list record's NUL-terminated name.
constexpr int WORK_NAME_SIZE = 13;

/// The run state, from start-up to the end of the program.
struct RunState {
  uint8_t* copy_buffer = nullptr;    ///< COPY_BUFFER_SIZE bytes
  uint8_t* bitmap_buffer = nullptr;  ///< bitmap_size bytes, 257 rows of row_bytes
  uint32_t bitmap_size = 0;          ///< X
  uint16_t row_bytes = 0;            ///< R = X / 257, at most 10240
  int16_t message_file = -1;         ///< open from start-up to the end
  int16_t control_file = -1;         ///< -1 when not open
  int16_t content_file = -1;         ///< the content signature file in use
  int16_t merge_file = -1;           ///< "kt9loc.@@@" while a merge runs
  int16_t work_list = -1;            ///< "kt9loc.###" in the current directory
  bool list_kept = false;            ///< the load keeps the exclusion list in memory
  bool quit = false;                 ///< the end of a cycle ends the program
  bool rebuild = false;              ///< the next cycle starts a new catalogue
  bool new_catalogue = false;        ///< this cycle runs without a control file
  int16_t work_count = 0;            ///< records of this cycle's work list
  int current_key = 0;               ///< the key the dispatch acts on
  bool work_list_failed = false;     ///< the last cycle could not create the work list
  int16_t catalogue_lock = -1;       ///< the lock on the catalogue directory (dos::lock_acquire)
  int16_t work_list_lock = -1;       ///< the lock on the current directory, for the work list
};

/// Error line of a catalogue directory that another run of the program is working on.
constexpr int CATALOGUE_BUSY_MESSAGE = 71;
/// Exit status when another run of the program holds the catalogue or the work list.
constexpr int BUSY_STATUS = 4;

/// Locks the catalogue directory dir for this run, giving up the lock on the previous one
/// (the locks of the host layer, which go with the process). False, keeping the previous
/// lock, when another run holds dir; a directory that cannot be locked at all is taken as
/// free.
bool lock_catalogue(const char* dir);

/// The run state (one instance for the whole program).
RunState& run_state();

/// Runs the program on its arguments; returns only in tests that end through a hook, otherwise
/// the program ends through dos::terminate with its exit status.
int run_locator(int argc, const char* const* argv);

/// X, the bitmap buffer's size for free_bytes of free memory: 257 rows of equal length beside
/// the copy buffer, at most 257 x 10240 bytes; 0 when not even one row of one byte fits.
uint32_t bitmap_size_for(uint32_t free_bytes);

/// One cycle's draw of the main screen (header area, status lines, box frame, message 3).
void draw_main_screen();

/// Closes the control file, the content signature file and the work list where open, deletes
/// the work list in the current directory, releases the buffers and ends with status.
[[noreturn]] void end_program(int status);

/// Removes the program's own temporary files (work list, merge file); the exit hook.
void remove_temporary_files();

// ---- Routines of the catalogue that the cycle calls ----

/// What the load hands to the cycle.
enum class LoadResult {
  LOADED,    ///< the control file was read; go on with the scan
  NEW,       ///< no usable control file (new_catalogue is set); go on with the scan
  DISPATCH,  ///< the question after an inconsistent file gave a key (in current_key)
};
/// Loads "kt9loc.ctl" of the catalogue directory (or starts a new catalogue when the rebuild
/// mark is set) and shows the counters.
LoadResult load_catalogue();
/// Shows the active and dead counts on rows 0 and 1 from column 62 with messages 43 and 44.
void show_counters();

/// What the scan hands to the cycle.
enum class ScanResult {
  LISTED,        ///< work_count holds the number of records
  NO_WORK_LIST,  ///< message 17 was reported; the cycle starts again
  WRITE_FAILED,  ///< message 67 was reported; quit and end of the cycle
};
/// Scans the catalogue directory into the work list.
ScanResult scan_directory();

/// What the indexing driver gives.
enum class IndexResult { DONE, FAILED, ABANDONED };
/// Indexes the count work-list documents into the bitmap buffer and the content signature.
IndexResult index_work_list(int16_t count);

/// What the finishing step asks the cycle to do.
enum class FinishResult { CONTINUE, REBUILD, LEAVE };
/// Appends the work list to the control file, rewrites the name signature and the header.
/// A write failure goes to failure_cleanup itself.
FinishResult finish_update_run(int16_t count);

/// Deletes the whole catalogue after a failed or abandoned run and ends the program.
[[noreturn]] void failure_cleanup();

}  // namespace kt9loc
