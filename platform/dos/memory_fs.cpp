/*
 * Keeps a whole directory tree in memory and serves it through DOS-style file calls. Each file or
 * directory is a node in one ordered map, keyed by its path from the root with '/' between the
 * parts; the root is the empty key and has no node. Paths are first resolved, without regard to
 * case, to the stored key, and a handle remembers that key, a position and a mode rather than a
 * node, so the node is looked up again on each read, write or seek. Calls on handles, removal,
 * renaming and find_first/find_next hold one recursive lock, because some of them call each other.
 * Planned faults make chosen reads, creates, writes or renames fail.
 */
#include "platform/dos/memory_fs.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/dos/names.h"

namespace dos {

namespace {

// Most handles open at once, as on the disk.
constexpr int MEMORY_MAX_HANDLES = 64;
// Fixed stamps for directories, for files made by create and for the root, so that listings do not
// depend on the clock.
constexpr uint16_t DIR_DATE = 0x5A21;
constexpr uint16_t DIR_TIME = 0x6000;

// The root is the empty key, so a name directly in it gets no leading slash: "" and "A" give "A",
// "A" and "B" give "A/B".
std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// "A/B" gives "A" and "A" gives the root. The root gives itself, so ".." cannot climb above it.
std::string parent_of(const std::string& key) {
  size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

// True for entries strictly inside dir, at any depth. The slash test keeps "AB" from counting as
// inside "A".
bool below(const std::string& key, const std::string& dir) {
  return key.size() > dir.size() && key.compare(0, dir.size(), dir) == 0 && key[dir.size()] == '/';
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() = default;

// The root has no node in the map, so the empty key is answered before the lookup.
bool MemoryFileSystem::is_dir_key(const std::string& key) const {
  if (key.empty()) return true;
  auto it = nodes_.find(key);
  return it != nodes_.end() && it->second.is_dir;
}

// Finds the stored key of name in dir. The exact spelling wins; otherwise the first entry in map
// order that matches without regard to case is taken. key is written just before a successful
// return, so it may be the same string as dir.
bool MemoryFileSystem::child(const std::string& dir, const std::string& name,
                             std::string* key) const {
  std::string exact = join(dir, name);
  if (nodes_.count(exact)) {
    *key = exact;
    return true;
  }
  // Children of dir sit together in the map, in byte order of their names.
  std::string prefix = dir.empty() ? "" : dir + "/";
  // Deeper entries share the prefix and are mixed in with the direct children, so they are
  // skipped; the first key without the prefix ends the range. For the root the prefix is empty and
  // the whole map is walked.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    const std::string& k = it->first;
    if (k.compare(0, prefix.size(), prefix) != 0) break;
    std::string rest = k.substr(prefix.size());
    if (rest.find('/') != std::string::npos) continue;
    if (fold_equal(rest, name)) {
      *key = k;
      return true;
    }
  }
  return false;
}

// Turns a DOS path into a key. With may_be_missing a true result can also mean a free name, told
// apart by exists being false. With "Cat" stored, "cat/new" then gives "Cat/new": known parts take
// their stored spelling, the missing one stays as written.
bool MemoryFileSystem::resolve(const char* path, bool may_be_missing, std::string* key,
                               bool* exists) const {
  *exists = false;
  key->clear();
  DosPath dp;
  if (!split_dos_path(path, &dp)) return false;
  std::string cur;
  for (size_t i = 0; i < dp.parts.size(); ++i) {
    const std::string& part = dp.parts[i];
    // Tested before "." and ".." as well, so a path that goes on after a file fails even as
    // "FILE/..".
    if (!is_dir_key(cur)) return false;
    if (part == ".") continue;
    if (part == "..") {
      cur = parent_of(cur);
      continue;
    }
    std::string found;
    if (!child(cur, part, &found)) {
      // A missing part is accepted in last place alone; a missing directory on the way is a
      // failure.
      if (i + 1 != dp.parts.size() || !may_be_missing) return false;
      *key = join(cur, part);
      return true;
    }
    cur = found;
  }
  *key = cur;
  *exists = true;
  return true;
}

void MemoryFileSystem::add_dir(const std::string& path) {
  DosPath dp;
  if (!split_dos_path(path.c_str(), &dp)) return;
  std::string cur;
  for (const std::string& part : dp.parts) {
    std::string found;
    // An existing entry is reused under its stored spelling, so adding "CAT/Sub" after "Cat" does
    // not make a second directory.
    if (child(cur, part, &found)) {
      cur = found;
      continue;
    }
    cur = join(cur, part);
    Node n;
    n.is_dir = true;
    n.date = DIR_DATE;
    n.time = DIR_TIME;
    nodes_[cur] = n;
  }
}

void MemoryFileSystem::add_file(const std::string& path, const std::string& bytes, uint16_t date,
                                uint16_t time, bool read_only) {
  DosPath dp;
  if (!split_dos_path(path.c_str(), &dp) || dp.parts.empty()) return;
  std::string dir;
  for (size_t i = 0; i + 1 < dp.parts.size(); ++i) dir = join(dir, dp.parts[i]);
  add_dir(dir);
  std::string dir_key;
  bool exists = false;
  // Looks the parent up again to get its stored spelling: with "Cat" present, "CAT/x" is stored as
  // "Cat/x". A file in the root skips this and keeps the empty parent key.
  if (!dir.empty() && !resolve(dir.c_str(), false, &dir_key, &exists)) return;
  std::string key = join(dir_key, dp.parts.back());
  Node n;
  n.bytes = bytes;
  n.date = date;
  n.time = time;
  n.read_only = read_only;
  // A node already under exactly this key is replaced, with its bytes, stamps and read-only flag.
  nodes_[key] = n;
}

bool MemoryFileSystem::get_file(const std::string& path, std::string* bytes) const {
  std::string key;
  bool exists = false;
  // Once directories are ruled out, a resolved key must have a node, so at() below cannot throw.
  if (!resolve(path.c_str(), false, &key, &exists) || is_dir_key(key)) return false;
  *bytes = nodes_.at(key).bytes;
  return true;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  std::string key;
  bool found = false;
  return resolve(path.c_str(), false, &key, &found) && found;
}

std::vector<std::string> MemoryFileSystem::files() const {
  std::vector<std::string> out;
  for (const auto& [key, node] : nodes_) {
    if (!node.is_dir) out.push_back(key);
  }
  return out;
}

int MemoryFileSystem::open_handles() const {
  return static_cast<int>(open_.size());
}

// n counts from the writes already made: after 3 calls, n = 2 stores 5, so two more writes work
// and the third fails. It stays in force until it is set again or cleared; a negative n switches
// it off. keep is the number of bytes a failing write still stores, or negative for an outright
// error.
void MemoryFileSystem::fail_writes_from(int n, int32_t keep) {
  fail_writes_from_ = n < 0 ? -1 : write_calls_ + n;
  fail_keep_ = keep;
}

// Works on the text alone and looks nothing up, so a fault can be set for a file that does not
// exist yet. "." parts are dropped and case is folded.
std::string MemoryFileSystem::fault_key(const std::string& path) {
  DosPath dp;
  std::string out;
  if (!split_dos_path(path.c_str(), &dp)) return out;
  for (const std::string& part : dp.parts) {
    if (part == ".") continue;
    out = join(out, part);
  }
  for (char& c : out) c = fold_upper(c);
  return out;
}

// Folds the stored key the same way as the listed paths, so the spelling used when setting the
// fault does not matter.
bool MemoryFileSystem::faulted(const std::vector<std::string>& list, const std::string& key) const {
  std::string k = fault_key(key);
  for (const std::string& f : list) {
    if (f == k) return true;
  }
  return false;
}

void MemoryFileSystem::fail_reads_of(const std::string& path) {
  fail_reads_.push_back(fault_key(path));
}
void MemoryFileSystem::fail_creates_of(const std::string& path) {
  fail_creates_.push_back(fault_key(path));
}
void MemoryFileSystem::fail_renames(bool on) {
  fail_renames_ = on;
}
int MemoryFileSystem::write_calls() const {
  return write_calls_;
}

// The count of writes keeps running, since fail_writes_from measures from it.
void MemoryFileSystem::clear_faults() {
  fail_writes_from_ = -1;
  fail_keep_ = 0;
  fail_reads_.clear();
  fail_creates_.clear();
  fail_renames_ = false;
}

// Gives out the lowest free number, starting at position 0, or CLOSED when all are taken. Each
// open gets its own position, also on the same file.
int16_t MemoryFileSystem::take_handle(const std::string& key, int mode) {
  for (int16_t h = FIRST_HANDLE; h < FIRST_HANDLE + MEMORY_MAX_HANDLES; ++h) {
    if (open_.count(h) == 0) {
      open_[h] = Open{key, 0, mode};
      return h;
    }
  }
  return CLOSED;
}

int16_t MemoryFileSystem::open(const char* path, int mode) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (mode != OPEN_READ && mode != OPEN_WRITE && mode != OPEN_READ_WRITE) return CLOSED;
  std::string key;
  bool exists = false;
  if (!resolve(path, false, &key, &exists) || is_dir_key(key)) return CLOSED;
  if (mode != OPEN_READ && nodes_.at(key).read_only) return CLOSED;
  return take_handle(key, mode);
}

int16_t MemoryFileSystem::create(const char* path) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string key;
  bool exists = false;
  if (!names_an_entry(path) || !resolve(path, true, &key, &exists)) return CLOSED;
  // The fault is tested before anything changes, so a create made to fail leaves an existing
  // file's bytes alone.
  if (!is_dir_key(parent_of(key)) || faulted(fail_creates_, key)) return CLOSED;
  if (exists) {
    Node& n = nodes_.at(key);
    if (n.is_dir || n.read_only) return CLOSED;
    // An existing file keeps its node, and with it its stamps and stored spelling; just the
    // contents go.
    n.bytes.clear();
  } else {
    Node n;
    n.date = DIR_DATE;
    n.time = DIR_TIME;
    nodes_[key] = n;
  }
  return take_handle(key, OPEN_READ_WRITE);
}

int16_t MemoryFileSystem::create_new(const char* path) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string key;
  bool exists = false;
  if (!names_an_entry(path) || !resolve(path, true, &key, &exists) || exists) return CLOSED;
  // The lock is still held from the test above, so no other locked call can make the file in
  // between. create takes it a second time, which needs the recursive mutex.
  return create(path);
}

