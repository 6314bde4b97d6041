#include "kt9index/document/output_streams.h"

#include <cstring>

#include "kt9index/document/command_table.h"
#include "kt9index/document/document_run.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"
#include "platform/dos/file.h"

namespace {

void put_run(DocumentRun& run, Stream* s, SlotId slot, const uint8_t* p, int32_t n);

inline void settle(DocumentRun& run) {
  if (run.streams.body_pending_length == 0) return;
  int32_t n = run.streams.body_pending_length;
  run.streams.body_pending_length = 0;
  put_run(run, &run.streams.body_stream, SLOT_BODY, run.streams.body_pending, n);
}

void flush(DocumentRun& run, Stream* s, SlotId slot) {
  if (s->count == 0) return;
  int32_t n = s->count;
  s->count = 0;
  if (run_failure(run.failure) != 0) return;  // after a failure nothing more is written
  if (dos::file_write(run.files.slots[slot].handle, s->buffer, static_cast<uint32_t>(n)) != n) {
    note_failure(run.failure, MSG_WRITE_FAILED);
  }
}

// Counts n more bytes of the body temporary; past the largest position the run fails (and the
// streams write nothing more) rather than let the count wrap.
inline void count_body(DocumentRun& run, int32_t n) {
  if (n > RUN_FILE_LIMIT - run.streams.body_written) {
    note_failure(run.failure, MSG_FILE_TOO_LARGE);
    run.streams.body_written = RUN_FILE_LIMIT;
    return;
  }
  run.streams.body_written += n;
}

void release_held(DocumentRun& run) {
  for (int i = 0; i < run.streams.match_index; ++i)
    body_put_raw(run, static_cast<uint8_t>(run.streams.held[i]));
  run.streams.match_index = 0;
}

}  // namespace

void toc_put(DocumentRun& run, uint8_t b) {
  run.streams.toc_stream.buffer[run.streams.toc_stream.count++] = b;
  if (run.streams.toc_stream.count == STREAM_BUFFER_SIZE) toc_flush(run);
}

void body_put_raw(DocumentRun& run, uint8_t b) {
  settle(run);
  run.streams.body_stream.buffer[run.streams.body_stream.count++] = b;
  count_body(run, 1);
  if (run.streams.body_stream.count == STREAM_BUFFER_SIZE) body_flush(run);
}

void body_put(DocumentRun& run, uint8_t b) {
  if (chapter_paging(run) != 1) {
    body_put_raw(run, b);
    return;
  }
  if (static_cast<char>(b) == PAGE_VARIABLE[run.streams.match_index]) {
    run.streams.held[run.streams.match_index++] = static_cast<char>(b);
    if (run.streams.match_index == PAGE_VARIABLE_LENGTH) {
      run.streams.match_index = 0;
      // The held bytes are not written as they stand: a position among them has no place.
      if (run.streams.replacement_sink != nullptr)
        run.streams.replacement_sink(run.streams.replacement_context, run.streams.body_written);
      for (const char* s = PAGE_REPLACEMENT; *s != '\0'; ++s) {
        body_put_raw(run, static_cast<uint8_t>(*s));
      }
    }
    return;
  }
  // The byte that breaks a partial match does not start a new one.
  release_held(run);
  body_put_raw(run, b);
}

namespace {
// Copies a run into a stream's buffer, writing each block that fills.
void put_run(DocumentRun& run, Stream* s, SlotId slot, const uint8_t* p, int32_t n) {
  // Most runs are a few bytes of a heading, a label or a page number.
  constexpr int32_t SHORT_RUN = 16;
  if (n <= SHORT_RUN && n < STREAM_BUFFER_SIZE - s->count) {
    uint8_t* out = s->buffer + s->count;
    if (n >= 8) {
      // Two words that overlap cover any length from 8 to 16.
      memcpy(out, p, 8);
      memcpy(out + n - 8, p + n - 8, 8);
    } else {
      for (int32_t i = 0; i < n; ++i) out[i] = p[i];
    }
    s->count += n > 0 ? n : 0;
    return;
  }
  while (n > 0) {
    int32_t room = STREAM_BUFFER_SIZE - s->count;
    int32_t k = n < room ? n : room;
    memcpy(s->buffer + s->count, p, static_cast<size_t>(k));
    s->count += k;
    p += k;
    n -= k;
    if (s->count == STREAM_BUFFER_SIZE) flush(run, s, slot);
  }
}
}  // namespace

void toc_put_run(DocumentRun& run, const uint8_t* p, int32_t n) {
  put_run(run, &run.streams.toc_stream, SLOT_TOC, p, n);
}

void body_put_run(DocumentRun& run, const uint8_t* p, int32_t n) {
  if (chapter_paging(run) == 1) {
    // Only an ampersand starts a match of the page variable: the bytes before one go out raw.
    while (n > 0) {
      if (run.streams.match_index == 0) {
        const void* q = memchr(p, PAGE_VARIABLE[0], static_cast<size_t>(n));
        int32_t k = q ? static_cast<int32_t>(static_cast<const uint8_t*>(q) - p) : n;
        settle(run);
        count_body(run, k);
        put_run(run, &run.streams.body_stream, SLOT_BODY, p, k);
        p += k;
        n -= k;
        if (n == 0) break;
      }
      body_put(run, *p++);
      --n;
    }
    return;
  }
  settle(run);
  count_body(run, n);
  put_run(run, &run.streams.body_stream, SLOT_BODY, p, n);
}

