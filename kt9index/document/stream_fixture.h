// Test fixture of the document streams: the message file and screen ready, a document in the
// document slot and the TOC and body streams writing to files of an in-memory disk.
#pragma once

#include <cstring>
#include <string>

#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"

class StreamFixture : public kt9test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    memset(current_run->settings, 0, sizeof current_run->settings);
    msg_init(current_run->messages, "kt9index.ovr");
    screen_init(current_run->console);
    clear_window(current_run->console);
    current_run->files.slots[SLOT_TOC].handle = dos::file_create("T.$tc");
    current_run->files.slots[SLOT_BODY].handle = dos::file_create("T.$bd");
  }
  /// Puts bytes in the document slot as D.DOC, positions at 0.
  void input(const std::string& bytes, const char* name = "D.DOC") {
    fs.add_file(name, bytes);
    if (current_run->files.slots[SLOT_DOCUMENT].handle != dos::CLOSED)
      dos::file_close(current_run->files.slots[SLOT_DOCUMENT].handle);
    strcpy(current_run->files.slots[SLOT_DOCUMENT].name, name);
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open(name, dos::OPEN_READ);
    reset_positions(*current_run);
  }
  /// Everything the TOC stream received.
  std::string toc() {
    toc_flush(*current_run);
    return file("T.$tc");
  }
  /// Everything the body stream received.
  std::string body() {
    body_finish(*current_run);
    return file("T.$bd");
  }
};