int32_t MemoryFileSystem::read(int16_t handle, void* buffer, uint32_t count) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = open_.find(handle);
  if (it == open_.end() || it->second.mode == OPEN_WRITE) return -1;
  if (buffer == nullptr && count > 0) return -1;
  auto node = nodes_.find(it->second.key);
  if (node == nodes_.end() || faulted(fail_reads_, it->second.key)) return -1;
  const std::string& bytes = node->second.bytes;
  uint32_t pos = it->second.pos;
  // A position at or past the end reads 0 bytes, not an error. This must come before the
  // subtraction below, which would wrap around.
  if (pos >= bytes.size()) return 0;
  uint32_t n = static_cast<uint32_t>(bytes.size()) - pos;
  if (n > count) n = count;
  if (n > INT32_MAX) n = INT32_MAX;
  memcpy(buffer, bytes.data() + pos, n);
  it->second.pos = pos + n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFileSystem::write(int16_t handle, const void* buffer, uint32_t count) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = open_.find(handle);
  if (it == open_.end() || it->second.mode == OPEN_READ) return -1;
  if (buffer == nullptr && count > 0) return -1;
  auto node = nodes_.find(it->second.key);
  if (node == nodes_.end()) return -1;
  // Calls refused above are not counted; a write that fails by plan is.
  int call = write_calls_++;
  if (count > INT32_MAX) count = INT32_MAX;
  if (fail_writes_from_ >= 0 && call >= fail_writes_from_) {
    if (fail_keep_ < 0) return -1;
    // A planned short write: with keep 10, a write of 100 stores 10 bytes and returns 10.
    if (static_cast<uint32_t>(fail_keep_) < count) count = static_cast<uint32_t>(fail_keep_);
  }
  std::string& bytes = node->second.bytes;
  uint32_t pos = it->second.pos;
  // Added in 64 bits so the sum cannot wrap. The limit keeps positions within what seek can
  // return.
  if (static_cast<uint64_t>(pos) + count > INT32_MAX) return -1;
  // Writing past the end fills the gap with zeros: 4 bytes in the file, position 10 and 2 bytes
  // written give a size of 12. A count of 0 there also grows the file up to the position.
  if (bytes.size() < pos + count) bytes.resize(pos + count, '\0');
  if (count > 0) memcpy(&bytes[pos], buffer, count);
  it->second.pos = pos + count;
  return static_cast<int32_t>(count);
}

