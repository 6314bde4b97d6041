/*
 * Keeps one open message file in a function-local static and serves messages and key translations
 * from it. open_message_file finds the file and read_message_head loads its tables; after that
 * show_message takes two neighbouring offsets, reads the section between them into a local buffer
 * and draws its records. error_line wraps this in a clear, show, wait and clear sequence on one
 * row. Before a head is loaded, or after closing, messages end in the read failure notice and keys
 * pass through unchanged. The two start-up failure functions work from the report alone, with
 * built-in text.
 */
#include "kt9loc/shell/message_file.h"

#include <cstring>
#include <string>

#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "kt9loc/shell/search_path.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"
#include "platform/pc/screen.h"
#include "platform/term/backend.h"

namespace kt9loc {

namespace {

// A record's head: message number, row, column, kind, each 16 bits; the text and NUL follow.
constexpr int RECORD_HEAD = 8;
// Message n ends where message n + 1 starts, so the last of the 128 offsets, entry 127, serves
// only as the end of message 126.
constexpr int HIGHEST_MESSAGE = MESSAGE_TABLE_ENTRIES - 2;

// The default values are the closed state; assigning a fresh MessageFile drops the handle and both
// tables together, but does not close the handle.
struct MessageFile {
  int16_t handle = dos::CLOSED;
  uint32_t offsets[MESSAGE_TABLE_ENTRIES] = {};
  uint8_t keys[KEY_TABLE_BYTES] = {};
};

MessageFile& message_file() {
  static MessageFile file;
  return file;
}

// Builds the value from single bytes, low byte first, because a record may start at an odd
// address. The cast restores the sign: FF FF gives -1.
int16_t int16_at(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

// Takes one key whatever it is and returns -1, so that callers can report and leave in a single
// return statement.
int read_failure() {
  beep();
  write_text(READ_FAILURE_ROW, 0, 0, parameters().normal_attr,
             "Unable to read the message file. Press Escape");
  read_key_ack(KEY_ESCAPE);
  return -1;
}

}  // namespace

// Replaces the state without closing an earlier handle, so close_message_file has to come first
// when a file is open. A read fails only when it yields no data; a key table cut short is accepted
// and its remaining bytes stay zero.
int read_message_head(int16_t handle) {
  MessageFile& file = message_file();
  file = MessageFile{};
  // Stored before the first read, so that close_message_file can still close the handle when the
  // head turns out to be unreadable.
  file.handle = handle;
  uint8_t table[MESSAGE_TABLE_BYTES] = {};
  uint8_t unused[MESSAGE_UNUSED_BYTES];
  if (dos::file_seek(handle, 0, dos::SEEK_FROM_START) != 0) return -1;
  if (dos::file_read(handle, table, sizeof table) <= 0) return -1;
  if (dos::file_read(handle, unused, sizeof unused) <= 0) return -1;
  if (dos::file_read(handle, file.keys, sizeof file.keys) <= 0) return -1;
  for (int i = 0; i < MESSAGE_TABLE_ENTRIES; ++i) {
    const uint8_t* p = table + 4 * i;
    // The top byte is widened to unsigned before the shift, since 0x80 or more moved up by 24 bits
    // would not fit a signed int.
    file.offsets[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  return 0;
}

int open_message_file(const char* extra_path, MessageFileReport* report) {
  MessageFileReport own;
  if (report == nullptr) report = &own;
  *report = MessageFileReport{};
  int16_t handle;
  if (open_on_search_path(MESSAGE_FILE_NAME, extra_path, &handle, &report->trace) != 0) return -1;
  if (read_message_head(handle) != 0) {
    // The handle is already in the shared state here, so this closes the file and also wipes a
    // half-read head.
    close_message_file();
    report->found = true;
    return -1;
  }
  return 0;
}

void close_message_file() {
  MessageFile& file = message_file();
  if (file.handle != dos::CLOSED) dos::file_close(file.handle);
  file = MessageFile{};
}

std::string message_file_report_text(const MessageFileReport& report) {
  std::string text;
  // The opened candidate is the last one in the trace, hence back(), which needs a trace that is
  // not empty.
  if (report.found && !report.trace.empty()) {
    text = std::string("kt9loc: the message file ") + report.trace.back().candidate +
           " cannot be read: its head (the offset and key tables) is incomplete\n";
    return text;
  }
  text = std::string("kt9loc: the message file ") + MESSAGE_FILE_NAME +
         " was not found; looked for it as:\n";
  for (const SearchStep& step : report.trace) {
    text += "  " + step.candidate + "  (" + search_place_name(step.place);
    if (step.too_long) text += "; not tried: longer than a DOS path may be";
    text += ")\n";
  }
  return text;
}

void message_file_failure(uint8_t normal_attr, const MessageFileReport& report) {
  beep();
  if (report.found) {
    write_text(START_FAILURE_ROW, 0, 0, normal_attr,
               "Error reading message file. Press a key to abort.");
    if (!report.trace.empty())
      write_text(START_FAILURE_ROW + 1, 0, 0, normal_attr, report.trace.back().candidate.c_str());
  } else {
    std::string notice =
        std::string("Message file ") + MESSAGE_FILE_NAME + " not found. Press a key to abort.";
    write_text(START_FAILURE_ROW, 0, 0, normal_attr, notice.c_str());
    write_text(START_FAILURE_ROW + 1, 0, 0, normal_attr, "Looked for it as:");
    // One place a row below the notice, as many as the screen holds.
    int row = START_FAILURE_ROW + 2;
    const size_t places = report.trace.size();
    for (size_t i = 0; i < places && row < SCREEN_ROWS; ++i, ++row) {
      // The last row names a place only if it is the final one; otherwise it gives the count, this
      // place included. With 20 places listed from row 13, row 24 is reached at i = 11 and says 9
      // more.
      if (row == SCREEN_ROWS - 1 && i + 1 < places) {
        std::string more = "... and " + std::to_string(places - i) + " more (see standard error)";
        write_text(row, 2, 0, normal_attr, more.c_str());
        break;
      }
      write_text(row, 2, 0, normal_attr, report.trace[i].candidate.c_str());
    }
  }
  read_key_ack(KEY_ESCAPE);
}

int show_message(int n, uint8_t first_attr, uint8_t second_attr) {
  MessageFile& file = message_file();
  if (n < 0 || n > HIGHEST_MESSAGE || file.handle == dos::CLOSED) return read_failure();
  uint32_t start = file.offsets[n];
  uint32_t end = file.offsets[n + 1];
  // Offsets that run backwards, or past what a seek can reach, give no section.
  if (end <= start || start > INT32_MAX) return read_failure();
  uint32_t length = end - start;
  if (length > MESSAGE_SECTION_MAX) length = MESSAGE_SECTION_MAX;
  if (dos::file_seek(file.handle, static_cast<int32_t>(start), dos::SEEK_FROM_START) < 0)
    return read_failure();
  uint8_t section[MESSAGE_SECTION_MAX];
  int32_t got = dos::file_read(file.handle, section, length);
  if (got <= 0) return read_failure();

  int end_column = -2;  // -1 comes back when no record belongs to the message
  // A record needs its 8 head bytes and at least one more for the NUL, which is why the comparison
  // is strict. The bound is what was really read, not the length asked for.
  for (int32_t at = 0; at + RECORD_HEAD < got;) {
    const uint8_t* record = section + at;
    if (int16_at(record) != n) break;
    const uint8_t* text = record + RECORD_HEAD;
    const void* nul = std::memchr(text, 0, static_cast<size_t>(got - at - RECORD_HEAD));
    if (nul == nullptr) break;  // a text not ended inside the section is not shown
    int text_length = static_cast<int>(static_cast<const uint8_t*>(nul) - text);
    int row = int16_at(record + 2), col = int16_at(record + 4), kind = int16_at(record + 6);
    // Set for each complete record, even one of another kind or off the screen, so the returned
    // column follows the last record in file order.
    end_column = col + text_length;
    const char* chars = reinterpret_cast<const char*>(text);
    if (kind == 0) write_text(row, col, 0, first_attr, chars);
    if (kind == 1) write_text(row, col, 0, second_attr, chars);
    // Head, text and NUL: a record with "plain" takes 8 + 5 + 1 = 14 bytes.
    at += RECORD_HEAD + 1 + text_length;
  }
  return end_column + 1;
}

namespace {
// Both values outlive the closing of the message file, as they are kept apart from its state.
int g_last_error = 0;
int g_errors = 0;
}  // namespace

int last_error_line() {
  return g_last_error;
}

int error_lines_reported() {
  return g_errors;
}

namespace {

// Headless, an error line is acknowledged at once and cleared, so nothing of it would reach
// the final screen: it is written to standard error as it is shown ("kt9loc: text").
void copy_error_row_to_stderr() {
  if (term::mode() != term::Mode::HEADLESS) return;
  // Two more than the columns, for the newline and the NUL after a completely filled row.
  constexpr int LINE_SIZE = SCREEN_COLS + 2;
  char line[LINE_SIZE];
  int length = 0;
  for (int col = 0; col < SCREEN_COLS; ++col) {
    const uint8_t ch = pc::screen_get(ERROR_ROW, col).ch;
    line[length++] = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ' ';
  }
  while (length > 0 && line[length - 1] == ' ') --length;
  int first = 0;
  while (first < length && line[first] == ' ') ++first;
  // A blank row has been trimmed to length 0 by now, and nothing is written for it.
  if (first == length) return;
  line[length++] = '\n';
  line[length] = '\0';
  const std::string text = dos::program_title() + ": " + (line + first);
  dos::write_stderr(text.c_str());
}

}  // namespace

// Other keys only beep, and the function returns on Escape alone. If the message cannot be read,
// show_message has already put up its own notice and taken a key; the wait for Escape still
// follows.
void error_line(int n) {
  const Parameters& params = parameters();
  // Recorded before the display, so an error counts even when its text cannot be shown.
  g_last_error = n;
  ++g_errors;
  clear_line(ERROR_ROW, params.normal_attr);
  int col = show_message(n, params.normal_attr, params.highlight_attr);
  // The row has to be copied before the wait, because it is cleared afterwards.
  copy_error_row_to_stderr();
  beep();
  if (col >= 0) set_cursor(ERROR_ROW, col);
  while (read_key_ack(KEY_ESCAPE) != KEY_ESCAPE) beep();
  clear_line(ERROR_ROW, params.normal_attr);
}

int translate_key(int key) {
  const uint8_t* keys = message_file().keys;
  // The first matching pair wins. Table entries are bytes, so a key code of 256 or more matches
  // none and comes back as it is.
  for (int i = 0; i < KEY_PAIRS; ++i)
    if (keys[2 * i] == key) return keys[2 * i + 1];
  return key;
}

}  // namespace kt9loc
