#include "kt9index/document/document_reader.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kt9index/document/command_table.h"
#include "kt9index/document/document_run.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "platform/dos/file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The end-of-header command an included document's header ends with.
constexpr uint8_t END_OF_HEADER[3] = {COMMAND_MARKER, CODE_END_OF_HEADER, COMMAND_MARKER};

bool buffer_ready(DocumentRun& run) {
  return run.reader.cursor < run.reader.buffer_length &&
         run.files.slots[SLOT_DOCUMENT].handle == run.reader.buffer_handle;
}

// A command that an included document ends inside of is completed by the bytes after the
// include command. The bytes it had in the documents already left are kept here; the
// handlers read them at the positions just before those in the current file, from copy_pos
// up to the position where reading went on.
constexpr int32_t KEPT_FIRST = 4096;
constexpr int32_t KEPT_MAX = 1 << 24;  // beyond this the command counts as never ended

void keep_byte(DocumentRun& run, uint8_t b) {
  if (run.reader.kept_length == run.reader.kept_cap) {
    int32_t cap = run.reader.kept_cap == 0 ? KEPT_FIRST : run.reader.kept_cap * 2;
    auto* grown = run.reader.kept_cap < KEPT_MAX
                      ? static_cast<uint8_t*>(realloc(run.reader.kept, cap))
                      : nullptr;
    if (grown == nullptr) {
      run.reader.kept_overflow = true;
      return;
    }
    run.reader.kept = grown;
    run.reader.kept_cap = cap;
  }
  run.reader.kept[run.reader.kept_length++] = b;
}

