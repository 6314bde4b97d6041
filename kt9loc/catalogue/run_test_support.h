// Helpers of the catalogue's tests: an in-memory catalogue directory "CAT" with the buffers
// and settings the shell would hand over, a fake host, control files with content files that
// agree with them, and the bytes of records and work-list entries laid out field by field.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/fake_host.h"
#include "kt9loc/catalogue/file_names.h"
#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"
#include "platform/dos/names.h"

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

/// Puts control as "CAT/kt9loc.ctl" and beside it content files that agree with its header
/// (when it holds records): every file before the one of the last block B full, that one of
/// (B mod 81920 + 1) blocks, all bits zero.
inline void add_control(dos::MemoryFileSystem* fs, const std::string& control) {
  fs->add_file("CAT/kt9loc.ctl", control);
  if (control.size() < 10 || (control[0] == 0 && control[1] == 0)) return;
  uint32_t last = 0;
  for (int i = 3; i >= 0; --i) last = last << 8 | static_cast<uint8_t>(control[6 + i]);
  constexpr uint32_t file_blocks = 81920;
  for (uint32_t f = 0; f <= last / file_blocks && f < 10; ++f) {
    const uint32_t blocks = f < last / file_blocks ? file_blocks : last % file_blocks + 1;
    fs->add_file("CAT/kt9loc" + std::to_string(f) + ".tdx",
                 std::string(257 * ((blocks + 7) / 8), '\0'));
  }
}

/// The in-memory disk with two faults more: the read calls from the n-th on fail (-1), so that
/// a test can walk every read point of a run; and the reads of one file fail once they reach
/// a given byte, whichever thread reads it.
class ReadFaultFs : public dos::MemoryFileSystem {
 public:
  int16_t open(const char* path, int mode) override {
    const int16_t handle = MemoryFileSystem::open(path, mode);
    const std::lock_guard<std::mutex> hold(cut_lock_);
    if (handle >= 0 && !cut_path_.empty() && dos::fold_equal(path, cut_path_)) cut_[handle] = 0;
    return handle;
  }
  int close(int16_t handle) override {
    {
      const std::lock_guard<std::mutex> hold(cut_lock_);
      cut_.erase(handle);
    }
    return MemoryFileSystem::close(handle);
  }
  int32_t read(int16_t handle, void* buffer, uint32_t count) override {
    const bool fail = fail_from_ >= 0 && reads_ >= fail_from_;
    ++reads_;
    if (fail) return -1;
    uint32_t* done = nullptr;
    {
      const std::lock_guard<std::mutex> hold(cut_lock_);
      auto it = cut_.find(handle);
      if (it != cut_.end()) done = &it->second;
    }
    if (done == nullptr) return MemoryFileSystem::read(handle, buffer, count);
    // Only the thread that opened the file reads it, so its count needs no lock.
    if (*done >= cut_at_) return -1;
    if (count > cut_at_ - *done) count = cut_at_ - *done;
    const int32_t got = MemoryFileSystem::read(handle, buffer, count);
    if (got > 0) *done += static_cast<uint32_t>(got);
    return got;
  }
  /// Reads from the n-th call on (0 = the next one) fail.
  void fail_reads_from(int n) { fail_from_ = reads_ + n; }
  void clear_read_faults() { fail_from_ = -1; }
  /// Number of read calls made so far.
  int read_calls() const { return reads_; }
  /// Reads of the file at path (as it is opened) give its first at bytes, then fail.
  void cut_reads_of(const std::string& path, uint32_t at) {
    cut_path_ = path;
    cut_at_ = at;
  }

 private:
  std::atomic<int> reads_ = 0;  // worker threads read too
  int fail_from_ = -1;
  std::mutex cut_lock_;
  std::string cut_path_;
  uint32_t cut_at_ = 0;
  std::map<int16_t, uint32_t> cut_;  // open handles of the cut file: bytes read
};

/// The in-memory disk with "CAT", the catalogue attached to the fake host, buffers of 64-byte
/// rows and the default exclusion list.
class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    dos::set_file_system(&fs_);
    copy_.assign(COPY_BUFFER_SIZE, 0);
    bitmap_.assign(257 * 64, 0);
    fs_.add_dir("CAT");
    reset_exclusion_list(exclusions_);
    catalogue() = Catalogue{};
    attach();
    catalogue().content.start_new();
  }
  void TearDown() override {
    close_catalogue_files();
    catalogue() = Catalogue{};
    dos::set_file_system(nullptr);
  }
  /// Hands the catalogue the buffers as they are now.
  void attach() {
    attach_catalogue(&host_, copy_.data(), bitmap_.data(), static_cast<uint32_t>(bitmap_.size()),
                     dir_, spec_, exclusions_);
  }
  /// Puts a work list of these bytes in the current directory and opens it.
  void use_work_list(const std::string& bytes) {
    fs_.add_file("kt9loc.###", bytes);
    catalogue().work_list = dos::file_open("kt9loc.###", dos::OPEN_READ_WRITE);
    ASSERT_GE(catalogue().work_list, 0);
  }
  std::string file(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs_.get_file(path, &bytes)) << path;
    return bytes;
  }
  /// Bit position of the content buffer, as the scanner sets it in row r.
  bool bit(int row, int position) {
    const size_t row_bytes = bitmap_.size() / 257;
    return (bitmap_[row * row_bytes + position / 8] & (0x80 >> (position % 8))) != 0;
  }

  ReadFaultFs fs_;
  FakeHost host_;
  char dir_[DIRECTORY_SIZE] = "CAT";
  char spec_[FILE_SPEC_SIZE] = "*.*";
  char exclusions_[EXCLUSION_BYTES] = {};
  std::vector<uint8_t> copy_, bitmap_;
};

}  // namespace kt9loc
