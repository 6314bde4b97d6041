#include "platform/dos/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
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
  std::string name;  ///< the locked name for lock_name, empty for a directory lock
};

Held g_locks[LOCKS_MAX];

// A free slot of the table, or LOCKS_MAX.
int free_slot() {
  int slot = 0;
  while (slot < LOCKS_MAX && g_locks[slot].refs > 0) ++slot;
  return slot;
}

// The key of a locked name: the directory's device and inode, and the name in upper case, so
// that every spelling of the same file gives the same key. Keys that would not fit an abstract
// socket address are shortened to a hash of themselves.
std::string name_key(dev_t dev, ino_t ino, const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  char head[64];
  snprintf(head, sizeof head, "kt9-lock:%llx:%llx:", static_cast<unsigned long long>(dev),
           static_cast<unsigned long long>(ino));
  std::string key = head + upper;
  constexpr size_t KEY_MAX = sizeof(sockaddr_un::sun_path) - 1;
  if (key.size() > KEY_MAX) {
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : upper) hash = (hash ^ c) * 1099511628211ULL;
    char tail[24];
    snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(hash));
    key = head + std::string(tail);
  }
  return key;
}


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
    if (g_locks[i].refs > 0 && g_locks[i].name.empty() && g_locks[i].dev == st.st_dev &&
        g_locks[i].ino == st.st_ino) {
      ::close(fd);
      ++g_locks[i].refs;
      return static_cast<int16_t>(i);
    }
  const int slot = free_slot();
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
  g_locks[slot] = Held{fd, 1, st.st_dev, st.st_ino, std::string()};
  return static_cast<int16_t>(slot);
}

int16_t lock_name(const char* path) {
  if (&file_system() != &disk_file_system()) return LOCK_NONE;
  std::string host;
  bool exists = false;
  if (path == nullptr || !resolve_host_path(path, true, &host, &exists)) return LOCK_NONE;
  const size_t slash = host.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  struct stat st;
  if (name.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return LOCK_NONE;
  const std::string key = name_key(st.st_dev, st.st_ino, name);
  for (int i = 0; i < LOCKS_MAX; ++i)
    if (g_locks[i].refs > 0 && g_locks[i].name == key) {
      ++g_locks[i].refs;
      return static_cast<int16_t>(i);
    }
  const int slot = free_slot();
  if (slot == LOCKS_MAX) return LOCK_NONE;
  // An abstract socket name: only one process can bind it, and it goes with the process.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return LOCK_NONE;
  sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path + 1, key.data(), key.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    const bool busy = errno == EADDRINUSE;
    ::close(fd);
    return busy ? LOCK_BUSY : LOCK_NONE;
  }
  g_locks[slot] = Held{fd, 1, st.st_dev, st.st_ino, key};
  return static_cast<int16_t>(slot);
}

void lock_release(int16_t lock) {
  if (lock < 0 || lock >= LOCKS_MAX || g_locks[lock].refs == 0) return;
  if (--g_locks[lock].refs > 0) return;
  ::close(g_locks[lock].fd);  // closing the last descriptor gives the lock up
  g_locks[lock] = Held{};
}

}  // namespace dos
