#include "platform/dos/file.h"

#include <signal.h>

#include <cstdlib>

#include "platform/dos/disk_fs.h"

namespace dos {

namespace {
FileSystem* current = nullptr;

#if KT9_KILL_POINT
// The crash test's kill point: KT9_KILL_AFTER_WRITES=n[:keep] (read once) ends the process
// with SIGKILL at its n-th write call, 1 being the first, after only keep bytes of that write
// (none when not given) have reached the file, as a crash in the middle of it would leave.
struct KillPoint {
  long long at = 0;  // 0: never
  long long keep = 0;
  long long writes = 0;
};

KillPoint& kill_point() {
  static KillPoint point = [] {
    KillPoint p;
    if (const char* v = std::getenv("KT9_KILL_AFTER_WRITES")) {
      char* end = nullptr;
      p.at = std::strtoll(v, &end, 10);
      if (p.at < 0) p.at = 0;
      if (end != nullptr && *end == ':') p.keep = std::strtoll(end + 1, nullptr, 10);
      if (p.keep < 0) p.keep = 0;
    }
    return p;
  }();
  return point;
}
#endif
}  // namespace

FileSystem& file_system() {
  return current ? *current : disk_file_system();
}

FileSystem* set_file_system(FileSystem* fs) {
  FileSystem* previous = &file_system();
  current = fs;
  return previous;
}

int16_t file_open(const char* path, int mode) {
  return file_system().open(path, mode);
}
int16_t file_create(const char* path) {
  return file_system().create(path);
}
int16_t file_create_new(const char* path) {
  return file_system().create_new(path);
}
int32_t file_read(int16_t handle, void* buffer, uint32_t count) {
  return file_system().read(handle, buffer, count);
}
int32_t file_write(int16_t handle, const void* buffer, uint32_t count) {
#if KT9_KILL_POINT
  KillPoint& kill = kill_point();
  if (kill.at > 0 && ++kill.writes == kill.at) {
    const uint32_t keep = kill.keep < count ? static_cast<uint32_t>(kill.keep) : count;
    if (keep > 0) file_system().write(handle, buffer, keep);
    raise(SIGKILL);
  }
#endif
  return file_system().write(handle, buffer, count);
}
int32_t file_seek(int16_t handle, int32_t offset, int from) {
  return file_system().seek(handle, offset, from);
}
int file_close(int16_t handle) {
  return file_system().close(handle);
}
int file_delete(const char* path) {
  return file_system().remove(path);
}
int file_rename(const char* from, const char* to) {
  return file_system().rename(from, to);
}
int file_replace(const char* from, const char* to) {
  return file_system().replace(from, to);
}
int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) {
  return file_system().find_first(path, mask, state, entry);
}
int find_next(FindState* state, FindEntry* entry) {
  return file_system().find_next(state, entry);
}
int find_unlisted(const char* path, std::vector<std::string>* names) {
  return file_system().find_unlisted(path, names);
}

}  // namespace dos
