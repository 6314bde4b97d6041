// The index store: two rings in a window of memory, the behind file below them and the ahead
// file above them as stacks of whole blocks, and an optional source file read on after the
// ahead file is used up.
#include "kt9index/index/index_store.h"

#include <cstring>
#include <new>

#include "kt9index/document/failure.h"
#include "platform/dos/file.h"
#include "platform/dos/lock.h"

namespace {

/// Limits of the block size and of the blocks per window (before the window is doubled).
constexpr int32_t MIN_BLOCK = 128;
constexpr int32_t MAX_BLOCK = 8192;
constexpr int32_t MIN_WINDOW_BLOCKS = 2;
constexpr int32_t MAX_WINDOW_BLOCKS = 128;
/// The position that store_seek takes for "the end of the text".
constexpr int32_t POSITION_LIMIT = 0x7FFFFFFF;

/// Attributes of the files that hold a letter: any file, whatever its read-only or hidden bit.
constexpr uint8_t ANY_FILE = dos::ATTR_READ_ONLY | dos::ATTR_HIDDEN;

/// One ring of the window: size bytes (a power of two), count of them in use from start.
struct Ring {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  int32_t start = 0;
  int32_t count = 0;

  int32_t index(int32_t i) const { return (start + i) & (size - 1); }
  uint8_t& at(int32_t i) { return bytes[index(i)]; }
  bool full() const { return count == size; }
};

}  // namespace

struct Store {
  uint8_t* window = nullptr;  ///< both rings: behind ring first, ahead ring second
  int32_t window_size = 0;
  Ring behind;  ///< the text just before the cursor, oldest byte first
  Ring ahead;   ///< the text just after the cursor, the current character first
  int16_t behind_handle = dos::CLOSED;
  int16_t ahead_handle = dos::CLOSED;
  char behind_name[STORE_NAME_SIZE] = {};
  char ahead_name[STORE_NAME_SIZE] = {};
  int32_t behind_top = 0;     ///< file position of the behind file: the text below the rings
  int32_t behind_length = 0;  ///< farthest byte ever written to the behind file
  int32_t ahead_top = 0;      ///< file position of the ahead file: whole blocks
  int16_t source = dos::CLOSED;
  bool source_end = false;
  int current = STORE_END;
  int32_t position = 0;
  char letter = 0;
  int16_t lock = -1;           ///< the name lock on the behind file, or below 0 for none
  bool stopped = false;        ///< a write failed, or the store was saved for good
  Failure* failure = nullptr;  ///< where a failure is recorded (the machinery's)
};