// The current file is ending inside the command being scanned: keep its bytes of it.
void keep_command_tail(DocumentRun& run, int16_t handle) {
  constexpr int CHUNK_SIZE = 4096;
  uint8_t chunk[CHUNK_SIZE];
  if (dos::file_seek(handle, run.reader.keep_from, dos::SEEK_FROM_START) != run.reader.keep_from)
    return;
  for (int32_t n;
       !run.reader.kept_overflow && (n = dos::file_read(handle, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      note_failure(run.failure, MSG_READ_FAILED);
      return;
    }
    for (int32_t i = 0; i < n; ++i) keep_byte(run, chunk[i]);
  }
}

// Refills the buffer at the current position; the next byte of the current file or READ_END.
int refill(DocumentRun& run) {
  body_settle(run);  // the body stream may still hold bytes of the buffer
  if (run.host.look != nullptr) run.host.look(run.host.context);
  int16_t h = run.files.slots[SLOT_DOCUMENT].handle;
  int32_t pos = run.reader.buffer_start + run.reader.cursor;
  run.reader.buffer_start = pos;
  run.reader.buffer_length = run.reader.cursor = 0;
  run.reader.buffer_handle = h;
  run.reader.buffer_bytes = run.reader.input_buffer;
  if (run.reader.replaying && pos >= run.reader.replay_start && pos < run.reader.replay_end) {
    run.reader.buffer_bytes = run.reader.kept;
    run.reader.buffer_start = run.reader.replay_start;
    run.reader.buffer_length = run.reader.replay_end - run.reader.replay_start;
    run.reader.cursor = pos - run.reader.replay_start;
    return run.reader.buffer_bytes[run.reader.cursor++];
  }
  if (h == dos::CLOSED || pos < 0 || run_failure(run.failure) != 0) return READ_END;
  if (dos::file_seek(h, pos, dos::SEEK_FROM_START) != pos) return READ_END;
  // A buffer of the file never reaches back over kept bytes, nor past the largest position.
  int32_t room = INPUT_BUFFER_SIZE;
  if (room > RUN_FILE_LIMIT - pos) room = RUN_FILE_LIMIT - pos;
  if (room <= 0) {
    uint8_t more;
    int32_t k = dos::file_read(h, &more, 1);
    if (k != 0) note_failure(run.failure, k < 0 ? MSG_READ_FAILED : MSG_FILE_TOO_LARGE);
    return READ_END;
  }
  if (run.reader.replaying && pos < run.reader.replay_start && run.reader.replay_start - pos < room)
    room = run.reader.replay_start - pos;
  int32_t n = dos::file_read(h, run.reader.input_buffer, static_cast<uint32_t>(room));
  // A failed read is no end of the file: taking it for one would finish a cut document.
  if (n < 0) {
    note_failure(run.failure, MSG_READ_FAILED);
    return READ_END;
  }
  if (n == 0) return READ_END;
  run.reader.buffer_length = n;
  run.reader.bytes_read += n;
  return run.reader.input_buffer[run.reader.cursor++];
}

// The next byte of the current file alone.
inline int read_raw(DocumentRun& run) {
  return buffer_ready(run) ? run.reader.buffer_bytes[run.reader.cursor++] : refill(run);
}

// A run of text bytes, delivered as next_command delivers each one.
void deliver_text_run(DocumentRun& run, const uint8_t* p, int32_t n) {
  if (run.pass_state.pass == MASK_BODY) {
    body_put_input(run, p, n);
    if (run.pass_state.header_done == 0) {
      toc_put_run(run, p, n);
      index_put_run(run, p, n);
    }
  } else if (run.pass_state.pass == MASK_TOC) {
    toc_put_run(run, p, n);
  } else if (run.pass_state.pass == MASK_INDEX) {
    index_put_run(run, p, n);
  }
}

void deliver_text(DocumentRun& run, uint8_t b) {
  if (run.pass_state.pass == MASK_BODY) {
    body_put(run, b);
    if (run.pass_state.header_done == 0) {
      toc_put(run, b);
      index_put(run, b);
    }
  } else if (run.pass_state.pass == MASK_TOC) {
    toc_put(run, b);
  } else if (run.pass_state.pass == MASK_INDEX) {
    index_put(run, b);
  }
}

// The input as a source of find_command_end: every byte taken adds 1 to scan_pos (which the
// return to an including document may set anew on the way).
struct InputSource {
  DocumentRun& run;
  bool ended = false;
  int64_t taken = 2;  // bytes of the command so far, its marker and code included
  int next() {
    int b = buffer_ready(run) ? run.reader.buffer_bytes[run.reader.cursor++] : read_byte(run);
    if (b == READ_END) {
      ended = true;
      return -1;
    }
    ++run.reader.scan_pos;
    ++taken;
    return b;
  }
  bool skip_past(int b) {
    for (;;) {
      if (buffer_ready(run)) {
        const uint8_t* p = run.reader.buffer_bytes + run.reader.cursor;
        const void* q =
            find_byte(p, static_cast<size_t>(run.reader.buffer_length - run.reader.cursor), b);
        int32_t k = q ? static_cast<int32_t>(static_cast<const uint8_t*>(q) - p + 1)
                      : run.reader.buffer_length - run.reader.cursor;
        run.reader.cursor += k;
        run.reader.scan_pos += k;
        taken += k;
        if (q) return true;
      }
      int c = next();
      if (c < 0) return false;
      if (c == b) return true;
    }
  }
  int64_t count() const { return taken; }
};

void warn_code(DocumentRun& run, int message, int code) {
  FormatValue v = FormatValue::word(code);
  warn_message(run, message, &v, 1);
}

// The first byte equal to b in p[0..n), or nullptr. Text runs and parameters are mostly
// short: their first bytes are tested sixteen (or eight) at a time before memchr takes over.
inline const uint8_t* find_in(const uint8_t* p, int32_t n, uint8_t b) {
  constexpr int32_t WIDE_SCAN_LIMIT = 256;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i pattern16 = _mm_set1_epi8(static_cast<char>(b));
  for (; i + 16 <= n && i < WIDE_SCAN_LIMIT; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern16));
    if (hits != 0) return p + i + std::countr_zero(static_cast<unsigned>(hits));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGHS = 0x8080808080808080u;
    const uint64_t pattern = ONES * b;
    for (; i + 8 <= n && i < WIDE_SCAN_LIMIT; i += 8) {
      uint64_t w;
      memcpy(&w, p + i, sizeof w);
      uint64_t x = w ^ pattern;
      // The lowest flagged byte is always a true match: a borrow runs only upwards.
      uint64_t hits = (x - ONES) & ~x & HIGHS;
      if (hits != 0) return p + i + (std::countr_zero(hits) >> 3);
    }
  }
  if (i >= WIDE_SCAN_LIMIT) {
    return static_cast<const uint8_t*>(memchr(p + i, b, static_cast<size_t>(n - i)));
  }
  for (; i < n; ++i) {
    if (p[i] == b) return p + i;
  }
  return nullptr;
}

