// The input side of the document streams: the buffered byte reader of the document slot, the
// four positions of the current command, the include stack as the reader sees it, the
// command scanner and the copy routines the handlers use.
#pragma once

#include <cstdint>

#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"

/// Bytes of the input buffer; a seek inside it costs nothing.
constexpr int INPUT_BUFFER_SIZE = 32768;
/// Bytes of an include node's path: any name a slot holds.
constexpr int INCLUDE_PATH_SIZE = SLOT_NAME_SIZE;
/// read_byte and next_command at the end of the input.
constexpr int READ_END = -1;

/// Next byte the scanner examines.
/// Start of the current command (its marker); handlers advance it as they read.
/// End of the opening command.
/// Marker of the closing command (region_start for a command that is no region).

/// One document of the include chain that is waiting for its included document to end.
struct IncludeNode {
  IncludeNode* next;
  int32_t saved_scan_pos;
  char path[INCLUDE_PATH_SIZE];
};
/// Newest node first.

/// The reader's part of a run: the positions of the scan, the include chain, the input
/// buffer and the kept bytes of a command that an included document ended inside of.
struct DocumentReader {
  DocumentReader() = default;
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;
  /// Frees the kept bytes and the include chain.
  ~DocumentReader();
  /// Next byte the scanner examines.
  int32_t scan_pos = 0;
  /// Start of the current command (its marker); handlers advance it as they read.
  int32_t copy_pos = 0;
  /// End of the opening command.
  int32_t region_start = 0;
  /// Marker of the closing command (region_start for a command that is no region).
  int32_t region_end = 0;
  /// The include chain, newest node first.
  IncludeNode* include_stack = nullptr;
  int16_t include_depth = 0;
  /// Set while an included document is being opened: its end does not return to the includer.
  bool include_opening = false;
  uint8_t input_buffer[INPUT_BUFFER_SIZE] = {};
  /// The bytes the buffer serves: input_buffer, or the kept bytes of a command that began in
  /// an included document which ended inside it.
  const uint8_t* buffer_bytes = input_buffer;
  int32_t buffer_start = 0;  ///< file offset of buffer_bytes[0]
  int32_t buffer_length = 0;
  /// Index of the next byte in the buffer; the position is start + cursor.
  int32_t cursor = 0;
  int16_t buffer_handle = -1;
  /// Bytes read from files into the buffer so far, every document of the run alike (the
  /// progress of a pass is the growth of this count).
  int64_t bytes_read = 0;
  /// The kept bytes of a command (see document_reader.cpp).
  uint8_t* kept = nullptr;
  int32_t kept_length = 0;
  int32_t kept_cap = 0;
  bool kept_overflow = false;
  bool keeping = false;    ///< a command is being scanned
  int32_t keep_from = 0;   ///< where the command's bytes in the current file begin
  bool replaying = false;  ///< positions [replay_start, replay_end) are served from kept
  int32_t replay_start = 0;
  int32_t replay_end = 0;
};

struct DocumentRun;

/// Forgets the buffered input (the document slot now holds another file).
void reader_reset(DocumentRun& run);
/// Positions to 0, the include stack emptied, the buffer forgotten.
void reset_positions(DocumentRun& run);
/// The next byte of the input (0..255) or READ_END; the end of an included document returns
/// to the including one first.
int read_byte(DocumentRun& run);
/// Reads up to n bytes of the input into out, as n calls of read_byte would; returns the
/// number read (fewer only at the end of the input).
int32_t read_block(DocumentRun& run, uint8_t* out, int32_t n);
/// The bytes at position as read_byte would give them after seek_to(position), straight from
/// the input buffer: at most *n of them, *n set to how many; null (and *n 0) when the buffer
/// does not hold position. The input position is left at position.
const uint8_t* buffered_at(DocumentRun& run, int32_t position, int32_t* n);
/// Sets the input position.
void seek_to(DocumentRun& run, int32_t position);
/// Where the reading stands in the current document: in a handler, the offset of its
/// command's marker.
int32_t reading_offset(const DocumentRun& run);
/// Scans on from scan_pos, copying text; the code of the next command (1..0x7F), 0 for one
/// that goes to row 0x00, or READ_END. The input is left at the command's marker.
int next_command(DocumentRun& run);
/// Puts count bytes of the input into the streams of mask, advancing copy_pos; stops early
/// at the end of the input.
void copy_out(DocumentRun& run, int mask, int32_t count);
/// Reads the first decimal number of the current command's parameter text, putting the bytes
/// read into the streams of mask; 0 when the text has no digit.
int16_t read_number(DocumentRun& run, int mask);
/// Goes back to the including document (the node's path and position); false when the
/// include stack is empty. When the includer cannot be opened, its input simply ends.
bool return_to_including(DocumentRun& run);
/// Enters the included document path (the current document waits on the include stack at
/// scan_pos): opens it and skips its header, everything up to and including the end-of-header
/// command, when it begins with a command. A header that never ends goes back to the includer
/// at once. False when path cannot be opened (reading goes on in the includer) or no memory is
/// left (the run's failure recorded).
/// REQUIRES: path fits a slot's name and the current document's name fits an include node.
bool enter_include(DocumentRun& run, const char* path);
/// Opens base + ext in slot: mode 0 to read, 3 to create a temporary (create_temporary). On
/// failure (a name longer than a slot holds included) shows message 2 on the status row.
bool open_slot(DocumentRun& run, SlotId slot, const char* base, const char* ext, int mode);
