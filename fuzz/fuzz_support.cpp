/*
 * Gives the fuzz targets a known starting screen, cuts their input into files and supplies the
 * real files from disk. The only state kept here between runs is the cache of those files; the
 * screen and the key input belong to the platform code and are set afresh for each run.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/pc/screen.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

void start_headless() {
  static const uint8_t no_keys[1] = {0};
  // A hook left by an earlier run in the same process would otherwise still answer when the keys
  // run out.
  term::set_input_end_hook(nullptr);
  term::set_headless_input(no_keys, 0);
  pc::screen_init();
  pc::screen_clear_rect(0, 0, pc::SCREEN_ROWS - 1, pc::SCREEN_COLS - 1, 0x07);
}

// Returns exactly the asked number of parts (at least one), empty ones included, so callers may
// index without a check. For three parts, the bytes 02 00 41 42 05 00 43 give "AB", then "C"
// (length 5 cut to the one byte left), then an empty rest.
std::vector<std::string> split_parts(const uint8_t* data, size_t size, int parts) {
  std::vector<std::string> out;
  size_t at = 0;
  for (int i = 0; i + 1 < parts; ++i) {
    size_t length = 0;
    if (at + 2 <= size) {
      length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
      at += 2;
    } else {
      // A single byte left over cannot hold a length; it is dropped, and this part and all after
      // it are empty.
      at = size;
    }
    // Keeps the position within the data, so the subtractions of it from the size cannot wrap
    // around.
    if (length > size - at) length = size - at;
    out.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  out.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
  return out;
}

void report(int status, const dos::MemoryFileSystem& fs) {
  if (std::getenv("KT9FUZZ_VERBOSE") == nullptr) return;
  std::fprintf(stderr, "run ended: %s %d\n", status == RETURNED ? "returned" : "status", status);
  for (const std::string& path : fs.files()) {
    std::string bytes;
    fs.get_file(path, &bytes);
    std::fprintf(stderr, "  %-24s %zu bytes\n", path.c_str(), bytes.size());
  }
  static char screen[pc::SCREEN_DUMP_MAX];
  pc::screen_dump(screen, sizeof screen);
  std::fputs(screen, stderr);
}

// The reference stays valid for the life of the process, since adding to a std::map does not move
// its other elements.
const std::string& bin_file(const char* name) {
  static std::map<std::string, std::string> files;
  auto found = files.find(name);
  if (found != files.end()) return found->second;
  std::string bytes;
  std::string path = std::string(KT9_BIN_DIR) + "/" + name;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
  } else {
    std::fprintf(stderr, "fuzz: cannot read %s\n", path.c_str());
    // A file that cannot be read stops the process at once, rather than letting the targets run on
    // empty contents.
    std::abort();
  }
  return files.emplace(name, bytes).first->second;
}

}  // namespace kt9fuzz