namespace {

int32_t power_of_two_below(int32_t value) {
  int32_t p = 1;
  while (p <= value / 2) p *= 2;
  return p;
}

int32_t clamp(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

bool copy_name(char* out, const char* name) {
  size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length >= static_cast<size_t>(STORE_NAME_SIZE)) return false;
  std::memcpy(out, name, length + 1);
  return true;
}

bool file_exists(const char* path) {
  dos::FindState state;
  dos::FindEntry entry;
  return dos::find_first(path, ANY_FILE, &state, &entry) == 0;
}

// The store stops and the run's failure is recorded: every later call does nothing.
void fail(Store& s) {
  s.stopped = true;
  s.current = STORE_END;
  note_failure(*s.failure, STORE_WRITE_MESSAGE);
}

// By opening it, since a search lists only 8.3 names and the saved file may have another.
bool file_present(const char* path) {
  int16_t handle = dos::file_open(path, dos::OPEN_READ);
  if (handle == dos::CLOSED) return false;
  dos::file_close(handle);
  return true;
}

bool usable(StoreMachine& stores) {
  return stores.store && !stores.store->stopped;
}

bool write_all(Store& s, int16_t handle, const uint8_t* bytes, int32_t count) {
  if (count == 0) return true;
  if (dos::file_write(handle, bytes, static_cast<uint32_t>(count)) != count) {
    fail(s);
    return false;
  }
  return true;
}

bool seek_to(Store& s, int16_t handle, int32_t offset) {
  if (dos::file_seek(handle, offset, dos::SEEK_FROM_START) != offset) {
    fail(s);
    return false;
  }
  return true;
}

// Writes the B ring bytes from logical index `from` at the file's position; a block that wraps
// around the end of the ring goes through the scratch block.
bool write_block(StoreMachine& stores, Store& s, int16_t handle, Ring& ring, int32_t from) {
  int32_t first = ring.index(from);
  if (first + stores.block_size <= ring.size)
    return write_all(s, handle, ring.bytes + first, stores.block_size);
  int32_t head = ring.size - first;
  std::memcpy(stores.scratch, ring.bytes + first, static_cast<size_t>(head));
  std::memcpy(stores.scratch + head, ring.bytes, static_cast<size_t>(stores.block_size - head));
  return write_all(s, handle, stores.scratch, stores.block_size);
}

// Pops the top block of a work file into an empty ring: seek back B bytes, read B bytes, seek
// back B bytes again.
bool pop_block(StoreMachine& stores, Store& s, int16_t handle, int32_t* top, Ring& ring) {
  int32_t below = *top - stores.block_size;
  if (!seek_to(s, handle, below)) return false;
  if (dos::file_read(handle, ring.bytes, static_cast<uint32_t>(stores.block_size)) !=
      stores.block_size) {
    fail(s);
    return false;
  }
  if (!seek_to(s, handle, below)) return false;
  *top = below;
  ring.start = 0;
  ring.count = stores.block_size;
  return true;
}

// The oldest B bytes of the full behind ring go to the behind file.
bool spill_behind(StoreMachine& stores, Store& s) {
  if (!write_block(stores, s, s.behind_handle, s.behind, 0)) return false;
  s.behind.start = s.behind.index(stores.block_size);
  s.behind.count -= stores.block_size;
  s.behind_top += stores.block_size;
  if (s.behind_top > s.behind_length) s.behind_length = s.behind_top;
  return true;
}

// The farthest B bytes of the full ahead ring are pushed onto the ahead file.
bool push_ahead(StoreMachine& stores, Store& s) {
  if (!write_block(stores, s, s.ahead_handle, s.ahead, s.ahead.count - stores.block_size))
    return false;
  s.ahead.count -= stores.block_size;
  s.ahead_top += stores.block_size;
  return true;
}

// Refills the empty ahead ring from the ahead file, or else from the source file. Kept out of
// line, so that set_current, which every step of the cursor calls, stays small enough to be
// inlined.
[[gnu::noinline]] bool refill_ahead(StoreMachine& stores, Store& s) {
  if (s.ahead_top > 0) return pop_block(stores, s, s.ahead_handle, &s.ahead_top, s.ahead);
  if (s.source == dos::CLOSED || s.source_end) return true;
  int32_t got = dos::file_read(s.source, s.ahead.bytes, static_cast<uint32_t>(stores.block_size));
  if (got < stores.block_size) s.source_end = true;
  s.ahead.start = 0;
  s.ahead.count = got > 0 ? got : 0;
  return true;
}

// Makes the first ahead byte current, refilling the ring first when it has become empty.
inline void set_current(StoreMachine& stores, Store& s) {
  // With nothing ahead to bring in (the common case of typing at the end) no refill is called.
  bool more = s.ahead_top > 0 || (s.source != dos::CLOSED && !s.source_end);
  if (s.ahead.count == 0 && more && !refill_ahead(stores, s)) return;
  s.current = s.ahead.count > 0 ? s.ahead.at(0) : STORE_END;
}

void copy_out(Ring& ring, int32_t from, int32_t count, uint8_t* out) {
  int32_t first = ring.index(from);
  int32_t head = count < ring.size - first ? count : ring.size - first;
  std::memcpy(out, ring.bytes + first, static_cast<size_t>(head));
  std::memcpy(out + head, ring.bytes, static_cast<size_t>(count - head));
}

void copy_in(Ring& ring, int32_t at, int32_t count, const uint8_t* in) {
  int32_t first = ring.index(at);
  int32_t head = count < ring.size - first ? count : ring.size - first;
  std::memcpy(ring.bytes + first, in, static_cast<size_t>(head));
  std::memcpy(ring.bytes, in + head, static_cast<size_t>(count - head));
}

int32_t least(int32_t a, int32_t b) {
  return a < b ? a : b;
}

// Moves the cursor forward by up to `count` bytes, a run of ring bytes at a time.
void move_forward(StoreMachine& stores, Store& s, int32_t count) {
  while (count > 0 && !s.stopped) {
    if (s.ahead.count == 0) {
      if (!refill_ahead(stores, s) || s.ahead.count == 0) return;
    }
    if (s.behind.full() && !spill_behind(stores, s)) return;
    int32_t n = least(least(count, s.ahead.count),
                      least(s.behind.size - s.behind.count, stores.block_size));
    copy_out(s.ahead, 0, n, stores.scratch);
    copy_in(s.behind, s.behind.count, n, stores.scratch);
    s.ahead.start = s.ahead.index(n);
    s.ahead.count -= n;
    s.behind.count += n;
    s.position += n;
    count -= n;
  }
}

// Moves the cursor back by `count` bytes (no more than the position).
void move_back(StoreMachine& stores, Store& s, int32_t count) {
  while (count > 0 && !s.stopped) {
    if (s.behind.count == 0 && !pop_block(stores, s, s.behind_handle, &s.behind_top, s.behind))
      return;
    if (s.ahead.full() && !push_ahead(stores, s)) return;
    int32_t n =
        least(least(count, s.behind.count), least(s.ahead.size - s.ahead.count, stores.block_size));
    copy_out(s.behind, s.behind.count - n, n, stores.scratch);
    s.ahead.start = s.ahead.index(-n);
    s.ahead.count += n;
    copy_in(s.ahead, 0, n, stores.scratch);
    s.behind.count -= n;
    s.position -= n;
    count -= n;
  }
}

// Copies the first `length` bytes of one open file to another, a window at a time.
bool copy_file(Store& s, int16_t from, int16_t to, int32_t length) {
  if (!seek_to(s, from, 0)) return false;
  while (length > 0) {
    int32_t chunk = least(length, s.window_size);
    if (dos::file_read(from, s.window, static_cast<uint32_t>(chunk)) != chunk) {
      fail(s);
      return false;
    }
    if (!write_all(s, to, s.window, chunk)) return false;
    length -= chunk;
  }
  return true;
}

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

void release(Store* s) {
  if (!s) return;
  dos::lock_release(s->lock);
  delete[] s->window;
  delete s;
}

}  // namespace

