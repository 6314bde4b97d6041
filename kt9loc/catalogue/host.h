// What the catalogue needs of the user interface, and nothing more: its error lines and
// notices by message number, the question after Escape, whether Escape was pressed, the
// counters and the progress of an update run. The shell implements it on the screen and hands
// it to the catalogue; the catalogue's tests fake it.
#pragma once

#include <cstdint>

namespace kt9loc {

/// The messages the catalogue reports, by their numbers in the message file.
constexpr int MSG_NO_WORK_LIST = 17;            ///< the work list or a merge file cannot be made
constexpr int MSG_NO_CONTENT_FILE = 26;         ///< a content signature file cannot be read
constexpr int MSG_DOCUMENT_UNREADABLE = 27;     ///< a document or its work-list entry
constexpr int MSG_WRITING_SIGNATURE = 28;       ///< notice: the content signature is written
constexpr int MSG_TEMPORARY_WRITE_FAILED = 67;  ///< the work list or a merge file
constexpr int MSG_CONTROL_WRITE_FAILED = 68;    ///< the finishing step
constexpr int MSG_CATALOGUE_FULL = 70;          ///< no content file can hold the next block
constexpr int MSG_WORK_LIST_UNREADABLE = 72;    ///< a work-list entry cannot be read back
constexpr int MSG_DOCUMENT_TOO_LARGE = 73;      ///< a document larger than ten content files
constexpr int MSG_RECORDS_FULL = 74;            ///< the control file holds 32767 records
constexpr int MSG_CATALOGUE_KEPT = 75;          ///< the run was taken back

/// The user interface as the catalogue sees it.
class Host {
 public:
  virtual ~Host() = default;
  /// Reports message on the error line; returns once the user has acknowledged it.
  virtual void error_line(int message) = 0;
  /// Shows message as a notice in the notice rows, where it stays until they are cleared.
  virtual void show_notice(int message) = 0;
  /// Clears the notice rows (the error line and the question row below it).
  virtual void clear_notice() = 0;
  /// Clears the notice rows and the row below them, which a long notice takes.
  virtual void clear_long_notice() = 0;
  /// Asks whether the update run is to be given up after Escape; true for yes.
  virtual bool confirm_abandon() = 0;
  /// True when Escape is waiting; a waiting key is taken either way.
  virtual bool escape_pressed() = 0;
  /// Shows the counts of active and dead records.
  virtual void show_counters(int32_t active, int32_t dead) = 0;
  /// Work-list entry of count is next to be indexed (shows the page of the list it opens).
  virtual void progress_next(int16_t entry, int16_t count) = 0;
  /// The entry is being indexed.
  virtual void progress_indexing(int16_t entry) = 0;
  /// The entry is done with, indexed or failed.
  virtual void progress_done(int16_t entry) = 0;
};

}  // namespace kt9loc
