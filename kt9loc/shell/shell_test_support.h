// Helpers of the shell's tests: an in-memory disk, the headless screen read back cell by cell,
// scripted keys, and a builder of message files laid out byte by byte as the reader expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/memory_fs.h"

namespace kt9loc {

/// One record of a message: row, column, kind, text.
struct TestRecord {
  int number;
  int row, col, kind;
  std::string text;
};

/// Builds a message file: the 512-byte offset table, 28 unused bytes, the 18-byte key table,
/// then the sections of messages 0 to 126 (section n holds the records listed for n).
std::string build_message_file(const std::vector<TestRecord>& records,
                               const std::vector<std::pair<int, int>>& keys = {});
/// The bytes of one record.
std::string record_bytes(int number, int row, int col, int kind, const std::string& text);

/// Installs an in-memory disk, starts the headless screen, clears it, sets the attributes
/// header 0x1F, header highlight 0x1E, normal 0x07, highlight 0x0F, status 0x70.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Opens file bytes as the message file.
  void use_message_file(const std::string& bytes);
  /// The keys that the next reads get, as a terminal sends them.
  void type(const std::string& bytes);
  /// The characters of row from col on, count cells.
  std::string cells(int row, int col, int count);
  /// The characters of a whole row, trailing blanks cut.
  std::string row_text(int row);
  /// Number of times input ran out in a wait that does not acknowledge.
  int input_ends();

  dos::MemoryFileSystem fs_;
  std::string input_;
};

}  // namespace kt9loc
