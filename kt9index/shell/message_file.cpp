#include "kt9index/shell/message_file.h"

#include <cstring>
#include <string>

#include "kt9index/document/message_format.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

namespace {

int16_t msg_handle = dos::CLOSED;
uint16_t msg_highest = 0;
uint16_t msg_indexes[MSG_TABLE_MAX];
// One byte more than the largest text, so that the buffer always ends in a zero byte.
char msg_buffer[MSG_TEXT_MAX + 1];

[[noreturn]] void cannot_read() {
  dos::write_stdout("Cannot read message file\r\n");
  dos::terminate(MSG_READ_STATUS);
}

int16_t try_open(const std::string& path, int mode) {
  if (path.empty() || path.size() > static_cast<size_t>(MSG_PATH_MAX)) return dos::CLOSED;
  return dos::file_open(path.c_str(), mode);
}

std::string join_dir(const std::string& dir, const char* name) {
  std::string path = dir;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path + name;
}

uint16_t read_word_at(int32_t offset) {
  uint8_t b[2];
  if (dos::file_seek(msg_handle, offset, dos::SEEK_FROM_START) != offset ||
      dos::file_read(msg_handle, b, 2) != 2) {
    cannot_read();
  }
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

int16_t find_on_path(const char* name, int mode) {
  int16_t h = try_open(name, mode);
  if (h >= dos::FIRST_HANDLE) return h;
  if (const char* path = dos::env_get("PATH")) {
    for (const std::string& dir : dos::split_dir_list(path)) {
      h = try_open(join_dir(dir, name), mode);
      if (h >= dos::FIRST_HANDLE) return h;
    }
  }
  std::string own = dos::program_dir();
  if (!own.empty()) {
    h = try_open(join_dir(own, name), mode);
    if (h >= dos::FIRST_HANDLE) return h;
  }
  return dos::CLOSED;
}

void msg_init(const char* name) {
  msg_close();
  msg_handle = find_on_path(name, dos::OPEN_READ);
  if (msg_handle < dos::FIRST_HANDLE) {
    msg_handle = dos::CLOSED;
    dos::write_stdout("Cannot open message file\r\n");
    dos::terminate(MSG_OPEN_STATUS);
  }
  read_word_at(0x42);
  msg_highest = read_word_at(0x40);
  if (msg_highest >= MSG_TABLE_MAX) cannot_read();
  uint8_t raw[MSG_TABLE_MAX * 2];
  int32_t want = (msg_highest + 1) * 2;
  int32_t got = dos::file_seek(msg_handle, 0x44, dos::SEEK_FROM_START) == 0x44
                    ? dos::file_read(msg_handle, raw, static_cast<uint32_t>(want))
                    : -1;
  if (got != want) {
    char line[120];
    FormatValue v[] = {FormatValue::word(got < 0 ? 0 : got), FormatValue::word(msg_highest),
                       FormatValue::dword(static_cast<int32_t>(
                           reinterpret_cast<uintptr_t>(msg_indexes) & 0x7FFFFFFF))};
    format_template(line, sizeof line, "msg_init: i = %d, msg_highest = %d, msg_indexes = %lxH\r\n",
                    v, 3);
    dos::write_stdout(line);
    cannot_read();
  }
  for (int i = 0; i <= msg_highest; ++i) {
    msg_indexes[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
}

const char* msg_get(int n) {
  if (n < 0 || n >= MSG_TABLE_MAX || msg_handle == dos::CLOSED || msg_indexes[n] == 0) {
    cannot_read();
  }
  int32_t at = msg_indexes[n];
  int16_t length = static_cast<int16_t>(read_word_at(at));
  int32_t size = length < 0 ? -static_cast<int32_t>(length) : length;
  if (size > MSG_TEXT_MAX) cannot_read();
  if (dos::file_read(msg_handle, msg_buffer, static_cast<uint32_t>(size)) != size) cannot_read();
  msg_buffer[size] = '\0';
  if (length < 0) read_word_at(at + 2 + size);
  return msg_buffer;
}

void msg_close() {
  if (msg_handle != dos::CLOSED) dos::file_close(msg_handle);
  msg_handle = dos::CLOSED;
  msg_highest = 0;
  memset(msg_indexes, 0, sizeof msg_indexes);
}
