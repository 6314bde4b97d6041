// The three setting dialogs of the main loop's commands 251 to 253: catalogue directory, file
// specification and exclusion list. Each ends by starting the next cycle.
#pragma once

namespace kt9loc {

/// Command 251: a new catalogue directory.
void directory_dialog();
/// Command 252: a new file specification.
void file_spec_dialog();
/// Command 253: the exclusion-list editor.
void exclusion_editor();

}  // namespace kt9loc