// The buffer's bytes from its cursor, as a source of find_command_end.
struct BufferSource {
  const uint8_t* p;
  int32_t n;
  int32_t i;
  int next() { return i < n ? p[i++] : -1; }
  bool skip_past(int b) {
    const uint8_t* q = find_in(p + i, n - i, static_cast<uint8_t>(b));
    if (q == nullptr) {
      i = n;
      return false;
    }
    i = static_cast<int32_t>(q - p + 1);
    return true;
  }
  int64_t count() const { return i; }
};

// The command whose marker is at the cursor, when it lies wholly in the buffer: sets the
// positions as the byte-by-byte scan would and gives its result (the input stays at the
// marker). -1 when the buffer ends first; nothing has been consumed then.
int command_in_buffer(DocumentRun& run) {
  BufferSource in{run.reader.buffer_bytes + run.reader.cursor,
                  run.reader.buffer_length - run.reader.cursor, 2};
  if (in.n < 2) return -1;
  int code = in.p[1];
  int result = code;
  int64_t start = 2, end = 2;
  if (code > 0x7F) {
    result = CODE_COPY;
  } else {
    CommandEnd found = find_command_end(code, in, true, &start, &end);
    if (found == CommandEnd::NOT_CLOSED && in.i == 3) {
      warn_code(run, MSG_NOT_CLOSED, code);  // the stray byte stays in the text
      result = CODE_COPY;
    } else if (found != CommandEnd::COMPLETE) {
      return -1;
    }
  }
  run.reader.copy_pos = run.reader.scan_pos;
  run.reader.scan_pos += in.i;
  run.reader.region_start = static_cast<int32_t>(run.reader.copy_pos + start);
  run.reader.region_end = static_cast<int32_t>(run.reader.copy_pos + end);
  return result;
}

