// The update run: the scan of the catalogue directory into the work list "kt9loc.###" (in the
// current directory), the indexing driver with its progress grid and abandon question, and the
// failure clean-up that deletes the whole catalogue. scan_directory, index_work_list and
// failure_cleanup are declared with the main loop, which calls them.
#pragma once

#include <cstdint>

#include "kt9loc/shell/main_loop.h"

namespace kt9loc {

/// Characters of a progress cell that blink while its document is being indexed.
constexpr int PROGRESS_CELL_WIDTH = 12;
/// The blink bit of an attribute.
constexpr uint8_t BLINK = 0x80;
/// Where the cursor waits while documents are indexed.
constexpr int PARK_ROW = 24;
constexpr int PARK_COL = 79;

/// The record of the control file that work-list entry i superseded in this cycle's scan,
/// or -1 when it superseded none.
int16_t superseded_by_entry(int16_t i);

/// The deletions of the failure clean-up: the control file, the content signature files from
/// kt9loc0.tdx up to the first one missing, the merge file and the work list, their handles
/// closed first. failure_cleanup then ends the program.
void delete_catalogue();

}  // namespace kt9loc
