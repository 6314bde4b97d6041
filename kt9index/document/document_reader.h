// The input side of the document streams: the buffered byte reader of the document slot, the
// four positions of the current command, the include stack as the reader sees it, the
// command scanner and the copy routines the handlers use.
#pragma once

#include <cstdint>

#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"

/// Bytes of the input buffer; a seek inside it costs nothing.
constexpr int INPUT_BUFFER_SIZE = 32768;
/// Bytes of an include node's path (at most 63 characters).
constexpr int INCLUDE_PATH_SIZE = 64;
/// read_byte and next_command at the end of the input.
constexpr int READ_END = -1;

/// Next byte the scanner examines.
extern int32_t scan_pos;
/// Start of the current command (its marker); handlers advance it as they read.
extern int32_t copy_pos;
/// End of the opening command.
extern int32_t region_start;
/// Marker of the closing command (region_start for a command that is no region).
extern int32_t region_end;

/// One document of the include chain that is waiting for its included document to end.
struct IncludeNode {
  IncludeNode* next;
  int32_t saved_scan_pos;
  char path[INCLUDE_PATH_SIZE];
};
/// Newest node first.
extern IncludeNode* include_stack;
extern int16_t include_depth;

/// Forgets the buffered input (the document slot now holds another file).
void reader_reset();
/// Positions to 0, the include stack emptied, the buffer forgotten.
void reset_positions();
/// The next byte of the input (0..255) or READ_END; the end of an included document returns
/// to the including one first.
int read_byte();
/// Reads up to n bytes of the input into out, as n calls of read_byte would; returns the
/// number read (fewer only at the end of the input).
int32_t read_block(uint8_t* out, int32_t n);
/// The bytes at position as read_byte would give them after seek_to(position), straight from
/// the input buffer: at most *n of them, *n set to how many; null (and *n 0) when the buffer
/// does not hold position. The input position is left at position.
const uint8_t* buffered_at(int32_t position, int32_t* n);
/// Sets the input position.
void seek_to(int32_t position);
/// Scans on from scan_pos, copying text; the code of the next command (1..0x7F), 0 for one
/// that goes to row 0x00, or READ_END. The input is left at the command's marker.
int next_command();
/// Puts count bytes of the input into the streams of mask, advancing copy_pos; stops early
/// at the end of the input.
void copy_out(int mask, int32_t count);
/// Reads the first decimal number of the current command's parameter text, putting the bytes
/// read into the streams of mask; 0 when the text has no digit.
int16_t read_number(int mask);
/// Goes back to the including document (the node's path and position); false when the
/// include stack is empty. When the includer cannot be opened, its input simply ends.
bool return_to_including();
/// Enters the included document path (the current document waits on the include stack at
/// scan_pos): opens it and skips its header, everything up to and including the end-of-header
/// command, when it begins with a command. A header that never ends goes back to the includer
/// at once. False when path cannot be opened (reading goes on in the includer) or no memory is
/// left (the run's failure recorded).
/// REQUIRES: path fits a slot's name and the current document's name fits an include node.
bool enter_include(const char* path);
/// Opens base + ext in slot: mode 0 to read, 3 to create (emptying an existing file). On
/// failure (a name over 79 characters included) shows message 2 on the status row.
bool open_slot(SlotId slot, const char* base, const char* ext, int mode);