int32_t MemoryFileSystem::seek(int16_t handle, int32_t offset, int from) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = open_.find(handle);
  if (it == open_.end()) return -1;
  auto node = nodes_.find(it->second.key);
  if (node == nodes_.end()) return -1;
  int64_t base;
  switch (from) {
    case SEEK_FROM_START:
      base = 0;
      break;
    case SEEK_FROM_CURRENT:
      base = it->second.pos;
      break;
    case SEEK_FROM_END:
      base = static_cast<int64_t>(node->second.bytes.size());
      break;
    default:
      return -1;
  }
  // Computed in 64 bits, so no offset can overflow. A target past the end is allowed and does not
  // grow the file; a refused one leaves the position as it was.
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  it->second.pos = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

int MemoryFileSystem::close(int16_t handle) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  return open_.erase(handle) ? 0 : -1;
}

int MemoryFileSystem::remove(const char* path) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string key;
  bool exists = false;
  if (!resolve(path, false, &key, &exists) || is_dir_key(key)) return -1;
  if (nodes_.at(key).read_only) return -1;
  // Open handles on the file stay in the table until closed, but find no node, so reading, writing
  // and seeking return -1 while the key is absent.
  nodes_.erase(key);
  return 0;
}

// Renames an entry with everything inside it: "A" to "B" turns "A/X" into "B/X". The nodes are
// collected apart first, so the walk does not meet the ones it has just moved.
void MemoryFileSystem::move_tree(const std::string& from, const std::string& to) {
  std::map<std::string, Node> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == from || below(it->first, from)) {
      moved[to + it->first.substr(from.size())] = it->second;
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [k, n] : moved) nodes_[k] = n;
  // Handles find their file by key, so they must follow the move to stay usable.
  for (auto& [h, o] : open_) {
    if (o.key == from || below(o.key, from)) o.key = to + o.key.substr(from.size());
  }
}

