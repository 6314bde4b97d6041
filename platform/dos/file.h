// The DOS file service of the host layer: handles, create/open/read/write/seek/close,
// delete and rename, on DOS paths ("\" or "/" separators, names without regard to case).
// Every call goes through the current FileSystem, which tests replace with a fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

/// A closed file slot.
constexpr int16_t CLOSED = -1;
/// The first handle the service gives out, as DOS does after its five standard handles.
constexpr int16_t FIRST_HANDLE = 5;
/// Longest DOS path the service accepts; a longer one is refused as not found, never cut.
constexpr int PATH_MAX_LEN = 260;

/// Open modes of file_open.
enum OpenMode : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
/// Origins of file_seek, as DOS function 42h takes them.
enum SeekFrom : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

/// Directory search attribute bits (entry attribute byte and search mask).
constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_DIRECTORY = 0x10;

/// One entry of a directory search, as DOS fills its find buffer.
struct FindEntry {
  char name[13];      ///< 8.3 name as it is on disk, NUL-terminated
  uint8_t attribute;  ///< ATTR_DIRECTORY, ATTR_READ_ONLY
  uint16_t date;      ///< (year - 1980) << 9 | month << 5 | day, local time
  uint16_t time;      ///< hour << 11 | minute << 5 | second / 2, local time
  uint32_t size;      ///< bytes; files of 4 GiB or more are not listed
};

/// State of one find-first/find-next search; owned by the caller.
struct FindState {
  std::string dir;          ///< host directory being listed
  std::string pattern;      ///< last component of the search path
  uint8_t mask = 0;         ///< attribute mask of the search
  int next = 0;             ///< offset of the next candidate in names_blob
  std::string names_blob;   ///< sorted on-disk names, NUL-separated
  bool whole_path = false;  ///< the path named a directory itself (no listing)
  bool done = true;
};

/// The file service. The real one works on the host's disk; tests install a fake. Threads may
/// call it at once: opens, creates and closes are safe from any thread, and so are reads,
/// writes and seeks as long as each handle is used by one thread at a time. A directory search
/// belongs to one thread, and so do deletes and renames of files another thread has open.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing file; returns a handle >= FIRST_HANDLE or CLOSED.
  virtual int16_t open(const char* path, int mode) = 0;
  /// Creates a file, emptying an existing one (found without regard to case); read/write.
  virtual int16_t create(const char* path) = 0;
  /// Creates a file that must not exist yet (found without regard to case); read/write. Fails
  /// (CLOSED) when it exists, also when another process creates it at the same moment.
  virtual int16_t create_new(const char* path) = 0;
  /// Reads up to count bytes; returns the number read (0 at end), -1 on error.
  virtual int32_t read(int16_t handle, void* buffer, uint32_t count) = 0;
  /// Writes count bytes; returns the number written (short on a full disk), -1 on error.
  virtual int32_t write(int16_t handle, const void* buffer, uint32_t count) = 0;
  /// Moves the file position; returns the new position or -1.
  virtual int32_t seek(int16_t handle, int32_t offset, int from) = 0;
  /// Closes a handle; returns 0 or -1. Closing CLOSED is harmless and returns -1.
  virtual int close(int16_t handle) = 0;
  /// Deletes a file; returns 0 or -1.
  virtual int remove(const char* path) = 0;
  /// Renames a file as DOS does: fails (-1) when the new name exists as another file.
  virtual int rename(const char* from, const char* to) = 0;
  /// Renames a file over an existing one in one step (the host's atomic replace).
  virtual int replace(const char* from, const char* to) = 0;
  /// Starts a directory search; returns 0 and fills entry, or -1 when nothing matches.
  virtual int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) = 0;
  /// Continues a search; returns 0 and fills entry, or -1 when no entry is left.
  virtual int find_next(FindState* state, FindEntry* entry) = 0;
  /// The files of the directory of a search path (as find_first takes it; its pattern is not
  /// used) that no search lists because their names are not 8.3 names, sorted; names that
  /// begin with "." (hidden on the host) are left out. Returns 0, or -1 when the directory
  /// cannot be read (a service without directories has none to give).
  virtual int find_unlisted(const char* path, std::vector<std::string>* names) {
    names->clear();
    return -1;
  }
};

/// The service in use (the real disk unless a test installed another).
FileSystem& file_system();
/// Installs a file service (nullptr restores the real disk); returns the previous one.
FileSystem* set_file_system(FileSystem* fs);

/// Convenience wrappers over file_system(). In a build with KT9_KILL_POINT (test builds only)
/// file_write carries the crash test's kill point: with KT9_KILL_AFTER_WRITES=n (or n:keep) in
/// the environment the process is killed (SIGKILL) at its n-th write, after keep bytes of it;
/// without the variable nothing happens.
int16_t file_open(const char* path, int mode);
int16_t file_create(const char* path);
int16_t file_create_new(const char* path);
int32_t file_read(int16_t handle, void* buffer, uint32_t count);
int32_t file_write(int16_t handle, const void* buffer, uint32_t count);
int32_t file_seek(int16_t handle, int32_t offset, int from);
int file_close(int16_t handle);
int file_delete(const char* path);
int file_rename(const char* from, const char* to);
int file_replace(const char* from, const char* to);
int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry);
int find_next(FindState* state, FindEntry* entry);
int find_unlisted(const char* path, std::vector<std::string>* names);

/// True when name (one path component) is a valid 8.3 name that a search may list.
bool is_dos_name(const char* name);
/// DOS wildcard match of an 8.3 name against a pattern ("*.*" also matches "NAME").
bool dos_match(const char* pattern, const char* name);

}  // namespace dos
