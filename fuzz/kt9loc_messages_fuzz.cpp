// A hostile "vazaz.ovr": the head read at start-up, the display of every message number and
// the error line, and the key translation of every key code. The error line's waits only
// acknowledge, so the program never ends inside: an end would stop the fuzzer itself.
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

namespace {

void show_all() {
  int16_t handle = dos::file_open(kt9loc::MESSAGE_FILE_NAME, dos::OPEN_READ);
  if (kt9loc::read_message_head(handle) != 0) {
    kt9loc::close_message_file();
    return;
  }
  // -1 and 127 have no section of their own.
  for (int n = -1; n <= kt9loc::MESSAGE_TABLE_ENTRIES; ++n) kt9loc::show_message(n, 0x07, 0x0F);
  kt9loc::error_line(13);
  kt9loc::error_line(31);
  for (int key = 0; key < 0x200; ++key) {
    int got = kt9loc::translate_key(key);
    // Only codes 0 to 255 are translated, and into a byte.
    if (key > 255 ? got != key : got < 0 || got > 255) __builtin_trap();
  }
  kt9loc::close_message_file();
}

}  // namespace

int kt9loc_messages(const uint8_t* data, size_t size) {
  dos::MemoryFileSystem fs;
  dos::set_file_system(&fs);
  start_headless();
  kt9loc::Parameters& params = kt9loc::parameters();
  params = kt9loc::Parameters{};
  params.normal_attr = 0x07;
  params.highlight_attr = 0x0F;
  fs.add_file(kt9loc::MESSAGE_FILE_NAME, std::string(reinterpret_cast<const char*>(data), size));
  show_all();
  kt9loc::close_message_file();
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