// The source must exist and neither side may be the root. The second resolve overwrites exists,
// which therefore tells the caller about the target.
bool MemoryFileSystem::resolve_rename(const char* from, const char* to, std::string* src,
                                      std::string* dst, bool* exists) const {
  if (!resolve(from, false, src, exists) || src->empty()) return false;
  if (!resolve(to, true, dst, exists) || dst->empty()) return false;
  return names_an_entry(to) && is_dir_key(parent_of(*dst));
}

int MemoryFileSystem::rename(const char* from, const char* to) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (fail_renames_) return -1;
  std::string src, dst;
  bool exists = false;
  if (!resolve_rename(from, to, &src, &dst, &exists)) return -1;
  if (exists) {
    // A different entry already has the name; unlike replace, rename does not overwrite.
    if (dst != src) return -1;
    // The same entry under another case: it takes the new name as written.
    DosPath dp;
    split_dos_path(to, &dp);
    // Resolving "CAT" while "Cat" is stored gives "Cat" for both sides, so the new spelling has to
    // be taken from the path itself.
    dst = join(parent_of(dst), dp.parts.back());
    if (dst == src) return 0;
  }
  // A directory cannot go inside itself, as "A" to "A/B" would: its new parent would vanish with
  // the move.
  if (below(dst, src)) return -1;
  move_tree(src, dst);
  return 0;
}

int MemoryFileSystem::replace(const char* from, const char* to) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (fail_renames_) return -1;
  std::string src, dst;
  bool exists = false;
  if (!resolve_rename(from, to, &src, &dst, &exists)) return -1;
  // Must come before the erase below, which would otherwise delete the source itself.
  if (src == dst) return 0;
  if (exists) {
    if (is_dir_key(dst) || is_dir_key(src)) return -1;
    nodes_.erase(dst);
  }
  move_tree(src, dst);
  return 0;
}

