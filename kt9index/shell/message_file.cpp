/*
 * Finds the message file, loads its index table and fetches texts by number into one shared
 * buffer. msg_init must succeed before msg_get can give a text: it leaves the file open and the
 * table filled, and msg_get seeks to the offset found there. Read failures meet in cannot_read,
 * and the recorded status then blocks further reading until msg_init clears it.
 */
#include "kt9index/shell/message_file.h"

#include <cstring>
#include <string>

#include "kt9index/document/message_format.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

namespace {

// Records that the file cannot be read; false, for the caller to return.
bool cannot_read(MessageFile& m) {
  // Only the first failure is reported and keeps its status: after a failed open, later calls
  // leave MSG_OPEN_STATUS in place.
  if (m.failed_status == 0) {
    dos::write_stdout("Cannot read message file\r\n");
    m.failed_status = MSG_READ_STATUS;
  }
  // Emptied on every failure, so that a partly read text is not handed out.
  m.msg_buffer[0] = '\0';
  return false;
}

int16_t try_open(const std::string& path, int mode, std::vector<std::string>* searched) {
  // Noted before the length check, so a path that is too long to be tried still appears in the
  // report.
  if (searched != nullptr && !path.empty()) searched->push_back(path);
  if (path.empty() || path.size() > static_cast<size_t>(MSG_PATH_MAX)) return dos::CLOSED;
  return dos::file_open(path.c_str(), mode);
}

std::string join_dir(const std::string& dir, const char* name) {
  std::string path = dir;
  // The separator the directory itself uses, so that a reported path reads as it was given.
  char separator =
      dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos ? '/' : '\\';
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += separator;
  return path + name;
}

// The word at offset; false (the failure recorded) when it cannot be read.
bool read_word_at(MessageFile& m, int32_t offset, uint16_t* word) {
  uint8_t b[2];
  // On success the file position is left just after the word, where msg_get goes on to read the
  // text.
  if (dos::file_seek(m.msg_handle, offset, dos::SEEK_FROM_START) != offset ||
      dos::file_read(m.msg_handle, b, 2) != 2) {
    return cannot_read(m);
  }
  *word = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace

int16_t find_on_path(const char* name, int mode, std::vector<std::string>* searched) {
  int16_t h = try_open(name, mode, searched);
  if (h >= dos::FIRST_HANDLE) return h;
  if (const char* path = dos::env_get("PATH")) {
    for (const std::string& dir : dos::split_dir_list(path)) {
      h = try_open(join_dir(dir, name), mode, searched);
      if (h >= dos::FIRST_HANDLE) return h;
    }
  }
  std::string own = dos::program_dir();
  if (!own.empty()) {
    h = try_open(join_dir(own, name), mode, searched);
    if (h >= dos::FIRST_HANDLE) return h;
  }
  return dos::CLOSED;
}

bool msg_init(MessageFile& m, const char* name) {
  // Closing also zeroes the table. The loop below fills it only up to msg_highest, and msg_get
  // takes a zero entry as an absent message.
  msg_close(m);
  m.failed_status = 0;
  std::vector<std::string> searched;
  m.msg_handle = find_on_path(name, dos::OPEN_READ, &searched);
  if (m.msg_handle < dos::FIRST_HANDLE) {
    m.msg_handle = dos::CLOSED;
    // Which file, and every place it was looked for, on the screen's stream and on the error
    // stream (a script may keep only one of them).
    std::string report = "Cannot open message file " + std::string(name) + "; looked for:\r\n";
    for (const std::string& path : searched) report += "  " + path + "\r\n";
    dos::write_stdout(report.c_str());
    dos::write_stderr(
        (dos::program_title() + ": cannot open the message file " + name + "; looked for:\n")
            .c_str());
    for (const std::string& path : searched) dos::write_stderr(("  " + path + "\n").c_str());
    m.failed_status = MSG_OPEN_STATUS;
    return false;
  }
  uint16_t word = 0;
  if (!read_word_at(m, 0x42, &word) || !read_word_at(m, 0x40, &m.msg_highest)) return false;
  // This is the highest number, not a count: 599 needs 600 entries, or 1200 bytes, and exactly
  // fills raw; 600 would overrun it.
  if (m.msg_highest >= MSG_TABLE_MAX) return cannot_read(m);
  uint8_t raw[MSG_TABLE_MAX * 2];
  int32_t want = (m.msg_highest + 1) * 2;
  int32_t got = dos::file_seek(m.msg_handle, 0x44, dos::SEEK_FROM_START) == 0x44
                    ? dos::file_read(m.msg_handle, raw, static_cast<uint32_t>(want))
                    : -1;
  if (got != want) {
    char line[120];
    FormatValue v[] = {FormatValue::word(got < 0 ? 0 : got), FormatValue::word(m.msg_highest),
                       FormatValue::dword(static_cast<int32_t>(
                           reinterpret_cast<uintptr_t>(m.msg_indexes) & 0x7FFFFFFF))};
    format_template(line, sizeof line, "msg_init: i = %d, msg_highest = %d, msg_indexes = %lxH\r\n",
                    v, 3);
    dos::write_stdout(line);
    return cannot_read(m);
  }
  for (int i = 0; i <= m.msg_highest; ++i) {
    m.msg_indexes[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  return true;
}

const char* msg_get(MessageFile& m, int n) {
  // The range tests must come before the table is indexed.
  if (m.failed_status != 0 || n < 0 || n >= MSG_TABLE_MAX || m.msg_handle == dos::CLOSED ||
      m.msg_indexes[n] == 0) {
    cannot_read(m);
    return m.msg_buffer;
  }
  int32_t at = m.msg_indexes[n];
  uint16_t word = 0;
  if (!read_word_at(m, at, &word)) return m.msg_buffer;
  // The sign is a flag and the magnitude the size: 0xFFF4 is -12, a text of 12 bytes. Widening
  // before the negation turns -32768 into 32768, which the size check then refuses.
  int16_t length = static_cast<int16_t>(word);
  int32_t size = length < 0 ? -static_cast<int32_t>(length) : length;
  if (size > MSG_TEXT_MAX ||
      dos::file_read(m.msg_handle, m.msg_buffer, static_cast<uint32_t>(size)) != size) {
    cannot_read(m);
    return m.msg_buffer;
  }
  m.msg_buffer[size] = '\0';
  // A negative length means one more word after the text. It must be readable, or the text is
  // emptied: a record at 0x100 with length -12 has it at 0x10E.
  if (length < 0 && !read_word_at(m, at + 2 + size, &word)) return m.msg_buffer;
  return m.msg_buffer;
}

// Can be repeated. failed_status is kept, so the status can still be read after closing.
void msg_close(MessageFile& m) {
  if (m.msg_handle != dos::CLOSED) dos::file_close(m.msg_handle);
  m.msg_handle = dos::CLOSED;
  m.msg_highest = 0;
  memset(m.msg_indexes, 0, sizeof m.msg_indexes);
}