// The command whose marker read_byte has just given, read byte by byte (it may run past the
// buffer and past the end of an included document); its result or READ_END. The input is left
// at the command's marker.
int command_by_bytes(DocumentRun& run) {
  // The marker is at scan_pos. Positions of the command are kept as counts from it, since
  // an included document may end inside the command and reading go on in the includer.
  run.reader.keeping = true;
  run.reader.keep_from = run.reader.scan_pos;
  run.reader.kept_length = 0;
  run.reader.kept_overflow = false;
  ++run.reader.scan_pos;
  int code = read_byte(run);
  if (code == READ_END) {
    run.reader.keeping = false;
    return READ_END;
  }
  ++run.reader.scan_pos;
  int result = code;
  int64_t taken = 2, start = 2, end = 2;
  if (code > 0x7F) {
    result = CODE_COPY;
  } else {
    InputSource in{run};
    CommandEnd found = find_command_end(code, in, true, &start, &end);
    taken = in.taken;
    run.reader.keeping = false;
    if (run.reader.kept_overflow && found == CommandEnd::COMPLETE) found = CommandEnd::NO_END;
    switch (found) {
      case CommandEnd::COMPLETE:
      case CommandEnd::NOT_COMMAND:
        break;
      case CommandEnd::NOT_CLOSED:
        warn_code(run, MSG_NOT_CLOSED, code);
        // A stray byte stays in the text; the end of the file ends the reading.
        result = in.ended ? READ_END : CODE_COPY;
        break;
      case CommandEnd::NO_END:
        warn_code(run, MSG_END_IN_PARAMS, code);
        return READ_END;
      case CommandEnd::NO_CLOSING:
        warn_code(run, MSG_NO_CLOSING, code);
        return READ_END;
    }
    if (result == READ_END) return READ_END;
  }
  run.reader.keeping = false;
  run.reader.copy_pos = static_cast<int32_t>(run.reader.scan_pos - taken);
  run.reader.region_start = static_cast<int32_t>(run.reader.copy_pos + start);
  run.reader.region_end = static_cast<int32_t>(run.reader.copy_pos + end);
  if (run.reader.kept_length > 0) {
    run.reader.replaying = true;
    run.reader.replay_start = run.reader.copy_pos;
    run.reader.replay_end = run.reader.copy_pos + run.reader.kept_length;
    run.reader.buffer_length = run.reader.cursor = 0;  // the next read finds the kept bytes
    run.reader.buffer_start = run.reader.copy_pos;
  }
  seek_to(run, run.reader.copy_pos);
  return result;
}

}  // namespace

void reader_reset(DocumentRun& run) {
  body_settle(run);
  run.reader.buffer_handle = dos::CLOSED;
  run.reader.buffer_start = run.reader.buffer_length = run.reader.cursor = 0;
  run.reader.buffer_bytes = run.reader.input_buffer;
  run.reader.replaying = false;
}

void reset_positions(DocumentRun& run) {
  while (run.reader.include_stack != nullptr) {
    IncludeNode* next = run.reader.include_stack->next;
    free(run.reader.include_stack);
    run.reader.include_stack = next;
  }
  run.reader.include_depth = 0;
  run.reader.include_opening = false;
  run.reader.scan_pos = run.reader.copy_pos = run.reader.region_start = run.reader.region_end = 0;
  reader_reset(run);
}

bool return_to_including(DocumentRun& run) {
  IncludeNode* node = run.reader.include_stack;
  if (node == nullptr) return false;
  body_settle(run);  // before the kept bytes change
  FileSlot& doc = run.files.slots[SLOT_DOCUMENT];
  if (run.reader.keeping && doc.handle != dos::CLOSED) keep_command_tail(run, doc.handle);
  if (doc.handle != dos::CLOSED) dos::file_close(doc.handle);
  --run.reader.include_depth;
  static_assert(INCLUDE_PATH_SIZE <= SLOT_NAME_SIZE, "an include path fits the slot's name");
  memcpy(doc.name, node->path, INCLUDE_PATH_SIZE);
  doc.name[INCLUDE_PATH_SIZE - 1] = '\0';
  doc.handle = dos::file_open(doc.name, dos::OPEN_READ);
  reader_reset(run);
  run.reader.scan_pos = node->saved_scan_pos;
  run.reader.keep_from = run.reader.scan_pos;
  seek_to(run, run.reader.scan_pos);
  run.reader.include_stack = node->next;
  free(node);
  return true;
}

