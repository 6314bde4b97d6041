// The dialogs come with their own change; until then each command goes straight back to the
// next cycle, which draws the main screen again.
#include "kt9loc/shell/dialogs.h"

namespace kt9loc {

void directory_dialog() {}
void file_spec_dialog() {}
void exclusion_editor() {}

}  // namespace kt9loc
