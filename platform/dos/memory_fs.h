// An in-memory file service for tests: a tree of files and directories kept in maps, with
// faults that a test can inject (short or failed writes, failed reads, failed creates and
// renames). It follows the same name rules as the disk: case-insensitive, case-preserving,
// both separators, 8.3 visibility and sorted order in directory searches. Its file service
// calls may come from several threads at once, as the disk's may; the set-up calls
// (add_file, get_file, the faults) are for the test's own thread while no other one runs.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/file.h"

namespace dos {

struct DosPath;

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  /// Adds or replaces the file of exactly this name (parent directories are found without
  /// regard to case or made as needed), so that a test can lay out names differing in case.
  void add_file(const std::string& path, const std::string& bytes, uint16_t date = 0x5A21,
                uint16_t time = 0x6000, bool read_only = false);
  /// Adds a directory (and its parents).
  void add_dir(const std::string& path);
  /// Contents of a file found without regard to case; false when there is none.
  bool get_file(const std::string& path, std::string* bytes) const;
  /// True when the path names a file or directory (without regard to case).
  bool exists(const std::string& path) const;
  /// Every file path held, as stored, sorted.
  std::vector<std::string> files() const;
  /// Number of handles still open.
  int open_handles() const;

  // Faults. A count of -1 means "never".
  /// The write calls from the n-th on (0 = the next one) write only `keep` bytes of what they
  /// are asked (0 = nothing; a negative keep makes them return -1).
  void fail_writes_from(int n, int32_t keep = 0);
  /// Reads of files whose path folds alike to path return -1.
  void fail_reads_of(const std::string& path);
  /// Creates of files whose path folds alike to path fail.
  void fail_creates_of(const std::string& path);
  /// Every rename and replace fails.
  void fail_renames(bool on);
  /// Number of write calls made so far (to walk every write point of a run).
  int write_calls() const;
  /// Clears all faults.
  void clear_faults();

  int16_t open(const char* path, int mode) override;
  int16_t create(const char* path) override;
  int16_t create_new(const char* path) override;
  int32_t read(int16_t handle, void* buffer, uint32_t count) override;
  int32_t write(int16_t handle, const void* buffer, uint32_t count) override;
  int32_t seek(int16_t handle, int32_t offset, int from) override;
  int close(int16_t handle) override;
  int remove(const char* path) override;
  int rename(const char* from, const char* to) override;
  int replace(const char* from, const char* to) override;
  int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) override;
  int find_next(FindState* state, FindEntry* entry) override;
  int find_unlisted(const char* path, std::vector<std::string>* names) override;

 private:
  struct Node {
    bool is_dir = false;
    std::string bytes;
    uint16_t date = 0, time = 0;
    bool read_only = false;
  };
  struct Open {
    std::string key;  // canonical path of the node
    uint32_t pos = 0;
    int mode = 0;
  };
  // Key of the node a DOS path names (see resolve_host_path for the rules); "" is the root.
  bool resolve(const char* path, bool may_be_missing, std::string* key, bool* exists) const;
  // Key of the directory part of a search path, or false.
  bool search_dir(const DosPath& dp, std::string* dir) const;
  // Key of the entry of dir that name stands for, or false.
  bool child(const std::string& dir, const std::string& name, std::string* key) const;
  bool is_dir_key(const std::string& key) const;
  // Moves a node and everything below it to a new key.
  void move_tree(const std::string& from, const std::string& to);
  /// The keys of a rename's source (which must exist) and target (whose folder must exist);
  /// *exists tells whether the target names an entry already. False when either is unusable.
  bool resolve_rename(const char* from, const char* to, std::string* src, std::string* dst,
                      bool* exists) const;
  int16_t take_handle(const std::string& key, int mode);
  bool fill_entry(const std::string& key, const std::string& name, uint8_t mask,
                  FindEntry* entry) const;
  // The path folded to its canonical upper-case key, for fault matching.
  static std::string fault_key(const std::string& path);
  bool faulted(const std::vector<std::string>& list, const std::string& key) const;

  // Held by every file service call, so that worker threads may read their documents. A copy
  // of the file system (a test starting afresh) has a lock of its own.
  struct Lock : std::recursive_mutex {
    Lock() = default;
    Lock(const Lock&) {}
    Lock& operator=(const Lock&) { return *this; }
  };
  Lock lock_;
  std::map<std::string, Node> nodes_;  // canonical path ("/"-separated, as stored) -> node
  std::map<int16_t, Open> open_;
  int write_calls_ = 0;
  int fail_writes_from_ = -1;
  int32_t fail_keep_ = 0;
  std::vector<std::string> fail_reads_, fail_creates_;
  bool fail_renames_ = false;
};

}  // namespace dos