bool enter_include(DocumentRun& run, const char* path) {
  FileSlot& document = run.files.slots[SLOT_DOCUMENT];
  auto* node = static_cast<IncludeNode*>(malloc(sizeof(IncludeNode)));
  if (node == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_INCLUDE);
    return false;
  }
  node->next = run.reader.include_stack;
  node->saved_scan_pos = run.reader.scan_pos;
  memcpy(node->path, document.name, strlen(document.name) + 1);
  run.reader.include_stack = node;
  ++run.reader.include_depth;

  memcpy(document.name, path, strlen(path) + 1);
  if (document.handle != dos::CLOSED) dos::file_close(document.handle);
  document.handle = dos::file_open(path, dos::OPEN_READ);
  run.reader.scan_pos = run.reader.copy_pos = 0;
  reader_reset(run);
  if (document.handle == dos::CLOSED) {
    return_to_including(run);
    return false;
  }
  run.reader.include_opening = true;
  int b = read_byte(run);
  if (b != COMMAND_MARKER) {
    seek_to(run, 0);
    run.reader.include_opening = false;
    return true;
  }
  for (int matched = 0;;) {
    ++run.reader.scan_pos;
    if (b == END_OF_HEADER[matched]) {
      if (++matched == 3) break;
    } else {
      matched = b == COMMAND_MARKER ? 1 : 0;
    }
    b = read_byte(run);
    if (b == READ_END) {
      run.reader.include_opening = false;
      return_to_including(run);
      return true;
    }
  }
  run.reader.include_opening = false;
  return true;
}

int read_byte(DocumentRun& run) {
  for (;;) {
    int b = read_raw(run);
    if (b != READ_END || run_failure(run.failure) != 0) return b;
    if (run.reader.include_depth == 0 || run.reader.include_opening) return READ_END;
    if (!return_to_including(run)) return READ_END;
  }
}

int32_t read_block(DocumentRun& run, uint8_t* out, int32_t n) {
  int32_t got = 0;
  while (got < n) {
    if (buffer_ready(run)) {
      int32_t k = run.reader.buffer_length - run.reader.cursor < n - got
                      ? run.reader.buffer_length - run.reader.cursor
                      : n - got;
      memcpy(out + got, run.reader.buffer_bytes + run.reader.cursor, static_cast<size_t>(k));
      run.reader.cursor += k;
      got += k;
      continue;
    }
    int b = read_byte(run);
    if (b == READ_END) break;
    out[got++] = static_cast<uint8_t>(b);
  }
  return got;
}

const uint8_t* buffered_at(DocumentRun& run, int32_t position, int32_t* n) {
  seek_to(run, position);
  if (*n <= 0 || !buffer_ready(run)) {
    *n = 0;
    return nullptr;
  }
  if (run.reader.buffer_length - run.reader.cursor < *n)
    *n = run.reader.buffer_length - run.reader.cursor;
  return run.reader.buffer_bytes + run.reader.cursor;
}

int32_t reading_offset(const DocumentRun& run) {
  return run.reader.copy_pos;
}

void seek_to(DocumentRun& run, int32_t position) {
  if (run.files.slots[SLOT_DOCUMENT].handle == run.reader.buffer_handle &&
      position >= run.reader.buffer_start &&
      position - run.reader.buffer_start <= run.reader.buffer_length) {
    run.reader.cursor = position - run.reader.buffer_start;
  } else {
    run.reader.buffer_start = position;
    run.reader.buffer_length = run.reader.cursor = 0;
  }
}

int next_command(DocumentRun& run) {
  for (;;) {
    if (run.reader.replaying) {
      run.reader.replaying = false;
      run.reader.buffer_bytes = run.reader.input_buffer;
      run.reader.buffer_length = run.reader.cursor = 0;
    }
    seek_to(run, run.reader.scan_pos);
    int b;
    int result = -1;
    for (;;) {
      // Text runs inside the buffer go out whole, and so is a command that lies in it found.
      if (buffer_ready(run)) {
        const uint8_t* p = run.reader.buffer_bytes + run.reader.cursor;
        const uint8_t* marker =
            find_in(p, run.reader.buffer_length - run.reader.cursor, COMMAND_MARKER);
        int32_t n = marker ? static_cast<int32_t>(marker - p)
                           : run.reader.buffer_length - run.reader.cursor;
        if (n > 0) {
          run.reader.cursor += n;
          run.reader.scan_pos += n;
          deliver_text_run(run, p, n);
        }
        if (marker == nullptr) continue;
        if ((result = command_in_buffer(run)) >= 0) break;
      }
      b = read_byte(run);
      if (b == COMMAND_MARKER) {
        result = command_by_bytes(run);
        break;
      }
      if (b == READ_END) return READ_END;
      ++run.reader.scan_pos;
      deliver_text(run, static_cast<uint8_t>(b));
    }
    if (result == READ_END) return READ_END;
    if (result != CODE_END_OF_TEXT) return result;
    if (run.reader.include_depth == 0 || run.reader.include_opening) return READ_END;
    if (!return_to_including(run)) return READ_END;
  }
}

