// A hostile "kt9index.ovr": msg_init, then msg_get of every message number, each text used as
// the template of a warning with a file name, a command code and a position. A damaged file
// ends the program with status 255, which is an outcome here, not a fault.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/targets.h"
#include "kt9index/document/message_format.h"
#include "kt9index/shell/message_file.h"
#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

namespace {

struct Ask {
  MessageFile* messages;
  int n;
};

void init(void* arg) {
  msg_init(*static_cast<MessageFile*>(arg), "kt9index.ovr");
}

void get(void* arg) {
  Ask* ask = static_cast<Ask*>(arg);
  const char* text = msg_get(*ask->messages, ask->n);
  if (std::strlen(text) > static_cast<size_t>(MSG_TEXT_MAX)) __builtin_trap();
  constexpr int LINE_SIZE = 256;
  char line[LINE_SIZE];
  const FormatValue values[] = {FormatValue::str("CHAPTER1.DOC"), FormatValue::word(0x51),
                                FormatValue::dword(-70000)};
  int length = format_template(line, LINE_SIZE, text, values, 3);
  if (length < 0 || length >= LINE_SIZE) __builtin_trap();
}

void check_status(int status) {
  if (status != RETURNED && status != MSG_READ_STATUS) __builtin_trap();
}

}  // namespace

int kt9index_messages(const uint8_t* data, size_t size) {
  dos::MemoryFileSystem fs;
  dos::set_file_system(&fs);
  fs.add_file("kt9index.ovr", std::string(reinterpret_cast<const char*>(data), size));
  auto messages = std::make_unique<MessageFile>();
  int status = run_guarded(init, messages.get());
  check_status(status);
  if (status == RETURNED) {
    for (int n = -1; n <= MSG_TABLE_MAX; ++n) {
      Ask ask = {messages.get(), n};
      check_status(run_guarded(get, &ask));
    }
  }
  msg_close(*messages);
  dos::set_file_system(nullptr);
  return 0;
}

}  // namespace kt9fuzz
