// The locator's message file "vazaz.ovr": its head (offset table and key translation table),
// the display of a message as positioned screen lines, the error line through which every error
// is reported, and the key translation that produces the command codes. The file is opened once
// and stays open; each display seeks and reads its section again.
#pragma once

#include <cstdint>
#include <string>

#include "kt9loc/shell/search_path.h"

namespace kt9loc {

/// Name of the message file.
constexpr const char* MESSAGE_FILE_NAME = "vazaz.ovr";
/// Sizes of the head's three parts, read in this order from offset 0.
constexpr int MESSAGE_TABLE_ENTRIES = 128;
constexpr int MESSAGE_TABLE_BYTES = MESSAGE_TABLE_ENTRIES * 4;
constexpr int MESSAGE_UNUSED_BYTES = 28;
constexpr int KEY_PAIRS = 9;
constexpr int KEY_TABLE_BYTES = KEY_PAIRS * 2;
/// Largest section of one message.
constexpr int MESSAGE_SECTION_MAX = 2048;
/// Row of the error line.
constexpr int ERROR_ROW = 12;

/// Why the message file could not be had, for the start-up report.
struct MessageFileReport {
  SearchTrace trace;   ///< every candidate tried, the one that opened last
  bool found = false;  ///< a file opened, but its head could not be read
};

/// Opens the message file along the search path (extra_path is the seventh argument) and reads
/// its head. Returns 0, or -1 when the file is missing or a read of the head returned no data;
/// then *report (when given) says which.
int open_message_file(const char* extra_path, MessageFileReport* report = nullptr);
/// Uses an already open handle as the message file and reads its head (tests); 0 or -1.
int read_message_head(int16_t handle);
/// Closes the message file.
void close_message_file();
/// The start-up report on standard error: which file, and every place looked at.
std::string message_file_report_text(const MessageFileReport& report);
/// The built-in start-up report on the screen: beep, the notice at row 11 with the places
/// below it, a wait for one key.
void message_file_failure(uint8_t normal_attr, const MessageFileReport& report = {});

/// Shows every record of message n: kind-0 lines in first_attr, kind-1 lines in second_attr.
/// Returns the column one blank after the last record's text, or -1 after a read failure.
int show_message(int n, uint8_t first_attr, uint8_t second_attr);
/// Reports message n on row 12 with a beep and waits for Escape; row 12 is left cleared.
void error_line(int n);
/// The message last reported on the error line (0 when none has been) and how many have been
/// reported since start-up; the fault tests read them.
int last_error_line();
int error_lines_reported();
/// The key translation table applied to a key code.
int translate_key(int key);

}  // namespace kt9loc
