#include "platform/dos/disk_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/dos/names.h"

namespace dos {

namespace {

// Files at or above this size cannot be described by a 32-bit DOS size.
constexpr long long FILE_SIZE_LIMIT = 1LL << 32;

// Sorted names of a host directory, "." and ".." left out; false when it cannot be read.
bool list_dir(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The on-disk name in dir that a DOS name stands for, or "" when there is none.
std::string match_entry(const std::string& dir, const std::string& name) {
  if (name == "." || name == ".." || entry_exists(join(dir, name))) return name;
  std::vector<std::string> names;
  if (!list_dir(dir, &names)) return "";
  for (const std::string& n : names) {
    if (fold_equal(n, name)) return n;
  }
  return "";
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem() {
    for (int& fd : fds_) fd = -1;
  }

  int16_t open(const char* path, int mode) override {
    int flags;
    switch (mode) {
      case OPEN_READ:
        flags = O_RDONLY;
        break;
      case OPEN_WRITE:
        flags = O_WRONLY;
        break;
      case OPEN_READ_WRITE:
        flags = O_RDWR;
        break;
      default:
        return CLOSED;
    }
    std::string host;
    bool exists = false;
    if (!resolve_host_path(path, false, &host, &exists)) return CLOSED;
    return take_fd(host, flags);
  }

  int16_t create(const char* path) override {
    std::string host;
    bool exists = false;
    if (!names_an_entry(path) || !resolve_host_path(path, true, &host, &exists)) return CLOSED;
    return take_fd(host, O_RDWR | O_CREAT | O_TRUNC);
  }

  int16_t create_new(const char* path) override {
    std::string host;
    bool exists = false;
    if (!names_an_entry(path) || !resolve_host_path(path, true, &host, &exists) || exists) {
      return CLOSED;
    }
    return take_fd(host, O_RDWR | O_CREAT | O_EXCL);
  }

  int32_t read(int16_t handle, void* buffer, uint32_t count) override {
    int fd = fd_of(handle);
    if (fd < 0 || (buffer == nullptr && count > 0)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? static_cast<int32_t>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
  }

  int32_t write(int16_t handle, const void* buffer, uint32_t count) override {
    int fd = fd_of(handle);
    if (fd < 0 || (buffer == nullptr && count > 0)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    // A DOS file cannot grow past the 32-bit size a directory entry holds.
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    if (static_cast<long long>(pos) + count >= FILE_SIZE_LIMIT) {
      long long room = FILE_SIZE_LIMIT - 1 - static_cast<long long>(pos);
      count = room > 0 ? static_cast<uint32_t>(std::min<long long>(room, count)) : 0;
    }
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 || errno == ENOSPC ? static_cast<int32_t>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
  }

  int32_t seek(int16_t handle, int32_t offset, int from) override {
    int fd = fd_of(handle);
    if (fd < 0) return -1;
    int whence;
    switch (from) {
      case SEEK_FROM_START:
        whence = SEEK_SET;
        break;
      case SEEK_FROM_CURRENT:
        whence = SEEK_CUR;
        break;
      case SEEK_FROM_END:
        whence = SEEK_END;
        break;
      default:
        return -1;
    }
    off_t cur = lseek(fd, 0, SEEK_CUR);
    off_t end = lseek(fd, 0, SEEK_END);
    if (cur < 0 || end < 0) return -1;
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cur : end;
    long long target = base + offset;
    if (target < 0 || target > INT32_MAX) {
      lseek(fd, cur, SEEK_SET);
      return -1;
    }
    if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return -1;
    return static_cast<int32_t>(target);
  }

  int close(int16_t handle) override {
    int fd = fd_of(handle);
    if (fd < 0) return -1;
    fds_[handle - FIRST_HANDLE] = -1;
    return ::close(fd) == 0 ? 0 : -1;
  }

  int remove(const char* path) override {
    std::string host;
    bool exists = false;
    if (!resolve_host_path(path, false, &host, &exists)) return -1;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return unlink(host.c_str()) == 0 ? 0 : -1;
  }

  int rename(const char* from, const char* to) override {
    std::string src, dst;
    bool exists = false;
    if (!resolve_host_path(from, false, &src, &exists)) return -1;
    if (!resolve_host_path(to, true, &dst, &exists)) return -1;
    if (!names_an_entry(to)) return -1;
    struct stat s1;
    if (lstat(src.c_str(), &s1) != 0) return -1;
    if (exists) {
      struct stat s2;
      if (lstat(dst.c_str(), &s2) != 0) return -1;
      if (s1.st_dev != s2.st_dev || s1.st_ino != s2.st_ino) return -1;
      // The same file under another case: take the new name as it is written.
      std::string target = host_with_given_name(dst, to);
      if (target == src) return 0;
      return ::rename(src.c_str(), target.c_str()) == 0 ? 0 : -1;
    }
    // Refuse to replace an entry that appeared since the check.
    if (renameat2_noreplace(src, dst)) return 0;
    return -1;
  }

  int replace(const char* from, const char* to) override {
    std::string src, dst;
    bool exists = false;
    if (!resolve_host_path(from, false, &src, &exists)) return -1;
    if (!resolve_host_path(to, true, &dst, &exists)) return -1;
    if (!names_an_entry(to)) return -1;
    if (is_dir(dst)) return -1;
    return ::rename(src.c_str(), dst.c_str()) == 0 ? 0 : -1;
  }

  int find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) override;
  int find_next(FindState* state, FindEntry* entry) override;

 private:
  int fds_[MAX_HANDLES];

  int fd_of(int16_t handle) const {
    if (handle < FIRST_HANDLE || handle >= FIRST_HANDLE + MAX_HANDLES) return -1;
    return fds_[handle - FIRST_HANDLE];
  }

  int16_t take_fd(const std::string& host, int flags) {
    int slot = 0;
    while (slot < MAX_HANDLES && fds_[slot] >= 0) ++slot;
    if (slot == MAX_HANDLES) return CLOSED;
    // Non-blocking so that a pipe or device named by mistake cannot hang the open.
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return CLOSED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<long long>(st.st_size) >= FILE_SIZE_LIMIT) {
      ::close(fd);
      return CLOSED;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    fds_[slot] = fd;
    return static_cast<int16_t>(FIRST_HANDLE + slot);
  }

  static std::string host_with_given_name(const std::string& host, const char* dos_path) {
    DosPath dp;
    split_dos_path(dos_path, &dp);
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "" : host.substr(0, slash + 1);
    return dir + dp.parts.back();
  }

  static bool renameat2_noreplace(const std::string& src, const std::string& dst) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (entry_exists(dst)) return false;
    return ::rename(src.c_str(), dst.c_str()) == 0;
  }
};

// Fills entry from the host entry at path named name; false when the entry is not to be
// listed under mask.
bool fill_entry(const std::string& path, const std::string& name, uint8_t mask, FindEntry* entry) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  bool dir = S_ISDIR(st.st_mode);
  if (dir) {
    if ((mask & ATTR_DIRECTORY) == 0) return false;
  } else if (!S_ISREG(st.st_mode) || static_cast<long long>(st.st_size) >= FILE_SIZE_LIMIT) {
    return false;
  }
  if (name.size() >= sizeof entry->name) return false;
  memset(entry, 0, sizeof *entry);
  memcpy(entry->name, name.data(), name.size());
  entry->attribute = dir ? ATTR_DIRECTORY : 0;
  if (!dir && access(path.c_str(), W_OK) != 0) entry->attribute |= ATTR_READ_ONLY;
  dos_date_time(static_cast<long long>(st.st_mtime), &entry->date, &entry->time);
  entry->size = dir ? 0 : static_cast<uint32_t>(st.st_size);
  return true;
}

int DiskFileSystem::find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) {
  if (state == nullptr || entry == nullptr) return -1;
  *state = FindState{};
  DosPath dp;
  std::string pattern;
  if (!split_search_path(path, &dp, &pattern)) return -1;
  // Resolve the directory part through the same rules as a file path.
  std::string dir = dp.absolute ? "/" : "";
  for (const std::string& part : dp.parts) {
    std::string found = match_entry(dir, part);
    if (found.empty()) return -1;
    dir = join(dir, found);
  }
  if (!is_dir(dir)) return -1;
  if (!has_wildcard(pattern)) {
    std::string found = match_entry(dir, pattern);
    if (found.empty()) return -1;
    std::string whole = join(dir, found);
    if ((mask & ATTR_DIRECTORY) && is_dir(whole)) {
      if (found != "." && found != ".." && !is_dos_name(found.c_str())) return -1;
      if (!fill_entry(whole, found, mask, entry)) return -1;
      state->whole_path = true;
      return 0;
    }
    if (found == "." || found == "..") return -1;
  }
  std::vector<std::string> names;
  if (!list_dir(dir, &names)) return -1;
  state->dir = dir;
  begin_listing(names, pattern, mask, state);
  return find_next(state, entry);
}

int DiskFileSystem::find_next(FindState* state, FindEntry* entry) {
  if (state == nullptr || entry == nullptr) return -1;
  std::string name;
  while (next_listed_name(state, &name)) {
    if (fill_entry(join(state->dir, name), name, state->mask, entry)) return 0;
  }
  return -1;
}

}  // namespace

