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
/// Bytes of the page variable.
constexpr int PAGE_VARIABLE_LENGTH = sizeof PAGE_VARIABLE - 1;

/// One buffered output stream.
struct Stream {
  uint8_t buffer[STREAM_BUFFER_SIZE];
  int32_t count = 0;
};

/// The streams' part of a run: the TOC and body buffers, the body stream's substitution of
/// the page variable, the input run the body stream copies without a copy of its own, and
/// where the index stream's bytes go.
struct OutputStreams {
  Stream toc_stream, body_stream;
  /// Bytes written to the body temporary so far (the body stream's position).
  int32_t body_written = 0;
  /// Input bytes the body stream owes, still in the reader's buffer.
  const uint8_t* body_pending = nullptr;
  int32_t body_pending_length = 0;
  /// Body-stream substitution: bytes of a partial match of the page variable.
  char held[PAGE_VARIABLE_LENGTH] = {};
  int match_index = 0;
  /// Takes each byte of the index stream (the index collection's, installed by the driver
  /// with the run as context); null for none.
  void (*index_sink)(void* context, uint8_t b) = nullptr;
  void* index_sink_context = nullptr;
  /// Told, when held bytes complete the page variable, the body position where its
  /// replacement starts (that of the first held byte), so that a position taken inside the
  /// held bytes can move there (the body pass's open page references); null for no one.
  void (*replacement_sink)(void* context, int32_t start) = nullptr;
  void* replacement_context = nullptr;
};

struct DocumentRun;

/// Bytes put into the body stream since the pass began.

void toc_put(DocumentRun& run, uint8_t b);
/// Through the page-variable substitution (when chapter_paging is 1).
void body_put(DocumentRun& run, uint8_t b);
void body_put_raw(DocumentRun& run, uint8_t b);
/// The index stream: its bytes go to index_sink (the index entry collection's, which types the
/// head of the index document into the index store when an index is made).
void index_put(DocumentRun& run, uint8_t b);
/// Where the index stream's bytes go; null for nowhere.
/// Puts n bytes as toc_put and body_put would, one run at a time.
void toc_put_run(DocumentRun& run, const uint8_t* p, int32_t n);
void index_put_run(DocumentRun& run, const uint8_t* p, int32_t n);
void body_put_run(DocumentRun& run, const uint8_t* p, int32_t n);
/// Bytes of the reader's buffer put into the body stream and not yet copied into its buffer:
/// one run, which the runs that continue it in memory lengthen.
/// body_put_input of a run that does not continue the pending one.
void body_start_input(DocumentRun& run, const uint8_t* p, int32_t n);
/// Puts n bytes of the reader's buffer into the body stream as body_put_run would.
/// REQUIRES: the bytes stay in place until body_settle.
/// Copies the runs body_put_input holds into the stream's buffer (before the reader's buffer
/// changes).
void body_settle(DocumentRun& run);
void toc_puts(DocumentRun& run, const char* s);
void body_puts(DocumentRun& run, const char* s);
void index_puts(DocumentRun& run, const char* s);
/// Puts one byte into every stream of mask (TOC, body through the substitution, index).
void put_masked(DocumentRun& run, int mask, uint8_t b);

/// Bytes held by a partial match of the page variable; they reach the body stream before any
/// later byte, so a position in the body document is body_written + body_held(). When they go
/// on to complete the page variable they become its replacement, and replacement_sink hears
/// where it starts.
int body_held(DocumentRun& run);

void toc_flush(DocumentRun& run);
/// Takes back the byte last put into the TOC stream (one put since the stream began).
void toc_take_back(DocumentRun& run);
void body_flush(DocumentRun& run);
/// Writes out the bytes held by a partial match of the page variable, then flushes.
void body_finish(DocumentRun& run);

/// Writes one whole command of code, its text formatted from the row's format with values.
void write_command(DocumentRun& run, int mask, int code, const FormatValue* values, int count);
/// Writes the 132-byte ruler command with margins a, b (first block) and c, d (second).
void write_binary_block(DocumentRun& run, int mask, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

/// Empties the buffers and the substitution state (each run and test starts afresh).
void streams_reset(DocumentRun& run);
