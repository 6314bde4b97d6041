#include "kt9index/shell/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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
#include "platform/pc/keyboard.h"
#include "platform/term/backend.h"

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

bool headless() {
  return term::mode() == term::Mode::HEADLESS;
}

void show_line(void* context, int row, const char* tmpl, const char* value) {
  Run& run = *static_cast<Run*>(context);
  put_at_text(run.console, 0, row, tmpl, value);
  // The line of a pass: its progress goes after it on the same row.
  run.driver.progress_row = row;
  run.driver.progress_column = run.console.cursor_column + 2;
  run.driver.progress_base = run.reader.bytes_read;
  run.driver.progress_drawn = std::chrono::steady_clock::now();
}

// How far the pass is, drawn on a terminal at most every 100 ms after its line (the final
// screen of a headless run stays as the run's rules make it).
void show_progress(Run& run) {
  DriverState& d = run.driver;
  if (d.progress_row < 0 || d.progress_column >= PUT_AT_MAX - 20) return;
  auto now = std::chrono::steady_clock::now();
  if (now - d.progress_drawn < std::chrono::milliseconds(100)) return;
  d.progress_drawn = now;
  if (run.reader.bytes_read == d.progress_base) return;  // a pass that reads no document
  char text[32];
  snprintf(text, sizeof text, "(%lld bytes read)",
           static_cast<long long>(run.reader.bytes_read - d.progress_base));
  int column = run.console.cursor_column, row = run.console.cursor_row;
  put_at_text(run.console, d.progress_column, d.progress_row, "%s", text);
  move_cursor(run.console, column, row);
}

// Between two steps of a pass: a signal or Ctrl+C ends the run here (through the exit hook,
// which removes the run's files); on a terminal the screen follows the run.
void host_look(void* context) {
  Run& run = *static_cast<Run*>(context);
  if (!headless()) show_progress(run);
  pc::key_waiting();
}

// Headless, every message of the warning area also goes to standard error as it is shown, with
// the document and the offset the reading stood at: only the last screen reaches standard
// output.
void report_line(Run& run, const char* kind, const char* text) {
  if (!headless()) return;
  const char* document = run.host.warning_document;
  int64_t offset = run.host.warning_offset;
  if (document == nullptr) {
    document = run.files.slots[SLOT_DOCUMENT].name;
    offset = reading_offset(run);
  }
  char line[WARN_TEXT_MAX + SLOT_NAME_SIZE + 64];
  std::string program = dos::program_title();
  snprintf(line, sizeof line, "%s: %s:%lld: %s: %s\n",
           program.empty() ? "kt9index" : program.c_str(), document[0] != '\0' ? document : "-",
           static_cast<long long>(offset), kind, text);
  dos::write_stderr(line);
}

void show_labelled(Run& run, int label, const char* text) {
  put_at(run.console, 0, run.driver.warning_row, msg_get(run.messages, label));
  put_at_text(run.console, 9, run.driver.warning_row, "%s", text);
  ++run.driver.warning_row;
}

// The text of the run's failure: the one setup made, or its message's.
const char* failure_text(Run& run) {
  if (run.driver.failure_text[0] != '\0') return run.driver.failure_text;
  return msg_get(run.messages, run_failure(run.failure));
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
  run.host.look = host_look;
  run.headings.heading_entry_sink = heading_entry_to_index;
  run.headings.sink_context = &run;
  run.streams.index_sink = index_sink_put;
  run.streams.index_sink_context = static_cast<IndexRun*>(&run);
}

void warn(Run& run, const char* text) {
  if (run_failure(run.failure) != 0) return;  // the run is ending with its failure
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  report_line(run, "warning", copy);
  make_room(run);
  show_labelled(run, MSG_WARNING_LABEL, copy);
}

namespace {

// The end of a run that failed: the error shown, the run's unfinished files removed, Escape
// awaited.
void show_fatal(Run& run, const char* text) {
  char copy[WARN_TEXT_MAX + 1];
  copy_text(copy, text);
  report_line(run, "error", copy);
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
  release_base(run);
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
  if (argc < 3) {
    const char* usage = msg_get(run.messages, MSG_USAGE);
    if (run.messages.failed_status != 0) return run.messages.failed_status;
    dos::write_stderr(usage);
    dos::write_stderr("\n");
    run.driver.run_complete = true;
    return STATUS_USAGE;
  }
  run.pass_state.page_number = 1;
  if (!setup(run, argc, argv)) {
    if (run.files.base_busy) return STATUS_BUSY;
    if (run.messages.failed_status != 0) return run.messages.failed_status;
    if (run_failure(run.failure) != 0) {
      show_fatal(run, failure_text(run));
      return failed_status(run, STATUS_NOT_DONE);
    }
    // Refused, or left with Escape: nothing was written.
    remove_run_files(run);
    run.driver.run_complete = true;
    return STATUS_NOT_DONE;
  }
  // Each pass returns at its first failure; the run then ends here with the failure's message.
  body_pass(run);
  if (run_failure(run.failure) == 0 && index_enabled(run) == 1) run_index_pass(run);
  if (run_failure(run.failure) == 0) run_toc_pass(run);
  if (run.messages.failed_status != 0) return run.messages.failed_status;
  if (run_failure(run.failure) != 0) {
    show_fatal(run, failure_text(run));
    return failed_status(run, STATUS_NOT_DONE);
  }
  move_cursor(run.console, 1, 24);
  set_cursor(run.console);
  run.driver.run_complete = true;
  // Every output the run did not install (message 2 shown) makes it a failed run.
  if (run.files.output_missed) return STATUS_NOT_DONE;
  return run.include_failed ? STATUS_INCLUDE_LOST : STATUS_DONE;
}

}  // namespace
