// The output side of the document streams: the TOC, body and index streams with their
// buffers, the page-variable substitution of the body stream, and the writers of whole
// commands and rulers. A short write of the TOC or body stream is the run's failure (message
// 102); after any failure the streams write nothing more.
#pragma once

#include <cstdint>

#include "kt9index/document/message_format.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"

/// Bytes of each stream's buffer: a multiple of the 512-byte blocks the streams were built
/// for, large enough that a long document costs few writes.
constexpr int STREAM_BUFFER_SIZE = 32768;
/// Bytes of the text a command is formatted into.
constexpr int COMMAND_TEXT_SIZE = 1024;
/// The page variable and what the body stream puts in its place.
constexpr char PAGE_VARIABLE[] = "&%PAGE&";
constexpr char PAGE_REPLACEMENT[] = "&PREFIX&&%PAGE&";

/// Bytes put into the body stream since the pass began.
extern int32_t body_written;

void toc_put(uint8_t b);
/// Through the page-variable substitution (when chapter_paging is 1).
void body_put(uint8_t b);
void body_put_raw(uint8_t b);
/// The index stream: its bytes go to index_sink (the index entry collection's, which types the
/// header into the index store when an index is made).
void index_put(uint8_t b);
/// Where the index stream's bytes go; null for nowhere.
extern void (*index_sink)(void* context, uint8_t b);
extern void* index_sink_context;
/// Puts n bytes as toc_put and body_put would, one run at a time.
void toc_put_run(const uint8_t* p, int32_t n);
void index_put_run(const uint8_t* p, int32_t n);
void body_put_run(const uint8_t* p, int32_t n);
/// Bytes of the reader's buffer put into the body stream and not yet copied into its buffer:
/// one run, which the runs that continue it in memory lengthen.
extern const uint8_t* body_pending;
extern int32_t body_pending_length;
/// body_put_input of a run that does not continue the pending one.
void body_start_input(const uint8_t* p, int32_t n);
/// Puts n bytes of the reader's buffer into the body stream as body_put_run would.
/// REQUIRES: the bytes stay in place until body_settle.
inline void body_put_input(const uint8_t* p, int32_t n) {
  if (body_pending_length > 0 && body_pending + body_pending_length == p && chapter_paging() != 1) {
    body_pending_length += n;
    body_written += n;
    return;
  }
  body_start_input(p, n);
}
/// Copies the runs body_put_input holds into the stream's buffer (before the reader's buffer
/// changes).
void body_settle();
void toc_puts(const char* s);
void body_puts(const char* s);
void index_puts(const char* s);
/// Puts one byte into every stream of mask (TOC, body through the substitution, index).
void put_masked(int mask, uint8_t b);

/// Bytes held by a partial match of the page variable; they reach the body stream before any
/// later byte, so a position in the body document is body_written + body_held().
int body_held();

void toc_flush();
/// Takes back the byte last put into the TOC stream (one put since the stream began).
void toc_take_back();
void body_flush();
/// Writes out the bytes held by a partial match of the page variable, then flushes.
void body_finish();

/// Writes one whole command of code, its text formatted from the row's format with values.
void write_command(int mask, int code, const FormatValue* values, int count);
/// Writes the 132-byte ruler command with margins a, b (first block) and c, d (second).
void write_binary_block(int mask, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

/// Empties the buffers and the substitution state (each run and test starts afresh).
void streams_reset();
