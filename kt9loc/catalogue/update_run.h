// The update run: the scan of the catalogue directory into the work list "kt9loc.###" (in the
// current directory), the indexing driver that takes each listed document through the intake
// and reports its progress and the abandon question to the host, and the deletions of the
// failure clean-up.
#pragma once

#include <cstdint>

namespace kt9loc {

/// What the scan hands to the cycle.
enum class ScanResult {
  LISTED,        ///< work_count holds the number of entries
  NO_WORK_LIST,  ///< message 17 was reported; the cycle starts again
  WRITE_FAILED,  ///< message 67 was reported (a failed write or a record that could not be
                 ///< read); quit and end of the cycle
};
/// Scans the catalogue directory into the work list: every document that is new or has
/// changed since it was catalogued, its old record marked superseded.
ScanResult scan_directory();

/// What the indexing driver gives.
enum class IndexResult { DONE, FAILED, ABANDONED };
/// Indexes the count work-list documents into the bitmap buffer and the content signature.
/// FAILED after an error line (a document or its entry that cannot be read, a failed merge).
IndexResult index_work_list(int16_t count);

/// The record of the control file that work-list entry i superseded in this cycle's scan,
/// or -1 when it superseded none.
int16_t superseded_by_entry(int16_t i);

/// The deletions of the failure clean-up: the control file, the content signature files from
/// kt9loc0.tdx up to the first one missing, the merge file and the work list, their handles
/// closed first.
void delete_catalogue();

}  // namespace kt9loc
