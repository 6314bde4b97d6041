// A hostile "kt9index.ovr": msg_init, then msg_get of every message number, each text used as
// the template of a warning with a file name, a command code and a position. A damaged file
// gives status 255 and empty texts from then on, which is an outcome here, not a fault.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/targets.h"
#include "kt9index/document/message_format.h"
#include "kt9index/shell/message_file.h"
#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

namespace {

// Uses a text as the template of a warning.
void use(const char* text) {
  if (std::strlen(text) > static_cast<size_t>(MSG_TEXT_MAX)) __builtin_trap();
  constexpr int LINE_SIZE = 256;
  char line[LINE_SIZE];
  const FormatValue values[] = {FormatValue::str("CHAPTER1.DOC"), FormatValue::word(0x51),
                                FormatValue::dword(-70000)};
  int length = format_template(line, LINE_SIZE, text, values, 3);
  if (length < 0 || length >= LINE_SIZE) __builtin_trap();
}

void check_status(int status) {
  if (status != 0 && status != MSG_READ_STATUS) __builtin_trap();
}

}  // namespace

int kt9index_messages(const uint8_t* data, size_t size) {
  dos::MemoryFileSystem fs;
  dos::set_file_system(&fs);
  fs.add_file("kt9index.ovr", std::string(reinterpret_cast<const char*>(data), size));
  auto messages = std::make_unique<MessageFile>();
  bool opened = msg_init(*messages, "kt9index.ovr");
  check_status(messages->failed_status);
  if (opened != (messages->failed_status == 0)) __builtin_trap();
  if (opened) {
    for (int n = -1; n <= MSG_TABLE_MAX; ++n) {
      // Each number is asked as the first after a good start, so that an absent one does not
      // hide the rest; a failure leaves an empty text, as every ask after it.
      messages->failed_status = 0;
      const char* text = msg_get(*messages, n);
      check_status(messages->failed_status);
      if (messages->failed_status != 0 && (text[0] != '\0' || msg_get(*messages, 0)[0] != '\0'))
        __builtin_trap();
      use(text);
    }
  }
  msg_close(*messages);
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
