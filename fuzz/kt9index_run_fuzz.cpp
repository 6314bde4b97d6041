// The generator's whole run, as "kt9index BOOK.DOC BOOK.STY" on an in-memory disk with the
// real message file and the keys of the input. The style library is the sample one with some
// bytes changed (or a whole block from the input); the document may include INC.DOC (from the
// input too) and itself. The run is the program's own: it returns its status (1 after a fatal
// error), and when the keys run out at a prompt that needs one it gets Escape. Every end is an
// outcome, not a fault; but no run leaves any of its temporary files on the disk.
//
// Input: one byte n, then n % 33 patches of three bytes (offset low, offset high in the low
// four bits, value) for the settings block, then [length][INC.DOC] [length][keys, as a terminal
// sends them, typed at the prompts] and BOOK.DOC. When n is 0xFF, the 4096 bytes after it are
// the whole settings block instead of the patches.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "kt9index/shell/run_driver.h"
#include "platform/dos/memory_fs.h"
#include "platform/pc/keyboard.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

namespace {

constexpr size_t SETTINGS_BYTES = 4096;
constexpr int PATCHES_MAX = 32;
constexpr size_t KEYS_MAX = 128;

// The run's temporary files (<base>.$tc, <base>.$bd, the index store's work files) all have
// extensions that begin with "$".
bool is_temporary(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && dot + 1 < path.size() && path[dot + 1] == '$';
}

uint16_t escape_at_input_end() {
  return pc::KEY_ESCAPE;
}

}  // namespace

int kt9index_run(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string settings = bin_file("STANDARD.STY");
  size_t at = 1;
  if (data[0] == 0xFF && size >= 1 + SETTINGS_BYTES) {
    settings.replace(0, SETTINGS_BYTES, reinterpret_cast<const char*>(data + 1), SETTINGS_BYTES);
    at += SETTINGS_BYTES;
  } else {
    for (int i = 0; i < data[0] % (PATCHES_MAX + 1) && at + 3 <= size; ++i, at += 3) {
      size_t offset = (data[at] | (data[at + 1] & 0x0F) << 8) % settings.size();
      settings[offset] = static_cast<char>(data[at + 2]);
    }
  }
  std::vector<std::string> files = split_parts(data + at, size - at, 3);
  std::string& keys = files[1];
  if (keys.size() > KEYS_MAX) keys.resize(KEYS_MAX);

  dos::MemoryFileSystem fs;
  dos::set_file_system(&fs);
  fs.add_file("kt9index.ovr", bin_file("kt9index.ovr"));
  fs.add_file("BOOK.STY", settings);
  fs.add_file("INC.DOC", files[0]);
  fs.add_file("BOOK.DOC", files[2]);
  start_headless();
  term::set_headless_input(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
  term::set_input_end_hook(escape_at_input_end);
  char program[] = "kt9index", document[] = "BOOK.DOC", style[] = "BOOK.STY";
  char* argv[] = {program, document, style, nullptr};
  int status = kt9index_main(3, argv);
  report(status, fs);
  if (status != 0 && status != 1 && status != 5) __builtin_trap();
  for (const std::string& path : fs.files())
    if (is_temporary(path)) __builtin_trap();
  term::set_input_end_hook(nullptr);
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
