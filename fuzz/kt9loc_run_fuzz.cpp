// The locator's whole program, as the word processor starts it on the catalogue directory CAT
// of an in-memory disk with the real message file: the load of a hostile catalogue, the scan,
// the review screen and, on the keys of the input, update runs that take two hostile documents
// through intake, the scanner and the content signature, and the finishing step. When the keys
// run out the program ends with status 3; that and every other end is an outcome, not a fault.
//
// Input: one byte n giving the free memory (a bitmap row of 1 + n % 64 bytes, so that the
// content signature is merged often), [length][keys, as a terminal sends them] [length][kt9loc.ctl]
// [length][kt9loc0.tdx] [length][LETTER.DOC] then NOTES.TXT.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/kt9loc_guard.h"
#include "fuzz/targets.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/memory_fs.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

namespace {

constexpr size_t KEYS_MAX = 64;

// What an earlier run that ended inside the program left behind.
void release_run_state() {
  kt9loc::RunState& st = kt9loc::run_state();
  kt9loc::release_block(st.bitmap_buffer);
  delete[] st.copy_buffer;
  st = kt9loc::RunState{};
  kt9loc::close_message_file();
}

void whole_run(void*) {
  const char* argv[] = {"kt9loc", "CAT", "31", "30", "7", "15", "112", "", nullptr};
  kt9loc::run_locator(8, argv);
}

}  // namespace

int kt9loc_run(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t row_bytes = 1 + data[0] % 64;
  const std::string memory =
      std::to_string(kt9loc::COPY_BUFFER_SIZE + kt9loc::BITMAP_ROWS * row_bytes);
  setenv("KT9LOC_MEMORY", memory.c_str(), 1);
  std::vector<std::string> parts = split_parts(data + 1, size - 1, 5);
  std::string& keys = parts[0];
  if (keys.size() > KEYS_MAX) keys.resize(KEYS_MAX);

  dos::MemoryFileSystem fs;
  dos::set_file_system(&fs);
  fs.add_file(kt9loc::MESSAGE_FILE_NAME, bin_file("vazaz.ovr"));
  fs.add_dir("CAT");
  if (!parts[1].empty()) fs.add_file("CAT\\kt9loc.ctl", parts[1]);
  if (!parts[2].empty()) fs.add_file("CAT\\kt9loc0.tdx", parts[2]);
  fs.add_file("CAT\\LETTER.DOC", parts[3]);
  fs.add_file("CAT\\NOTES.TXT", parts[4]);
  start_headless();
  term::set_headless_input(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
  release_run_state();
  int status = run_guarded(whole_run, nullptr);
  report(status, fs);
  release_run_state();
  unsetenv("KT9LOC_MEMORY");
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
