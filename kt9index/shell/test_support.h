// Test support of kt9index: a run of the program on an in-memory disk, a message file whose
// wording names each message by number, style libraries made field by field, documents from
// the kt9doc notation and the screen read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kt9index/shell/run.h"
#include "platform/dos/memory_fs.h"

namespace kt9test {

/// Bytes of a message file holding texts (number -> text without its zero byte); with
/// negative_lengths every record has a negative length and its extra word.
std::string message_file(const std::map<int, std::string>& texts, bool negative_lengths = false);
/// The test wording: message n reads "<n>|" followed by the conversions of its values.
std::map<int, std::string> test_wording();
/// A 4096-byte style library with its tag and the given one-byte fields.
std::string style_library(const std::vector<std::pair<int, uint8_t>>& fields = {});
/// The bytes of a document written in the kt9doc notation (a notation error fails the test).
std::string doc(const std::string& notation);
/// The notation of bytes, for showing a difference.
std::string notation(const std::string& bytes);
/// The text of a screen row, trailing blanks cut.
std::string screen_row(int row);

/// A test that runs the program (or its parts) on an in-memory disk.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Resets every piece of program state and sets the keys of the headless input.
  void reset(const std::string& keys = "");
  /// Runs kt9index with args (the program name is added) and keys; returns its status.
  int run(const std::vector<std::string>& args, const std::string& keys = "");
  /// The screen rows as they stood when the keys ran out in a wait that needs a key (the
  /// wait then gets Escape); empty when they never ran out.
  std::vector<std::string> snapshot() const;
  /// Contents of a file, or "<missing>".
  std::string file(const std::string& path);
  dos::MemoryFileSystem fs;
  /// The run object of the fixture: built anew by reset (and so by run), its host installed.
  std::unique_ptr<::Run> current_run;
  /// Handed to the run object of every run (a check at the program's exit, with
  /// end_check_context; null for none).
  void (*end_check)(void* context) = nullptr;
  /// The keys of the run's headless input, and the screen as they ran out (empty before).
  std::string headless_keys;
  std::vector<std::string> screen_at_end;
  void* end_check_context = nullptr;
};

}  // namespace kt9test
