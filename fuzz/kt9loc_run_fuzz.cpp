// The locator's whole program, as the word processor starts it on the catalogue directory CAT
// of an in-memory disk with the real message file: the load of a hostile catalogue, the scan,
// the review screen and, on the keys of the input, update runs that take two hostile documents
// through intake, the scanner and the content signature, and the finishing step. The run is
// the program's own: it returns its exit status as main gets it, and when the keys run out at a
// wait that needs one it gets Escape, which leaves every screen (a field that holds what it may
// not keep is emptied first), so the program soon ends. Each
// end is an outcome, not a fault; but the status is 0 or 1 (these arguments and this disk give
// no other), and the end has released the run's buffers.
//
// Input: one byte n giving the free memory (a bitmap row of 1 + n % 64 bytes, so that the
// content signature is merged often), [length][keys, as a terminal sends them] [length][kt9loc.ctl]
// [length][kt9loc0.tdx] [length][LETTER.DOC] then NOTES.TXT.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "platform/dos/memory_fs.h"
#include "platform/pc/keyboard.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

namespace {

constexpr size_t KEYS_MAX = 64;
// Every screen leaves on Escape and the program ends from the main screen's review: a run
// that needs more Escapes than this after its keys are used up has a wait with no way out.
constexpr int INPUT_ENDS_MAX = 16;

// A field that holds what it may not keep (an extension the exclusion editor refuses) takes
// Escape only once its text is valid, as a person would make it: past the plain Escapes the
// field is emptied (Delete and Backspace, whatever the cursor's place) before each further one.
constexpr int EMPTYING_KEYS = 8;

uint16_t escape_at_input_end(void* context) {
  int& ends = *static_cast<int*>(context);
  ++ends;
  if (ends > INPUT_ENDS_MAX * (EMPTYING_KEYS + 1)) __builtin_trap();
  if (ends <= INPUT_ENDS_MAX) return pc::KEY_ESCAPE;
  const int step = (ends - INPUT_ENDS_MAX) % (EMPTYING_KEYS + 1);
  if (step == 0) return pc::KEY_ESCAPE;
  return step % 2 == 1 ? pc::KEY_DELETE : pc::KEY_BACKSPACE;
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
  int input_ends = 0;
  term::set_input_end_hook(escape_at_input_end, &input_ends);
  const char* argv[] = {"kt9loc", "CAT", "31", "30", "7", "15", "112", "", nullptr};
  const int status = kt9loc::run_locator(8, argv);
  report(status, fs);
  if (status != 0 && status != 1) __builtin_trap();
  const kt9loc::RunState& st = kt9loc::run_state();
  if (!st.ended || st.copy_buffer != nullptr || st.bitmap_buffer != nullptr) __builtin_trap();
  term::set_input_end_hook(nullptr);
  unsetenv("KT9LOC_MEMORY");
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
