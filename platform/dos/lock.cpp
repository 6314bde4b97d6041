#include "platform/dos/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/disk_fs.h"
#include "platform/dos/file.h"

namespace dos {

namespace {

struct Held {
  int fd = -1;
  int refs = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

Held g_locks[LOCKS_MAX];

}  // namespace

int16_t lock_acquire(const char* path) {
  // Locks are the disk's: with another file service in place (a test's) there is nothing to
  // lock, and tests running side by side must not hold one another's directories.
  if (&file_system() != &disk_file_system()) return LOCK_NONE;
  std::string host;
  bool exists = false;
  if (path == nullptr || !resolve_host_path(path, false, &host, &exists)) return LOCK_NONE;
  const int fd = ::open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LOCK_NONE;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return LOCK_NONE;
  }
  for (int i = 0; i < LOCKS_MAX; ++i)
    if (g_locks[i].refs > 0 && g_locks[i].dev == st.st_dev && g_locks[i].ino == st.st_ino) {
      ::close(fd);
      ++g_locks[i].refs;
      return static_cast<int16_t>(i);
    }
  int slot = 0;
  while (slot < LOCKS_MAX && g_locks[slot].refs > 0) ++slot;
  if (slot == LOCKS_MAX) {
    ::close(fd);
    return LOCK_NONE;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? LOCK_BUSY : LOCK_NONE;
  }
  g_locks[slot] = Held{fd, 1, st.st_dev, st.st_ino};
  return static_cast<int16_t>(slot);
}

void lock_release(int16_t lock) {
  if (lock < 0 || lock >= LOCKS_MAX || g_locks[lock].refs == 0) return;
  if (--g_locks[lock].refs > 0) return;
  ::close(g_locks[lock].fd);  // closing the last descriptor gives the lock up
  g_locks[lock] = Held{};
}

}  // namespace dos