bool resolve_host_path(const char* path, bool may_be_missing, std::string* host, bool* exists) {
  *exists = false;
  host->clear();
  DosPath dp;
  if (!split_dos_path(path, &dp)) return false;
  std::string cur = dp.absolute ? "/" : "";
  if (dp.parts.empty()) {
    if (!dp.absolute) return false;
    *host = cur;
    *exists = true;
    return true;
  }
  for (size_t i = 0; i < dp.parts.size(); ++i) {
    const std::string& part = dp.parts[i];
    std::string found = match_entry(cur, part);
    if (found.empty()) {
      if (i + 1 != dp.parts.size() || !may_be_missing) return false;
      *host = join(cur, part);
      return true;
    }
    cur = join(cur, found);
  }
  *host = cur;
  *exists = true;
  return true;
}

void dos_date_time(long long seconds, uint16_t* date, uint16_t* time) {
  struct tm tmv;
  time_t t = static_cast<time_t>(seconds);
  if (localtime_r(&t, &tmv) == nullptr || tmv.tm_year + 1900 < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (tmv.tm_year + 1900 > 2107) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = static_cast<uint16_t>(((tmv.tm_year + 1900 - 1980) << 9) | ((tmv.tm_mon + 1) << 5) |
                                tmv.tm_mday);
  int sec = tmv.tm_sec > 59 ? 59 : tmv.tm_sec;
  *time = static_cast<uint16_t>((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (sec / 2));
}

FileSystem& disk_file_system() {
  static DiskFileSystem disk;
  return disk;
}

}  // namespace dos