int store_setup(StoreMachine& stores, int32_t request, const char* behind_name,
                const char* ahead_name) {
  stores.block_size = power_of_two_below(clamp(request, MIN_BLOCK, MAX_BLOCK));
  stores.window_limit =
      power_of_two_below(clamp(request / stores.block_size, MIN_WINDOW_BLOCKS, MAX_WINDOW_BLOCKS)) *
      2;
  for (bool& used : stores.letter_used) used = false;
  stores.store_count = 0;
  stores.store = nullptr;
  stores.names_fit =
      copy_name(stores.behind_base, behind_name) && copy_name(stores.ahead_base, ahead_name);
  delete[] stores.scratch;
  stores.scratch = new (std::nothrow) uint8_t[static_cast<size_t>(stores.block_size)];
  return stores.scratch && stores.names_fit ? 0 : -1;
}

Store* store_create(StoreMachine& stores, int blocks, int16_t source, int* status) {
  int dummy = 0;
  if (!status) status = &dummy;
  *status = STORE_NO_ROOM;
  if (stores.block_size == 0) return nullptr;
  if (!stores.names_fit) {
    *status = STORE_NO_FILE;
    return nullptr;
  }
  if (!stores.scratch)
    stores.scratch = new (std::nothrow) uint8_t[static_cast<size_t>(stores.block_size)];
  if (!stores.scratch) return nullptr;

  Store* s = new (std::nothrow) Store;
  if (s != nullptr) s->failure = stores.failure;
  if (!s) return nullptr;
  int32_t window_blocks = power_of_two_below(clamp(blocks, MIN_WINDOW_BLOCKS, stores.window_limit));
  s->window_size = window_blocks * stores.block_size;
  s->window = new (std::nothrow) uint8_t[static_cast<size_t>(s->window_size)];
  if (!s->window) {
    release(s);
    return nullptr;
  }
  s->behind.bytes = s->window;
  s->ahead.bytes = s->window + s->window_size / 2;
  s->behind.size = s->ahead.size = s->window_size / 2;

  // Each letter's work files are created exclusively, so that two runs in one directory never
  // share them. A run holds the name of its behind file while it uses the letter: a letter held
  // by another run is passed over; files of a letter nobody holds were left by a run that is
  // gone, and are removed so that the letter serves again. Without name locks a letter whose
  // files exist goes to whoever made them.
  int slot = 0;
  int held = 0;
  for (; slot < STORE_LETTERS; ++slot) {
    if (stores.letter_used[slot]) continue;
    copy_name(s->behind_name, stores.behind_base);
    copy_name(s->ahead_name, stores.ahead_base);
    char letter = static_cast<char>('a' + slot);
    s->behind_name[std::strlen(s->behind_name) - 1] = letter;
    s->ahead_name[std::strlen(s->ahead_name) - 1] = letter;
    s->lock = dos::lock_name(s->behind_name);
    if (s->lock == dos::LOCK_BUSY) {
      ++held;
      continue;
    }
    if (s->lock >= 0) {
      dos::file_delete(s->behind_name);
      dos::file_delete(s->ahead_name);
    }
    s->behind_handle = dos::file_create_new(s->behind_name);
    if (s->behind_handle == dos::CLOSED) {
      if (file_exists(s->behind_name) || file_present(s->behind_name)) {
        dos::lock_release(s->lock);
        s->lock = -1;
        continue;
      }
      *status = STORE_NO_FILE;
      release(s);
      return nullptr;
    }
    s->ahead_handle = dos::file_create_new(s->ahead_name);
    if (s->ahead_handle != dos::CLOSED) break;
    close_handle(&s->behind_handle);
    dos::file_delete(s->behind_name);
    if (file_exists(s->ahead_name) || file_present(s->ahead_name)) {
      dos::lock_release(s->lock);
      s->lock = -1;
      continue;
    }
    *status = STORE_NO_FILE;
    release(s);
    return nullptr;
  }
  if (slot == STORE_LETTERS) {
    if (held == STORE_LETTERS) *status = STORE_ALL_HELD;
    release(s);
    return nullptr;
  }

  s->letter = static_cast<char>('a' + slot);
  s->source = source;
  stores.letter_used[slot] = true;
  ++stores.store_count;
  *status = STORE_CREATED;
  set_current(stores, *s);
  return s;
}

