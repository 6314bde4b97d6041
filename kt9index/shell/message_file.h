// The generator's message file kt9index.ovr: finding it (current directory, PATH, the
// program's own directory), its index table and the one message buffer. Every word the
// program shows comes from here by number; only the two reports that the file cannot be
// opened or read are built in. Either failure is written at once and kept as the exit status
// the driver ends the program with; after it every text is empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/file.h"

/// Entries of msg_indexes: message numbers 0 to 599.
constexpr int MSG_TABLE_MAX = 600;
/// Bytes of the message buffer, the text's zero byte included.
constexpr int MSG_TEXT_MAX = 2000;
/// Longest path tried when looking along PATH; a longer one counts as not found.
constexpr int MSG_PATH_MAX = 127;

/// Exit status after "Cannot open message file".
constexpr int MSG_OPEN_STATUS = 1;
/// Exit status after "Cannot read message file".
constexpr int MSG_READ_STATUS = 255;

/// The message file's part of a run: its handle, its index table and the one message buffer.
struct MessageFile {
  int16_t msg_handle = dos::CLOSED;
  uint16_t msg_highest = 0;
  uint16_t msg_indexes[MSG_TABLE_MAX] = {};
  /// One byte more than the largest text, so that the buffer always ends in a zero byte.
  char msg_buffer[MSG_TEXT_MAX + 1] = {};
  /// MSG_OPEN_STATUS or MSG_READ_STATUS once the file could not be opened or read; 0 before.
  int failed_status = 0;
};

/// Opens name from the current directory, then each directory of PATH, then the program's own
/// directory; returns the handle or dos::CLOSED. Each path tried is added to searched when it
/// is given.
int16_t find_on_path(const char* name, int mode, std::vector<std::string>* searched = nullptr);

/// Finds and opens the message file and reads its index table; false (the report written and
/// failed_status set) when it cannot be opened or read.
bool msg_init(MessageFile& messages, const char* name);

/// Text of message n, in the message buffer (overwritten by the next call). An absent or
/// unreadable message writes the report and sets failed_status (unless an earlier failure did)
/// and gives an empty text, as every call after a failure does.
const char* msg_get(MessageFile& messages, int n);

/// Closes the message file and forgets its table (tests start again with msg_init).
void msg_close(MessageFile& messages);
