#include "kt9index/shell/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
#include "kt9index/shell/run.h"
#include "kt9index/shell/setup.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/toc_pass.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

namespace {

// What the failure slot holds once the message file has failed: no message can tell it, and
// the driver ends with the message file's own status.
constexpr int MSG_FILE_FAILURE = -1;

// The passes stop at a message file that fails as at any other failure.
void note_message_failure(Run& run) {
  if (run.messages.failed_status != 0) note_failure(run.failure, MSG_FILE_FAILURE);
}

// The exit status of a run that failed: the message file's when it failed, else status.
int failed_status(const Run& run, int status) {
  return run.messages.failed_status != 0 ? run.messages.failed_status : status;
}

// Copies a text that the label about to be shown would overwrite in the message buffer.
void copy_text(char* dst, const char* text) {
  size_t n = strnlen(text ? text : "", WARN_TEXT_MAX);
  memcpy(dst, text ? text : "", n);
  dst[n] = '\0';
}

void make_room(Run& run) {
  if (run.driver.warning_row < WARNING_BOTTOM) return;
  put_at(run.console, 0, WARNING_BOTTOM, msg_get(run.messages, MSG_AREA_FULL));
  move_cursor(run.console, 40, WARNING_BOTTOM);
  while (read_key_ack(run.console, 13) != 13) {
  }
  for (int row = WARNING_TOP; row <= WARNING_BOTTOM; ++row) {
    put_at(run.console, 0, row, "");
  }
  run.driver.warning_row = WARNING_TOP;
}

bool heading_entry_to_index(void* context, const uint8_t* text, int length,
                            const char* page_string) {
  return index_heading_entry(*static_cast<Run*>(context), text, length, page_string);
}

void host_warn(void* context, const char* text) {
  Run& run = *static_cast<Run*>(context);
  warn(run, text);
  note_message_failure(run);
}

const char* message_text(void* context, int n) {
  Run& run = *static_cast<Run*>(context);
  const char* text = msg_get(run.messages, n);
  note_message_failure(run);
  return text;
}

void show_line(void* context, int row, const char* tmpl, const char* value) {
  put_at_text(static_cast<Run*>(context)->console, 0, row, tmpl, value);
}

void show_labelled(Run& run, int label, const char* text) {
  put_at(run.console, 0, run.driver.warning_row, msg_get(run.messages, label));
  put_at_text(run.console, 9, run.driver.warning_row, "%s", text);
  ++run.driver.warning_row;
}

void exit_hook(void* context) {
  Run& run = *static_cast<Run*>(context);
  if (!run.driver.run_complete) remove_run_files(run);
  if (run.driver.end_check) run.driver.end_check(run.driver.end_check_context);
}

}  // namespace

void install_host(Run& run) {
  run.host.context = &run;
  run.host.warn = host_warn;
  run.host.message = message_text;
  run.host.show_line = show_line;
  run.headings.heading_entry_sink = heading_entry_to_index;
  run.headings.sink_context = &run;
  run.streams.index_sink = index_sink_put;
  run.streams.index_sink_context = static_cast<IndexRun*>(&run);
}

void warn(Run& run, const char* text) {
  if (run_failure(run.failure) != 0) return;  // the run is ending with its failure
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  make_room(run);
  show_labelled(run, MSG_WARNING_LABEL, copy);
}

namespace {

// The end of a run that failed: the error shown, the run's unfinished files removed, Escape
// awaited.
void show_fatal(Run& run, const char* text) {
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  make_room(run);
  show_labelled(run, MSG_ERROR_LABEL, copy);
  remove_run_files(run);
  move_cursor(run.console, 1, 24);
  put_at(run.console, 0, run.driver.warning_row, msg_get(run.messages, MSG_PRESS_ESCAPE));
  move_cursor(run.console, 1, 24);
  while (read_key_ack(run.console, 27) != 27) {
  }
}

}  // namespace

void fatal(Run& run, const char* text) {
  show_fatal(run, text);
  dos::terminate(failed_status(run, 1));
}

void fatal_message(Run& run, int n) {
  fatal(run, msg_get(run.messages, n));
}

void remove_run_files(Run& run) {
  remove_temporaries(run);
  index_collection_discard(run.collection);
  if (run.stores.index_store != nullptr) {
    store_select(run.stores, run.stores.index_store);
    store_close(run.stores);
    run.stores.index_store = nullptr;
  }
}

namespace {
int run_program(Run& run, int argc, char** argv);
}  // namespace

int kt9index_main(int argc, char** argv) {
  // The run object holds large buffers: it lives on the heap.
  auto run = std::make_unique<Run>();
  int status = kt9index_run(*run, argc, argv);
  msg_close(run->messages);
  return status;
}

int kt9index_run(Run& run, int argc, char** argv) {
  dos::set_exit_hook(exit_hook, &run);
  int status = run_program(run, argc, argv);
  // What the exit hook would do at the end, while the run still exists.
  if (!run.driver.run_complete) remove_run_files(run);
  dos::set_exit_hook(static_cast<dos::ContextExitHook>(nullptr), nullptr);
  return status;
}

namespace {

int run_program(Run& run, int argc, char** argv) {
  install_host(run);
  // The differential checks set small budgets to run the index through its spill work file
  // and the TOC pass through its second readings.
  if (const char* budget = dos::env_get("KT9INDEX_SPILL_BUDGET"))
    run.collection.spill_budget = strtoll(budget, nullptr, 10);
  if (const char* budget = dos::env_get("KT9INDEX_TOC_BUDGET"))
    run.toc.record_budget = strtoull(budget, nullptr, 10);
  if (!msg_init(run.messages, "kt9index.ovr")) return run.messages.failed_status;
  run.pass_state.page_number = 1;
  if (!setup(run, argc, argv)) {
    if (run.messages.failed_status != 0) return run.messages.failed_status;
    if (run_failure(run.failure) != 0) {
      show_fatal(run, msg_get(run.messages, run_failure(run.failure)));
      return failed_status(run, 1);
    }
    remove_run_files(run);
    run.driver.run_complete = true;
    return 0;
  }
  // Each pass returns at its first failure; the run then ends here with the failure's message.
  body_pass(run);
  if (run_failure(run.failure) == 0 && index_enabled(run) == 1) run_index_pass(run);
  if (run_failure(run.failure) == 0) run_toc_pass(run);
  if (run.messages.failed_status != 0) return run.messages.failed_status;
  if (run_failure(run.failure) != 0) {
    show_fatal(run, msg_get(run.messages, run_failure(run.failure)));
    return failed_status(run, 1);
  }
  move_cursor(run.console, 1, 24);
  set_cursor(run.console);
  run.driver.run_complete = true;
  return 0;
}

}  // namespace