void body_start_input(DocumentRun& run, const uint8_t* p, int32_t n) {
  if (chapter_paging(run) == 1) {
    body_put_run(run, p, n);
    return;
  }
  count_body(run, n);
  settle(run);
  run.streams.body_pending = p;
  run.streams.body_pending_length = n;
}

void body_settle(DocumentRun& run) {
  settle(run);
}

void index_put(DocumentRun& run, uint8_t b) {
  if (run.streams.index_sink != nullptr) run.streams.index_sink(run.streams.index_sink_context, b);
}

void index_put_run(DocumentRun& run, const uint8_t* p, int32_t n) {
  if (index_enabled(run) != 1 || run.streams.index_sink == nullptr) return;
  for (int32_t i = 0; i < n; ++i) run.streams.index_sink(run.streams.index_sink_context, p[i]);
}

void toc_puts(DocumentRun& run, const char* s) {
  toc_put_run(run, reinterpret_cast<const uint8_t*>(s), static_cast<int32_t>(strlen(s)));
}

void body_puts(DocumentRun& run, const char* s) {
  body_put_run(run, reinterpret_cast<const uint8_t*>(s), static_cast<int32_t>(strlen(s)));
}

void index_puts(DocumentRun& run, const char* s) {
  while (*s != '\0') index_put(run, static_cast<uint8_t>(*s++));
}

void put_masked(DocumentRun& run, int mask, uint8_t b) {
  if (mask & MASK_TOC) toc_put(run, b);
  if (mask & MASK_BODY) body_put(run, b);
  if (mask & MASK_INDEX) index_put(run, b);
}

int body_held(DocumentRun& run) {
  return run.streams.match_index;
}

void toc_flush(DocumentRun& run) {
  flush(run, &run.streams.toc_stream, SLOT_TOC);
}

void toc_take_back(DocumentRun& run) {
  // Through the file, so that the writes of the TOC temporary stay those of a take-back made
  // by seeking it: a failing disk fails at the same write.
  toc_flush(run);
  if (run_failure(run.failure) == 0)
    dos::file_seek(run.files.slots[SLOT_TOC].handle, -1, dos::SEEK_FROM_CURRENT);
}

void body_flush(DocumentRun& run) {
  settle(run);
  flush(run, &run.streams.body_stream, SLOT_BODY);
}

void body_finish(DocumentRun& run) {
  release_held(run);
  body_flush(run);
}

void write_command(DocumentRun& run, int mask, int code, const FormatValue* values, int count) {
  // The text between its two markers.
  uint8_t command[COMMAND_TEXT_SIZE + 2];
  char* text = reinterpret_cast<char*>(command + 1);
  int n = format_template(text, COMMAND_TEXT_SIZE, command_row(code).format, values, count);
  if (n < 0) n = 0;
  if (n > COMMAND_TEXT_SIZE) n = COMMAND_TEXT_SIZE;
  command[0] = COMMAND_MARKER;
  command[n + 1] = COMMAND_MARKER;
  if (mask & MASK_TOC) toc_put_run(run, command, n + 2);
  if (mask & MASK_BODY) body_put_run(run, command, n + 2);
  if (mask & MASK_INDEX) {
    for (int i = 0; i < n + 2; ++i) index_put(run, command[i]);
  }
}

void write_binary_block(DocumentRun& run, int mask, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  constexpr int RULER_SIZE = 132;
  constexpr int BLOCK_SIZE = 64;
  uint8_t ruler[RULER_SIZE];
  memset(ruler, 0xFF, sizeof ruler);
  ruler[0] = COMMAND_MARKER;
  ruler[1] = CODE_RULER;
  ruler[2] = a;
  ruler[3] = b;
  ruler[2 + BLOCK_SIZE] = c;
  ruler[3 + BLOCK_SIZE] = d;
  ruler[RULER_SIZE - 2] = CODE_RULER;
  ruler[RULER_SIZE - 1] = COMMAND_MARKER;
  if (mask & MASK_TOC) toc_put_run(run, ruler, RULER_SIZE);
  if (mask & MASK_BODY) body_put_run(run, ruler, RULER_SIZE);
  if (mask & MASK_INDEX) {
    // The index's second block carries four more bytes after its margins.
    ruler[4 + BLOCK_SIZE] = 1;
    ruler[5 + BLOCK_SIZE] = 3;
    ruler[6 + BLOCK_SIZE] = 1;
    ruler[7 + BLOCK_SIZE] = static_cast<uint8_t>(d / 2 + run.pass_state.accent_value + 3);
    for (uint8_t x : ruler) index_put(run, x);
  }
}

void streams_reset(DocumentRun& run) {
  run.streams.toc_stream.count = 0;
  run.streams.body_stream.count = 0;
  run.streams.body_written = 0;
  run.streams.match_index = 0;
  run.streams.body_pending_length = 0;
}
