#include "kt9index/shell/run_driver.h"

#include <cstdio>
#include <cstring>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_pass.h"
#include "kt9index/index/index_store.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/setup.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/toc_pass.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

int warning_row = WARNING_TOP;

namespace {

bool run_complete = false;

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

const char* message_text(int n) {
  return msg_get(n);
}

void show_line(int row, const char* tmpl, const char* value) {
  put_at_text(0, row, tmpl, value);
}

// The screen routines of the levels below.
void install_host() {
  host.warn = warn;
  host.message = message_text;
  host.show_line = show_line;
  heading_entry_sink = index_heading_entry;
  index_sink = index_stream_put;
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

void remove_run_files() {
  remove_temporaries();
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
  run_files_reset();
  pass_state_reset();
  status_row = 11;
  warning_row = WARNING_TOP;
  index_store = nullptr;
  run_complete = false;
  install_host();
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
  msg_close();
}

int kt9index_main(int argc, char** argv) {
  dos::set_exit_hook(exit_hook);
  install_host();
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