void store_select(StoreMachine& stores, Store* s) {
  stores.store = s;
}

int store_current(StoreMachine& stores) {
  return stores.store ? stores.store->current : STORE_END;
}

int32_t store_position(StoreMachine& stores) {
  return stores.store ? stores.store->position : 0;
}

char store_letter(StoreMachine& stores) {
  return stores.store ? stores.store->letter : 0;
}

const char* store_work_name(StoreMachine& stores, int which) {
  if (!stores.store) return "";
  return which == 0 ? stores.store->behind_name : stores.store->ahead_name;
}

void store_next(StoreMachine& stores) {
  if (!usable(stores)) return;
  Store& s = *stores.store;
  if (s.current == STORE_BEGIN) {
    set_current(stores, s);
    return;
  }
  if (s.ahead.count == 0 && !refill_ahead(stores, s)) return;
  if (s.ahead.count == 0 || s.position == POSITION_LIMIT) {
    s.current = STORE_END;
    return;
  }
  if (s.behind.full() && !spill_behind(stores, s)) return;
  s.behind.at(s.behind.count++) = s.ahead.at(0);
  s.ahead.start = s.ahead.index(1);
  --s.ahead.count;
  ++s.position;
  set_current(stores, s);
}

void store_previous(StoreMachine& stores) {
  if (!usable(stores)) return;
  Store& s = *stores.store;
  if (s.position == 0) {
    s.current = STORE_BEGIN;
    return;
  }
  if (s.behind.count == 0 && !pop_block(stores, s, s.behind_handle, &s.behind_top, s.behind))
    return;
  if (s.ahead.full() && !push_ahead(stores, s)) return;
  uint8_t byte = s.behind.at(--s.behind.count);
  s.ahead.start = s.ahead.index(-1);
  ++s.ahead.count;
  s.ahead.at(0) = byte;
  --s.position;
  s.current = byte;
}

void store_insert(StoreMachine& stores, uint8_t byte) {
  if (!usable(stores)) return;
  Store& s = *stores.store;
  if (s.ahead.full() && !push_ahead(stores, s)) return;
  s.ahead.start = s.ahead.index(-1);
  ++s.ahead.count;
  s.ahead.at(0) = byte;
  s.current = byte;
}

void store_delete(StoreMachine& stores) {
  if (!usable(stores)) return;
  Store& s = *stores.store;
  if (s.ahead.count == 0 && !refill_ahead(stores, s)) return;
  if (s.ahead.count == 0) {
    s.current = STORE_END;
    return;
  }
  s.ahead.start = s.ahead.index(1);
  --s.ahead.count;
  set_current(stores, s);
}

void store_type(StoreMachine& stores, uint8_t byte) {
  store_insert(stores, byte);
  store_next(stores);
}

void store_type_string(StoreMachine& stores, const char* text) {
  if (!text) return;
  for (; *text; ++text) store_type(stores, static_cast<uint8_t>(*text));
}

void store_seek(StoreMachine& stores, int32_t position) {
  if (!usable(stores)) return;
  Store& s = *stores.store;
  if (position < 0) position = 0;
  if (position > s.position) {
    move_forward(stores, s, position - s.position);
  } else {
    move_back(stores, s, s.position - position);
  }
  if (!s.stopped) set_current(stores, s);
}