bool MemoryFileSystem::fill_entry(const std::string& key, const std::string& name, uint8_t mask,
                                  FindEntry* entry) const {
  bool dir = is_dir_key(key);
  if (dir && (mask & ATTR_DIRECTORY) == 0) return false;
  // Leaves room for the closing zero, which the memset below provides.
  if (name.size() >= sizeof entry->name) return false;
  auto it = nodes_.find(key);
  if (!dir && it == nodes_.end()) return false;
  memset(entry, 0, sizeof *entry);
  memcpy(entry->name, name.data(), name.size());
  entry->attribute = dir ? ATTR_DIRECTORY : 0;
  // A directory without a node is the root, which gets the fixed stamps instead.
  if (it != nodes_.end()) {
    if (!dir && it->second.read_only) entry->attribute |= ATTR_READ_ONLY;
    entry->date = it->second.date;
    entry->time = it->second.time;
    entry->size = dir ? 0 : static_cast<uint32_t>(it->second.bytes.size());
  } else {
    entry->date = DIR_DATE;
    entry->time = DIR_TIME;
  }
  return true;
}

bool MemoryFileSystem::search_dir(const DosPath& dp, std::string* dir) const {
  dir->clear();
  for (const std::string& part : dp.parts) {
    if (!is_dir_key(*dir)) return false;
    if (part == ".") continue;
    if (part == "..") {
      *dir = parent_of(*dir);
      continue;
    }
    // dir is both input and output here, which child allows.
    if (!child(*dir, part, dir)) return false;
  }
  return is_dir_key(*dir);
}

// Collects the files in the directory whose names are not valid DOS names, leaving out those that
// begin with a dot. The pattern is split off the path but does not filter the result.
int MemoryFileSystem::find_unlisted(const char* path, std::vector<std::string>* names) {
  names->clear();
  DosPath dp;
  std::string pattern, dir;
  if (!split_search_path(path, &dp, &pattern) || !search_dir(dp, &dir)) return -1;
  const std::string prefix = dir.empty() ? "" : dir + "/";
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    const std::string& k = it->first;
    if (k.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = k.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string::npos || it->second.is_dir) continue;
    if (rest[0] != '.' && !is_dos_name(rest.c_str())) names->push_back(rest);
  }
  std::sort(names->begin(), names->end());
  return 0;
}

int MemoryFileSystem::find_first(const char* path, uint8_t mask, FindState* state,
                                 FindEntry* entry) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (state == nullptr || entry == nullptr) return -1;
  *state = FindState{};
  DosPath dp;
  std::string pattern;
  if (!split_search_path(path, &dp, &pattern)) return -1;
  std::string dir;
  if (!search_dir(dp, &dir)) return -1;
  // A plain name that is a directory, with directories asked for, is answered at once and starts
  // no listing. A plain file name goes on to the listing below.
  if (!has_wildcard(pattern)) {
    std::string key;
    std::string name = pattern;
    if (pattern == ".") {
      key = dir;
    } else if (pattern == "..") {
      key = parent_of(dir);
    } else if (child(dir, pattern, &key)) {
      // Reports the stored spelling, not the one in the search path.
      size_t slash = key.rfind('/');
      name = slash == std::string::npos ? key : key.substr(slash + 1);
    } else {
      return -1;
    }
    if ((mask & ATTR_DIRECTORY) && is_dir_key(key)) {
      if (name != "." && name != ".." && !is_dos_name(name.c_str())) return -1;
      if (!fill_entry(key, name, mask, entry)) return -1;
      state->whole_path = true;
      return 0;
    }
    if (name == "." || name == "..") return -1;
  }
  std::vector<std::string> names;
  std::string prefix = dir.empty() ? "" : dir + "/";
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    const std::string& k = it->first;
    if (k.compare(0, prefix.size(), prefix) != 0) break;
    std::string rest = k.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  state->dir = dir;
  begin_listing(names, pattern, mask, state);
  return find_next(state, entry);
}

int MemoryFileSystem::find_next(FindState* state, FindEntry* entry) {
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  if (state == nullptr || entry == nullptr) return -1;
  std::string name;
  // Names come from the listing but details from the map as it is now, so an entry removed since
  // find_first is passed over, as is a directory the mask does not ask for.
  while (next_listed_name(state, &name)) {
    if (fill_entry(join(state->dir, name), name, state->mask, entry)) return 0;
  }
  return -1;
}

}  // namespace dos
