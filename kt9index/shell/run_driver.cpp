#include "kt9index/shell/run_driver.h"

#include <cstdio>
#include <cstring>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_pass.h"
#include "kt9index/index/index_store.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/messages.h"
#include "kt9index/shell/setup.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/toc_pass.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

FileSlot slots[SLOT_COUNT];
int16_t pass = MASK_BODY;
int16_t page_number = 1;
int status_row = 11;
int warning_row = WARNING_TOP;
Store* index_store = nullptr;

namespace {

// Paths of the files that only an unfinished run leaves behind; empty when none.
constexpr int RUN_PATH_SIZE = SLOT_NAME_SIZE + 8;
char toc_temporary[RUN_PATH_SIZE];
char body_temporary[RUN_PATH_SIZE];
char output_temporary[RUN_PATH_SIZE];
char output_name[RUN_PATH_SIZE];
bool run_complete = false;

void set_path(char* dst, const char* base, const char* ext) {
  dst[0] = '\0';
  if (strlen(base) + strlen(ext) < RUN_PATH_SIZE) {
    strcpy(dst, base);
    strcat(dst, ext);
  }
}

void remove_path(char* path) {
  if (path[0] != '\0') dos::file_delete(path);
  path[0] = '\0';
}

// Copies a text that the label about to be shown would overwrite in the message buffer.
void copy_text(char* dst, const char* text) {
  size_t n = strnlen(text ? text : "", WARN_TEXT_MAX);
  memcpy(dst, text ? text : "", n);
  dst[n] = '\0';
}

void make_room() {
  if (warning_row < WARNING_BOTTOM) return;
  put_at(0, WARNING_BOTTOM, msg_get(MSG_AREA_FULL));
  move_cursor(40, WARNING_BOTTOM);
  while (read_key_ack(13) != 13) {
  }
  for (int row = WARNING_TOP; row <= WARNING_BOTTOM; ++row) {
    put_at(0, row, "");
  }
  warning_row = WARNING_TOP;
}

void show_labelled(int label, const char* text) {
  put_at(0, warning_row, msg_get(label));
  put_at_text(9, warning_row, "%s", text);
  ++warning_row;
}

void (*end_check)() = nullptr;

void exit_hook() {
  if (!run_complete) remove_run_files();
  if (end_check) end_check();
}

}  // namespace

void warn(const char* text) {
  if (run_failure() != 0) return;  // the run is ending with its failure
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  make_room();
  show_labelled(MSG_WARNING_LABEL, copy);
}

namespace {

// The end of a run that failed: the error shown, the run's unfinished files removed, Escape
// awaited.
void show_fatal(const char* text) {
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  make_room();
  show_labelled(MSG_ERROR_LABEL, copy);
  remove_run_files();
  move_cursor(1, 24);
  put_at(0, warning_row, msg_get(MSG_PRESS_ESCAPE));
  move_cursor(1, 24);
  while (read_key_ack(27) != 27) {
  }
}

}  // namespace

void fatal(const char* text) {
  show_fatal(text);
  dos::terminate(1);
}

void fatal_message(int n) {
  fatal(msg_get(n));
}

void warn_message(int n, const FormatValue* values, int count) {
  if (run_failure() != 0) return;
  char text[WARN_TEXT_MAX + 1];
  format_template(text, sizeof text, msg_get(n), values, count);
  warn(text);
}

bool open_output(SlotId slot, const char* base, const char* ext, const char* temporary) {
  set_path(output_name, base, ext);
  set_path(output_temporary, base, temporary);
  FileSlot& s = slots[slot];
  s.handle = output_temporary[0] != '\0' && output_name[0] != '\0'
                 ? dos::file_create(output_temporary)
                 : dos::CLOSED;
  if (s.handle >= dos::FIRST_HANDLE) return true;
  s.handle = dos::CLOSED;
  output_temporary[0] = '\0';
  // A name that does not fit is shown as far as the row lets it.
  char shown[RUN_PATH_SIZE + SLOT_NAME_SIZE];
  snprintf(shown, sizeof shown, "%s%s", base, ext);
  put_at_text(0, status_row, msg_get(MSG_CANNOT_OPEN), shown);
  ++status_row;
  return false;
}

bool finish_output(SlotId slot) {
  slot_close(slot);
  if (output_temporary[0] == '\0') return false;
  if (dos::file_replace(output_temporary, output_name) == 0) {
    output_temporary[0] = '\0';
    return true;
  }
  remove_path(output_temporary);
  put_at_text(0, status_row, msg_get(MSG_CANNOT_OPEN), output_name);
  ++status_row;
  return false;
}

void drop_output(SlotId slot) {
  slot_close(slot);
  remove_path(output_temporary);
}

void note_toc_temporary(bool created) {
  set_path(toc_temporary, created ? slots[SLOT_TOC].name : "", created ? ".$tc" : "");
}

void note_body_temporary(bool created) {
  set_path(body_temporary, created ? slots[SLOT_BODY].name : "", created ? ".$bd" : "");
}

void slot_close(SlotId id) {
  if (slots[id].handle != dos::CLOSED) dos::file_close(slots[id].handle);
  slots[id].handle = dos::CLOSED;
}

void remove_run_files() {
  static const SlotId kOrder[] = {SLOT_DOCUMENT, SLOT_BODY, SLOT_INDEX, SLOT_TOC, SLOT_STYLE};
  for (SlotId id : kOrder) slot_close(id);
  remove_path(toc_temporary);
  remove_path(body_temporary);
  remove_path(output_temporary);
  if (index_store != nullptr) {
    store_select(index_store);
    store_close();
    index_store = nullptr;
  }
}

void set_end_check(void (*check)()) {
  end_check = check;
}

void reset_run_state() {
  for (FileSlot& slot : slots) slot = FileSlot{};
  pass = MASK_BODY;
  page_number = 1;
  status_row = 11;
  warning_row = WARNING_TOP;
  index_store = nullptr;
  toc_temporary[0] = body_temporary[0] = output_temporary[0] = output_name[0] = '\0';
  run_complete = false;
}

void reset_generator() {
  if (index_store != nullptr) {
    store_select(index_store);
    store_close();
  }
  reset_run_state();
  streams_reset();
  body_reset();
  headings_reset();
  index_collection_reset();
  index_pass_reset();
  toc_reset();
  reset_positions();
  failure_reset();
  heading_entry_sink = index_heading_entry;
  msg_close();
}

int kt9index_main(int argc, char** argv) {
  dos::set_exit_hook(exit_hook);
  heading_entry_sink = index_heading_entry;
  msg_init("kt9index.ovr");
  page_number = 1;
  if (!setup(argc, argv)) {
    if (run_failure() != 0) {
      show_fatal(msg_get(run_failure()));
      return 1;
    }
    remove_run_files();
    run_complete = true;
    return 0;
  }
  // Each pass returns at its first failure; the run then ends here with the failure's message.
  body_pass();
  if (run_failure() == 0 && index_enabled() == 1) run_index_pass();
  if (run_failure() == 0) run_toc_pass();
  if (run_failure() != 0) {
    show_fatal(msg_get(run_failure()));
    return 1;
  }
  move_cursor(1, 24);
  set_cursor();
  run_complete = true;
  return 0;
}