int store_save(StoreMachine& stores, const char* path, int reopen) {
  if (!usable(stores) || !path) return -1;
  Store& s = *stores.store;
  int32_t remembered = s.position;
  store_seek(stores, POSITION_LIMIT);
  if (s.stopped) return -1;
  int32_t length = s.position;

  close_handle(&s.ahead_handle);
  s.ahead_handle = dos::file_create(s.ahead_name);
  s.ahead_top = 0;
  s.ahead.count = 0;

  // The behind ring, in text order, completes the text in the behind file.
  int32_t first = s.behind.index(0);
  int32_t head = least(s.behind.count, s.behind.size - first);
  if (!write_all(s, s.behind_handle, s.behind.bytes + first, head) ||
      !write_all(s, s.behind_handle, s.behind.bytes, s.behind.count - head)) {
    return -1;
  }
  s.behind_top += s.behind.count;
  if (s.behind_top > s.behind_length) s.behind_length = s.behind_top;
  s.behind.count = 0;
  s.behind.start = 0;

  close_handle(&s.source);
  s.source_end = false;

  // The saved text is made whole under a work file's name before path is touched, so that a
  // failure or a crash leaves path and its backup as they were or as they are meant to be.
  const char* finished = s.behind_name;
  if (s.behind_length > length) {
    // The behind file keeps stale bytes of a longer text: the text alone goes to the (empty)
    // ahead file.
    bool copied = copy_file(s, s.behind_handle, s.ahead_handle, length);
    close_handle(&s.behind_handle);
    close_handle(&s.ahead_handle);
    if (!copied) return -1;
    finished = s.ahead_name;
  } else {
    close_handle(&s.behind_handle);
    close_handle(&s.ahead_handle);
  }

  char backup[STORE_BACKUP_NAME_SIZE];
  bool backed_up = false;
  if (file_present(path) && store_backup_name(path, backup, sizeof backup)) {
    // In one step, so that a failed rename keeps the older backup.
    backed_up = dos::file_replace(path, backup) == 0;
  }
  if (dos::file_replace(finished, path) != 0) {
    // The previous file goes back to its name (the older backup it replaced is gone); the
    // text stays in the work file until store_close removes it.
    if (backed_up) dos::file_rename(backup, path);
    s.stopped = true;
    s.current = STORE_END;
    return -1;
  }

  s.source = dos::file_open(path, dos::OPEN_READ_WRITE);
  s.position = 0;
  s.behind_top = s.behind_length = 0;
  if (!reopen) {
    s.stopped = true;
    s.current = STORE_END;
    return 0;
  }
  if (s.source == dos::CLOSED || !seek_to(s, s.source, 0)) {
    if (!s.stopped) fail(s);
    return -1;
  }
  s.behind_handle = dos::file_create(s.behind_name);
  s.ahead_handle = dos::file_create(s.ahead_name);
  if (s.behind_handle == dos::CLOSED || s.ahead_handle == dos::CLOSED) {
    fail(s);
    return -1;
  }
  set_current(stores, s);
  store_seek(stores, remembered);
  return s.stopped ? -1 : 0;
}

void store_close(StoreMachine& stores) {
  if (!stores.store) return;
  Store* s = stores.store;
  close_handle(&s->source);
  close_handle(&s->behind_handle);
  close_handle(&s->ahead_handle);
  dos::file_delete(s->behind_name);
  dos::file_delete(s->ahead_name);
  stores.letter_used[s->letter - 'a'] = false;
  release(s);
  stores.store = nullptr;
  if (--stores.store_count == 0) {
    delete[] stores.scratch;
    stores.scratch = nullptr;
  }
}

bool store_backup_name(const char* path, char* out, int size) {
  static constexpr char BACKUP_EXTENSION[] = ".BAK";
  if (size <= 0) return false;
  out[0] = '\0';
  if (!path) return false;
  size_t length = std::strlen(path);
  size_t stem = length;
  for (size_t i = length; i > 0; --i) {
    char c = path[i - 1];
    if (c == '\\' || c == '/') break;
    if (c == '.') {
      stem = i - 1;
      break;
    }
  }
  if (stem + sizeof BACKUP_EXTENSION > static_cast<size_t>(size)) return false;
  std::memcpy(out, path, stem);
  std::memcpy(out + stem, BACKUP_EXTENSION, sizeof BACKUP_EXTENSION);
  return true;
}

StoreMachine::~StoreMachine() {
  delete[] scratch;
}
