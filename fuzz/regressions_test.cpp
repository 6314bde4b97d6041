// Replays every input of fuzz/regressions/<target>/ (the findings of the fuzzers) and of the
// seed corpora fuzz/corpus/<target>/ through the fuzz targets, so that the ordinary test run
// guards them without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace kt9fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

// Each name is also the subfolder its inputs are read from, so renaming one means renaming its
// folders. Under regressions a mismatch passes silently, because an empty list is allowed there.
const Target TARGETS[] = {
    {"kt9loc_messages", kt9loc_messages}, {"kt9index_messages", kt9index_messages},
    {"decode_keys", decode_keys},         {"kt9doc", kt9doc},
    {"control_file", control_file},       {"scanner", scanner},
    {"kt9loc_run", kt9loc_run},           {"kt9index_run", kt9index_run},
};

std::vector<fs::path> inputs_of(const std::string& folder, const char* target) {
  std::vector<fs::path> out;
  fs::path dir = fs::path(KT9_SOURCE_DIR) / "fuzz" / folder / target;
  std::error_code ec;
  // A missing folder gives an empty list rather than an error; replay decides whether that counts
  // as a failure.
  if (!fs::is_directory(dir, ec)) return out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  // Directory iteration has no specified order; sorting keeps the replay order the same from run
  // to run.
  std::sort(out.begin(), out.end());
  return out;
}

void replay(const std::string& folder, bool must_have_inputs) {
  for (const Target& t : TARGETS) {
    std::vector<fs::path> inputs = inputs_of(folder, t.name);
    if (must_have_inputs) {
      // An expectation, not an assertion, so the remaining targets are still replayed.
      EXPECT_FALSE(inputs.empty()) << "no seeds for " << t.name;
    }
    for (const fs::path& p : inputs) {
      std::ifstream in(p, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Names the input file when the check below fails. A trap inside a target ends the process
      // before this trace is printed.
      SCOPED_TRACE(p.string());
      EXPECT_EQ(t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}

TEST(FuzzRegressions, EveryFindingReplaysCleanly) {
  replay("regressions", false);
}

TEST(FuzzRegressions, EverySeedReplaysCleanly) {
  replay("corpus", true);
}

}  // namespace
}  // namespace kt9fuzz
