// Test fixture of the index: an in-memory disk, the test wording, a settings block with the
// index on, an index store made current, and the body pass's state at its start. Documents in
// the kt9doc notation are read through the reader with the index command and the end of the
// header handled as the body pass handles them.
#pragma once

#include <cstring>
#include <string>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_pass.h"
#include "kt9index/index/index_store.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"
#include "kt9index/toc/heading_handlers.h"

class IndexFixture : public kt9test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    msg_init(current_run->messages, "kt9index.ovr");
    memset(current_run->settings, 0, sizeof current_run->settings);
    current_run->settings[SET_INDEX_ENABLED] = 1;
    ASSERT_EQ(store_setup(current_run->stores, 0x4000), 0);
    int status = -1;
    current_run->stores.index_store = store_create(current_run->stores, 4, -1, &status);
    ASSERT_EQ(status, STORE_CREATED);
    store_select(current_run->stores, current_run->stores.index_store);
  }

  /// Starts the next case of a table afresh.
  void restart() {
    TearDown();
    SetUp();
  }

  /// Reads a document (notation) as the body pass does, handing index commands to their
  /// handler and ending the header at v; with finish the filed records are then typed into
  /// the store.
  void read_document(const std::string& text, bool finish = true) {
    fs.add_file("DOC.TXT", kt9test::doc(text));
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open("DOC.TXT", dos::OPEN_READ);
    strcpy(current_run->files.slots[SLOT_DOCUMENT].name, "DOC.TXT");
    reset_positions(*current_run);
    current_run->pass_state.pass = MASK_BODY;
    for (int code; (code = next_command(*current_run)) != READ_END;) {
      if (code == CODE_INDEX_ENTRY) {
        index_entry_handler(*current_run, code);
      } else {
        body_copy(*current_run, code);
        if (code == CODE_END_OF_HEADER) current_run->pass_state.header_done = 1;
      }
    }
    dos::file_close(current_run->files.slots[SLOT_DOCUMENT].handle);
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::CLOSED;
    if (finish) index_collection_finish(*current_run);
  }

  /// The whole text of the store; the cursor ends at its end.
  std::string store_text() {
    std::string text;
    store_seek(current_run->stores, 0);
    for (; store_current(current_run->stores) != STORE_END; store_next(current_run->stores))
      text += static_cast<char>(store_current(current_run->stores));
    return text;
  }

  /// Files a record made of its parts.
  bool file(const std::string& main, const std::string& sub, const char* page,
            uint8_t flag = PAGE_FLAG_PLAIN) {
    uint8_t record[ENTRY_RECORD_SIZE];
    bool cut = false;
    int n = build_entry_record(reinterpret_cast<const uint8_t*>(main.data()),
                               static_cast<int>(main.size()),
                               reinterpret_cast<const uint8_t*>(sub.data()),
                               static_cast<int>(sub.size()), page, flag, record, &cut);
    return file_index_entry(*current_run, record, n);
  }

  /// The bytes of an entry record as the store holds it.
  std::string R(const std::string& main, const std::string& sub, const std::string& page,
                char flag = 0) {
    return std::string("\x7F\x12") + main + '\0' + sub + '\0' + page + '\0' + flag + " \x12\x7F";
  }
};
