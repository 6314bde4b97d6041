// Helpers of the update run's tests: an in-memory catalogue directory "CAT" with the shell's
// buffers in place, a message file with a line for every message of the run, and the bytes
// of records and work-list entries laid out field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/test_support.h"
#include "kt9loc/shell/file_names.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/shell_test_support.h"
#include "platform/dos/file.h"

namespace kt9loc {

inline std::string le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

/// A catalogue record or work-list entry, field by field.
inline std::string entry_bytes(const std::string& name, uint32_t first, uint32_t last,
                               uint32_t size, uint16_t date, uint16_t time, char state, char kind) {
  std::string field = name;
  field.resize(13, '\0');
  return field + le32(first) + le32(last) + le32(size) + le16(date) + le16(time) + state + kind;
}
/// A work-list entry as the scan writes it.
inline std::string scanned(const std::string& name, uint32_t size, uint16_t date = 0x5A21,
                           uint16_t time = 0x6000) {
  return entry_bytes(name, 0, 0, size, date, time, ' ', 'I');
}

class RunTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    use_message_file(build_message_file({
        {17, 12, 1, 0, "no work list"},
        {25, 12, 1, 0, "no control file"},
        {26, 12, 1, 0, "no content file"},
        {27, 12, 1, 0, "unreadable document"},
        {28, 12, 1, 0, "writing"},
        {31, 12, 1, 0, "catalogue damaged"},
        {32, 13, 1, 0, "Y new, N leave"},
        {42, 24, 2, 0, "more"},
        {43, 0, 44, 0, "Active:"},
        {44, 1, 41, 0, "Dead:"},
        {64, 13, 1, 0, "Stop? Y/N"},
        {67, 12, 1, 0, "temporary file write failed"},
        {68, 12, 1, 0, "control file write failed"},
        {70, 12, 1, 0, "catalogue full"},
    }));
    copy_.assign(COPY_BUFFER_SIZE, 0);
    bitmap_.assign(257 * 64, 0);
    RunState& st = run_state();
    st.copy_buffer = copy_.data();
    st.bitmap_buffer = bitmap_.data();
    st.bitmap_size = static_cast<uint32_t>(bitmap_.size());
    st.row_bytes = 64;
    fs_.add_dir("CAT");
    std::strcpy(parameters().catalogue_dir, "CAT");
    reset_exclusion_list(parameters().exclusion_list);
    catalogue() = Catalogue{};
    catalogue().content.attach(st.bitmap_buffer, st.row_bytes, st.copy_buffer,
                               parameters().catalogue_dir);
    catalogue().content.start_new();
  }
  void TearDown() override {
    RunState& st = run_state();
    for (int16_t h : {st.work_list, st.control_file, st.content_file, st.merge_file})
      if (h >= 0) dos::file_close(h);
    run_state() = RunState{};
    catalogue() = Catalogue{};
    ShellTest::TearDown();
  }
  /// Puts a work list of these bytes in the current directory and opens it.
  void use_work_list(const std::string& bytes) {
    fs_.add_file("kt9loc.###", bytes);
    run_state().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
    ASSERT_GE(run_state().work_list, 0);
  }
  std::string file(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs_.get_file(path, &bytes)) << path;
    return bytes;
  }
  /// Bit position of the content buffer, as the scanner sets it in row r.
  bool bit(int row, int position) {
    return (bitmap_[row * 64 + position / 8] & (0x80 >> (position % 8))) != 0;
  }

  std::vector<uint8_t> copy_, bitmap_;
};

}  // namespace kt9loc
