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
    memset(settings, 0, sizeof settings);
    msg_init(current_run->messages, "kt9index.ovr");
    screen_init(current_run->console);
    clear_window(current_run->console);
    slots[SLOT_TOC].handle = dos::file_create("T.$tc");
    slots[SLOT_BODY].handle = dos::file_create("T.$bd");
  }
  void TearDown() override {
    memset(settings, 0, sizeof settings);
    RunFixture::TearDown();
  }
  /// Puts bytes in the document slot as D.DOC, positions at 0.
  void input(const std::string& bytes, const char* name = "D.DOC") {
    fs.add_file(name, bytes);
    if (slots[SLOT_DOCUMENT].handle != dos::CLOSED) dos::file_close(slots[SLOT_DOCUMENT].handle);
    strcpy(slots[SLOT_DOCUMENT].name, name);
    slots[SLOT_DOCUMENT].handle = dos::file_open(name, dos::OPEN_READ);
    reset_positions();
  }
  /// Everything the TOC stream received.
  std::string toc() {
    toc_flush();
    return file("T.$tc");
  }
  /// Everything the body stream received.
  std::string body() {
    body_finish();
    return file("T.$bd");
  }
};
