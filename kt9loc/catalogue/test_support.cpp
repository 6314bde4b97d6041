// Stand-ins for the routines of the update run that the catalogue's tests link with but do
// not call. The shell's library carries stand-ins for every catalogue routine in one object;
// naming the real ones here makes the linker take them from the catalogue first, so that
// object is never linked in beside them.
#include "kt9loc/catalogue/test_support.h"

#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/shell_test_support.h"

namespace kt9loc {

std::string catalogue_messages() {
  return build_message_file({
      {17, 12, 1, 0, "no work list"},
      {26, 12, 1, 0, "no content file"},
      {27, 12, 1, 0, "unreadable document"},
      {28, 12, 1, 0, "writing the content signature"},
      {31, 12, 1, 0, "catalogue damaged"},
      {32, 13, 1, 0, "Y new, N leave"},
      {43, 0, 44, 0, "Active:"},
      {44, 1, 41, 0, "Dead:"},
      {62, 13, 1, 0, "Rebuild? Y/N"},
      {67, 12, 1, 0, "temporary file write failed"},
      {68, 12, 1, 0, "control file write failed"},
      {70, 12, 1, 0, "catalogue full"},
  });
}

ScanResult scan_directory() {
  return ScanResult::LISTED;
}

IndexResult index_work_list(int16_t) {
  return IndexResult::DONE;
}

void failure_cleanup() {
  end_program(0);
}

// Global, so that the compiler keeps the references.
extern LoadResult (*const catalogue_load)();
extern void (*const catalogue_counters)();
extern FinishResult (*const catalogue_finish)(int16_t);
LoadResult (*const catalogue_load)() = load_catalogue;
void (*const catalogue_counters)() = show_counters;
FinishResult (*const catalogue_finish)(int16_t) = finish_update_run;

}  // namespace kt9loc
