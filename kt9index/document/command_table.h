// The command table: one row for every command code 0x00 to 0x7F, giving whether the command
// carries parameters, whether it opens a region closed by the next command of its code, the
// layout the command writer produces and a name; and the rules that find a command's end.
// This is the syntax of commands alone: the body pass chooses each code's handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kt9index/document/command_codes.h"

/// Rows of the table.
constexpr int COMMAND_ROWS = 128;

/// One row of the table.
struct CommandRow {
  int16_t has_params;
  int16_t paired;
  const char* format;  ///< the bytes between the two markers, as a template
  const char* name;    ///< what the command is ("" for a code the programs only copy)
};

/// The row of code (0x00 to 0x7F; any other code gets row 0x00).
const CommandRow& command_row(int code);

/// The first byte equal to b in p[0..n), or nullptr. Commands and the text between them are
/// mostly short, so the first bytes are looked at one by one before memchr takes over.
inline const uint8_t* find_byte(const uint8_t* p, size_t n, int b) {
  constexpr size_t SHORT_RUN = 16;
  size_t i = 0;
  for (; i < n && i < SHORT_RUN; ++i) {
    if (p[i] == b) return p + i;
  }
  return i < n ? static_cast<const uint8_t*>(memchr(p + i, b, n - i)) : nullptr;
}

/// Outcome of matching a command's end over bytes held in memory.
enum class CommandEnd {
  COMPLETE,    ///< a well-formed command; *length is its size, region included
  NOT_CLOSED,  ///< a plain command not closed by the marker (warning 12)
  NO_END,      ///< the bytes end inside the parameters (warning 13)
  NO_CLOSING,  ///< a region without its closing command (warning 14)
  NOT_COMMAND  ///< no marker at p[0], a code of 0x80 or above, or no code byte
};

/// Finds the end of a command whose marker and code byte x (at most 0x7F) have been read.
/// The source gives the following bytes: in.next() one byte (0..255, or -1 at the end),
/// in.skip_past(b) consumes up to and including the next byte equal to b (false at the end),
/// in.count() the source's position. *opening_end receives the position at the end of the
/// opening command, *closing_at the position of the closing command's marker (both the end of
/// the command when it is no region). With regions false a region command is taken as its
/// opening command alone.
template <class Source>
CommandEnd find_command_end(int x, Source& in, bool regions, int64_t* opening_end,
                            int64_t* closing_at) {
  // Reads until a byte equal to y is followed by the marker; a byte after y that is not the
  // marker goes with it untested. With code_counts, y's own code byte is the first candidate.
  auto skip_to_close = [&](int y, bool code_counts) {
    bool candidate = code_counts;
    for (;;) {
      if (!candidate && !in.skip_past(y)) return false;
      int b = in.next();
      if (b < 0) return false;
      if (b == COMMAND_MARKER) return true;
      candidate = false;
    }
  };
  const CommandRow& row = command_row(x);
  CommandEnd result = CommandEnd::COMPLETE;
  if (row.has_params == 0) {
    if (in.next() != COMMAND_MARKER) result = CommandEnd::NOT_CLOSED;
  } else if (!skip_to_close(x, false)) {
    result = CommandEnd::NO_END;
  }
  *opening_end = *closing_at = in.count();
  if (result == CommandEnd::COMPLETE && regions && row.paired != 0) {
    result = CommandEnd::NO_CLOSING;
    for (;;) {
      if (!in.skip_past(COMMAND_MARKER)) break;
      int y = in.next();
      if (y < 0) break;
      int64_t marker_at = in.count() - 2;
      if (!skip_to_close(y, true)) break;
      if (y == x) {
        *closing_at = marker_at;
        result = CommandEnd::COMPLETE;
        break;
      }
    }
  }
  return result;
}

/// find_command_end over a routine that gives the next byte (0..255, or -1 at the end);
/// *count receives the bytes it took, *opening_end and *closing_at the counts at the end of
/// the opening command and at the closing command's marker.
template <class NextByte>
CommandEnd find_command_end(int x, NextByte&& next, bool regions, int64_t* count,
                            int64_t* opening_end, int64_t* closing_at) {
  struct ByteSource {
    NextByte& read;
    int64_t taken;
    int next() {
      int b = read();
      if (b >= 0) ++taken;
      return b;
    }
    bool skip_past(int b) {
      for (int c; (c = next()) >= 0;) {
        if (c == b) return true;
      }
      return false;
    }
    int64_t count() const { return taken; }
  } in{next, 0};
  CommandEnd result = find_command_end(x, in, regions, opening_end, closing_at);
  *count = in.taken;
  return result;
}

/// Finds where the command at p[0] (its marker) ends with the reader's rules; with regions
/// false a region command is taken as its opening command alone. Sets *length (the bytes
/// taken) and, when given, the offsets of the region's start and of its closing marker.
CommandEnd match_command(const uint8_t* p, int64_t n, bool regions, int64_t* length,
                         int64_t* opening_end = nullptr, int64_t* closing_at = nullptr);