void copy_out(DocumentRun& run, int mask, int32_t count) {
  while (count > 0) {
    if (buffer_ready(run)) {
      // A run inside the buffer goes out whole.
      int32_t n = run.reader.buffer_length - run.reader.cursor < count
                      ? run.reader.buffer_length - run.reader.cursor
                      : count;
      const uint8_t* p = run.reader.buffer_bytes + run.reader.cursor;
      run.reader.cursor += n;
      run.reader.copy_pos += n;
      count -= n;
      if (mask & MASK_TOC) toc_put_run(run, p, n);
      if (mask & MASK_BODY) body_put_input(run, p, n);
      if (mask & MASK_INDEX) index_put_run(run, p, n);
      continue;
    }
    ++run.reader.copy_pos;
    int b = read_byte(run);
    if (b == READ_END) return;
    put_masked(run, mask, static_cast<uint8_t>(b));
    --count;
  }
}

int16_t read_number(DocumentRun& run, int mask) {
  uint16_t value = 0;
  int b = READ_END;
  bool digit = false;
  while (run.reader.copy_pos < run.reader.scan_pos - 2) {
    ++run.reader.copy_pos;
    b = read_byte(run);
    if (b == READ_END) return 0;
    if (b >= '0' && b <= '9') {
      digit = true;
      break;
    }
    put_masked(run, mask, static_cast<uint8_t>(b));
  }
  if (!digit) return 0;
  // The digits count while they lie before the closing code byte; the byte that ends them
  // goes to the streams here, the rest of the command is the caller's.
  while (b >= '0' && b <= '9' && run.reader.copy_pos - 1 < run.reader.scan_pos - 2) {
    value = static_cast<uint16_t>(value * 10 + (b - '0'));
    put_masked(run, mask, static_cast<uint8_t>(b));
    ++run.reader.copy_pos;
    b = read_byte(run);
    if (b == READ_END) return static_cast<int16_t>(value);
  }
  put_masked(run, mask, static_cast<uint8_t>(b));
  return static_cast<int16_t>(value);
}

bool open_slot(DocumentRun& run, SlotId slot, const char* base, const char* ext, int mode) {
  FileSlot& s = run.files.slots[slot];
  char name[SLOT_NAME_SIZE];
  bool fits = strlen(base) + strlen(ext) < SLOT_NAME_SIZE;
  if (fits) {
    strcpy(name, base);
    strcat(name, ext);
    s.handle = mode == 3 ? create_temporary(name) : dos::file_open(name, dos::OPEN_READ);
  } else {
    s.handle = dos::CLOSED;
  }
  if (s.handle >= dos::FIRST_HANDLE) {
    if (slot == SLOT_DOCUMENT) reader_reset(run);
    return true;
  }
  s.handle = dos::CLOSED;
  note_output_missed(run);  // every file opened here is one of the run's own
  // A name that does not fit is shown as far as the row lets it.
  std::string shown = std::string(base) + ext;
  show_status(run, MSG_CANNOT_OPEN, shown.c_str());
  return false;
}

DocumentReader::~DocumentReader() {
  while (include_stack != nullptr) {
    IncludeNode* next = include_stack->next;
    free(include_stack);
    include_stack = next;
  }
  free(kept);
}
