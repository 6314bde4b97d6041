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
#include <mutex>
#include <vector>

#include "platform/dos/names.h"

namespace dos {

namespace {

// Files at or above this size cannot be described by a 32-bit DOS size.
constexpr long long FILE_SIZE_LIMIT = 1LL << 32;

// Names of a host directory in the order the host gives them, "." and ".." left out; false
// when it cannot be read. With kept given, the directory stays open there for the caller.
bool read_dir(const std::string& dir, std::vector<std::string>* names, DIR** kept = nullptr) {
  names->clear();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  if (kept != nullptr) {
    *kept = d;
  } else {
    closedir(d);
  }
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

// The on-disk name in dir that a DOS name stands for, or "" when there is none: the entry of
// exactly that name, else the lowest in byte order that equals it without regard to case.
std::string match_entry(const std::string& dir, const std::string& name) {
  if (name == "." || name == ".." || entry_exists(join(dir, name))) return name;
  std::vector<std::string> names;
  if (!read_dir(dir, &names)) return "";
  const std::string* best = nullptr;
  for (const std::string& n : names) {
    if (fold_equal(n, name) && (best == nullptr || n < *best)) best = &n;
  }
  return best == nullptr ? "" : *best;
}

// The host path of the components [0, count) of dp, each taken under exactly its own name.
std::string exact_path(const DosPath& dp, size_t count) {
  std::string path = dp.absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(dp.parts[i]);
  }
  return path;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem() {
    for (Slot& slot : slots_) slot = Slot{};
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
    // A path written exactly as it is on disk opens at the first try; only when that fails
    // are its names looked for without regard to case.
    DosPath dp;
    if (!split_dos_path(path, &dp)) return CLOSED;
    if (!dp.parts.empty()) {
      bool opened = false;
      const int16_t handle = take_fd(exact_path(dp, dp.parts.size()), flags, &opened);
      if (opened) return handle;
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
    // Never through a symbolic link: creating empties the file, and a link would hand that
    // to a file outside the program's own.
    return take_fd(host, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
  }

  int16_t create_new(const char* path) override {
    std::string host;
    bool exists = false;
    if (!names_an_entry(path) || !resolve_host_path(path, true, &host, &exists) || exists) {
      return CLOSED;
    }
    return take_fd(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  }

  int32_t read(int16_t handle, void* buffer, uint32_t count) override {
    Slot* slot = slot_of(handle);
    if (slot == nullptr || (buffer == nullptr && count > 0)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(slot->fd, static_cast<char*>(buffer) + done, count - done,
                          static_cast<off_t>(slot->position + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (done == 0) return -1;
        break;
      }
      if (n == 0) break;
      done += static_cast<uint32_t>(n);
    }
    slot->position += done;
    return static_cast<int32_t>(done);
  }

  int32_t write(int16_t handle, const void* buffer, uint32_t count) override {
    Slot* slot = slot_of(handle);
    if (slot == nullptr || (buffer == nullptr && count > 0)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    // A DOS file cannot grow past the 32-bit size a directory entry holds.
    if (slot->position + count >= FILE_SIZE_LIMIT) {
      long long room = FILE_SIZE_LIMIT - 1 - slot->position;
      count = room > 0 ? static_cast<uint32_t>(std::min<long long>(room, count)) : 0;
    }
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = ::pwrite(slot->fd, static_cast<const char*>(buffer) + done, count - done,
                           static_cast<off_t>(slot->position + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (done == 0 && errno != ENOSPC) return -1;
        break;
      }
      if (n == 0) break;
      done += static_cast<uint32_t>(n);
    }
    slot->position += done;
    return static_cast<int32_t>(done);
  }

  // The position lives in the handle table, so only a seek from the end asks the host.
  int32_t seek(int16_t handle, int32_t offset, int from) override {
    Slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    long long base;
    switch (from) {
      case SEEK_FROM_START:
        base = 0;
        break;
      case SEEK_FROM_CURRENT:
        base = slot->position;
        break;
      case SEEK_FROM_END: {
        struct stat st;
        if (fstat(slot->fd, &st) != 0) return -1;
        base = static_cast<long long>(st.st_size);
        break;
      }
      default:
        return -1;
    }
    long long target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    slot->position = target;
    return static_cast<int32_t>(target);
  }

  int close(int16_t handle) override {
    const std::lock_guard<std::mutex> hold(slots_lock_);
    Slot* slot = slot_of(handle);
    if (slot == nullptr) return -1;
    const int fd = slot->fd;
    *slot = Slot{};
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
  int find_unlisted(const char* path, std::vector<std::string>* names) override;

 private:
  // One open handle: the host descriptor, read and written with pread and pwrite at the
  // handle's own position, so that a seek costs no call to the host.
  static constexpr int FREE_FD = -1;
  static constexpr int OPENING_FD = -2;  // given out to an open still under way
  struct Slot {
    int fd = FREE_FD;
    long long position = 0;
  };
  Slot slots_[MAX_HANDLES];
  // Taken while a slot is given out or given back, so that threads may open, read and close
  // documents of their own at once; a handle's reads, writes and seeks touch only its slot.
  std::mutex slots_lock_;
  // The folder of the latest directory search, kept open so that its entries are looked at
  // by name alone rather than by walking their whole path each time.
  DIR* listing_ = nullptr;
  std::string listing_dir_;

  void close_listing() {
    if (listing_ != nullptr) closedir(listing_);
    listing_ = nullptr;
    listing_dir_.clear();
  }

  Slot* slot_of(int16_t handle) {
    if (handle < FIRST_HANDLE || handle >= FIRST_HANDLE + MAX_HANDLES) return nullptr;
    Slot* slot = &slots_[handle - FIRST_HANDLE];
    return slot->fd < 0 ? nullptr : slot;
  }

  // Opens host into the lowest free slot. *opened (when given) tells whether the host opened
  // the file at all, whatever the checks after it decided. The slot is held while the host
  // opens the file, outside the lock, so that threads opening documents do not wait for each
  // other's opens.
  int16_t take_fd(const std::string& host, int flags, bool* opened = nullptr) {
    if (opened != nullptr) *opened = false;
    int slot = 0;
    {
      const std::lock_guard<std::mutex> hold(slots_lock_);
      while (slot < MAX_HANDLES && slots_[slot].fd != FREE_FD) ++slot;
      if (slot == MAX_HANDLES) {
        if (opened != nullptr) *opened = true;  // no other path would fare better
        return CLOSED;
      }
      slots_[slot].fd = OPENING_FD;
    }
    const int fd = open_regular(host, flags, opened);
    const std::lock_guard<std::mutex> hold(slots_lock_);
    slots_[slot].fd = fd < 0 ? FREE_FD : fd;
    slots_[slot].position = 0;
    return fd < 0 ? CLOSED : static_cast<int16_t>(FIRST_HANDLE + slot);
  }

  // The host descriptor of a regular file under its 4 GiB limit, or -1.
  static int open_regular(const std::string& host, int flags, bool* opened) {
    // Non-blocking so that a pipe or device named by mistake cannot hang the open.
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    if (opened != nullptr) *opened = true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<long long>(st.st_size) >= FILE_SIZE_LIMIT) {
      ::close(fd);
      return -1;
    }
    // Of the flags F_SETFL changes only O_NONBLOCK was given.
    fcntl(fd, F_SETFL, 0);
    return fd;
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

// Fills entry from the host entry at path (relative to the folder dir_fd, or AT_FDCWD) named
// name; false when the entry is not to be listed under mask.
bool fill_entry(int dir_fd, const std::string& path, const std::string& name, uint8_t mask,
                FindEntry* entry) {
  struct stat st;
  if (fstatat(dir_fd, path.c_str(), &st, 0) != 0) return false;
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
  if (!dir && faccessat(dir_fd, path.c_str(), W_OK, 0) != 0) entry->attribute |= ATTR_READ_ONLY;
  dos_date_time(static_cast<long long>(st.st_mtime), &entry->date, &entry->time);
  entry->size = dir ? 0 : static_cast<uint32_t>(st.st_size);
  return true;
}

// The host folder of the directory part of a search path, through the same rules as a file
// path; a folder named exactly as it is on disk needs one look. False when there is none.
bool search_dir(const DosPath& dp, std::string* dir) {
  *dir = exact_path(dp, dp.parts.size());
  if (is_dir(*dir)) return true;
  std::string walked = dp.absolute ? "/" : "";
  for (const std::string& part : dp.parts) {
    std::string found = match_entry(walked, part);
    if (found.empty()) return false;
    walked = join(walked, found);
  }
  if (!is_dir(walked)) return false;
  *dir = walked;
  return true;
}

int DiskFileSystem::find_unlisted(const char* path, std::vector<std::string>* names) {
  names->clear();
  DosPath dp;
  std::string pattern, dir;
  if (!split_search_path(path, &dp, &pattern) || !search_dir(dp, &dir)) return -1;
  std::vector<std::string> all;
  if (!read_dir(dir, &all)) return -1;
  for (const std::string& n : all) {
    if (n[0] == '.' || is_dos_name(n.c_str())) continue;
    struct stat st;
    if (stat(join(dir, n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(n);
  }
  std::sort(names->begin(), names->end());
  return 0;
}

int DiskFileSystem::find_first(const char* path, uint8_t mask, FindState* state, FindEntry* entry) {
  if (state == nullptr || entry == nullptr) return -1;
  *state = FindState{};
  DosPath dp;
  std::string pattern;
  if (!split_search_path(path, &dp, &pattern)) return -1;
  std::string dir;
  if (!search_dir(dp, &dir)) return -1;
  if (!has_wildcard(pattern)) {
    std::string found = match_entry(dir, pattern);
    if (found.empty()) return -1;
    std::string whole = join(dir, found);
    if ((mask & ATTR_DIRECTORY) && is_dir(whole)) {
      if (found != "." && found != ".." && !is_dos_name(found.c_str())) return -1;
      if (!fill_entry(AT_FDCWD, whole, found, mask, entry)) return -1;
      state->whole_path = true;
      return 0;
    }
    if (found == "." || found == "..") return -1;
  }
  // One pass over the folder keeps the names the search may list; only they are sorted, and
  // only they are looked at further (find_next).
  std::vector<std::string> names;
  close_listing();
  if (!read_dir(dir, &names, &listing_)) return -1;
  listing_dir_ = dir;
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) {
                               return !is_dos_name(n.c_str()) ||
                                      !dos_match(pattern.c_str(), n.c_str());
                             }),
              names.end());
  std::sort(names.begin(), names.end());
  state->dir = dir;
  begin_listing(names, pattern, mask, state);
  return find_next(state, entry);
}

int DiskFileSystem::find_next(FindState* state, FindEntry* entry) {
  if (state == nullptr || entry == nullptr) return -1;
  std::string name;
  // The folder of the latest search is still open: its entries are looked at through it.
  const bool open_folder = listing_ != nullptr && state->dir == listing_dir_;
  while (next_listed_name(state, &name)) {
    if (open_folder ? fill_entry(dirfd(listing_), name, name, state->mask, entry)
                    : fill_entry(AT_FDCWD, join(state->dir, name), name, state->mask, entry))
      return 0;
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
  // Most paths name every component exactly as it is on disk: one look at the whole path, or
  // at its folder when the last name is new or written in another case, settles them.
  const size_t last = dp.parts.size() - 1;
  std::string whole = exact_path(dp, dp.parts.size());
  if (entry_exists(whole)) {
    *host = whole;
    *exists = true;
    return true;
  }
  size_t i = 0;
  if (last > 0) {
    std::string folder = exact_path(dp, last);
    if (entry_exists(folder)) {
      cur = folder;
      i = last;
    }
  }
  for (; i < dp.parts.size(); ++i) {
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
