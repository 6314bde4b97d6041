#include "kt9loc/shell/main_loop.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/parallel_scan.h"
#include "kt9loc/catalogue/restore.h"
#include "kt9loc/catalogue/update_run.h"
#include "kt9loc/shell/dialogs.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/messages.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/review_screen.h"
#include "kt9loc/shell/screen_host.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"
#include "platform/dos/lock.h"
#include "platform/dos/process.h"
#include "platform/pc/screen.h"

namespace kt9loc {

namespace {

// The cap makes a bitmap row at most as long as the copy buffer.
constexpr uint32_t BITMAP_MAX = BITMAP_ROWS * BITMAP_ROW_MAX;

constexpr const char* USAGE =
    "usage: kt9loc DIRECTORY HEADER HEADER-HIGHLIGHT NORMAL HIGHLIGHT STATUS PATHLIST"
    " (for example: kt9loc docs 31 30 7 15 112 \"\")\n";

constexpr const char* HELP =
    "Keeps the catalogue of the documents in DIRECTORY (kt9loc.ctl and kt9loc0.tdx ...) up to\n"
    "date. HEADER to STATUS are PC text attribute bytes (numbers) for the header area, its\n"
    "highlight, the body of the screen, its highlight and the status lines; PATHLIST is a\n"
    "list of directories (\";\" between them) searched for the message file vazaz.ovr.\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

// The catalogue directory as a path of its own, for its lock ("" is the root).
bool catalogue_dir_path(const char* dir, char* out, int out_size) {
  return catalogue_path(dir, ".", out, out_size);
}

// True when dir names a directory (written with or without a closing separator).
bool catalogue_dir_exists(const char* dir) {
  char path[CATALOGUE_PATH_SIZE];
  if (!catalogue_dir_path(dir, path, sizeof path)) return false;
  dos::FindState search;
  dos::FindEntry entry;
  return dos::find_first(path, dos::ATTR_DIRECTORY, &search, &entry) == 0 &&
         (entry.attribute & dos::ATTR_DIRECTORY) != 0;
}

void close_handle(int16_t* handle) {
  if (*handle != dos::CLOSED) dos::file_close(*handle);
  *handle = dos::CLOSED;
}

void release_buffers() {
  RunState& st = run_state();
  release_block(st.bitmap_buffer);
  delete[] st.copy_buffer;
  st.bitmap_buffer = nullptr;
  st.copy_buffer = nullptr;
  st.bitmap_size = 0;
  st.row_bytes = 0;
}

// Sizes and allocates the two buffers; false when either cannot be had.
bool allocate_buffers() {
  RunState& st = run_state();
  uint32_t free_bytes = 0;
  std::string err;
  if (!dos::free_memory(&free_bytes, &err)) return false;
  st.copy_buffer = new (std::nothrow) uint8_t[COPY_BUFFER_SIZE];
  if (st.copy_buffer == nullptr) return false;
  uint32_t size = bitmap_size_for(free_bytes);
  // Zeroed by the host, which leaves its pages untouched until the catalogue writes them.
  if (size > 0) st.bitmap_buffer = zeroed_block(size);
  if (st.bitmap_buffer == nullptr) return false;
  st.bitmap_size = size;
  st.row_bytes = static_cast<uint16_t>(size / BITMAP_ROWS);
  return true;
}

// Closes the catalogue's files and deletes the work list (end of a cycle).
void close_cycle_files() {
  close_catalogue_files();
  dos::file_delete(WORK_LIST_NAME);
}

// The compaction question; rebuild or leave.
FinishResult ask_compaction() {
  Host& host = screen_host();
  const Parameters& params = parameters();
  host.clear_notice();
  show_message(MSG_COMPACTION_QUESTION, params.normal_attr, params.highlight_attr);
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y' || key == CMD_REBUILD) {
      host.clear_notice();
      return FinishResult::REBUILD;
    }
    if (key == 'N' || key == 'n' || key == KEY_ESCAPE) return FinishResult::LEAVE;
    beep();
  }
}

// Enter on the review screen. Returns false when the cycle ends at once with the rebuild mark
// or the program has ended (the ended mark). Otherwise it sets the marks for the end of the
// cycle.
bool update_run() {
  RunState& st = run_state();
  Catalogue& cat = catalogue();
  if (cat.new_catalogue) {
    char path[CATALOGUE_PATH_SIZE];
    int16_t handle = dos::CLOSED;
    if (catalogue_path(parameters().catalogue_dir, CONTROL_FILE_NAME, path, sizeof path))
      handle = dos::file_create(path);
    if (handle < 0) {
      error_line(MSG_NO_CONTROL_FILE);
      st.quit = true;
      return true;
    }
    close_handle(&cat.control_file);
    cat.control_file = handle;
  }
  // From here on the catalogue is changed; a run that does not complete is taken back.
  cat.run_active = true;
  fill_block(st.bitmap_buffer, st.bitmap_size, 0);
  // The review's note on the question row would show through the questions of the run.
  clear_line(QUESTION_ROW, parameters().normal_attr);
  switch (index_work_list(cat.work_count)) {
    case IndexResult::FAILED:
      failure_cleanup();
      return false;
    case IndexResult::ABANDONED:
      abandon_update();
      return false;
    case IndexResult::DONE:
      break;
  }
  const int32_t records_before = cat.record_count;
  const FinishResult finished = finish_update_run(cat.work_count);
  if (finished == FinishResult::ENDED) return false;
  // Every document indexed became one new record; the next cycle says how many.
  st.indexed_last_run = cat.record_count - records_before;
  switch (finished) {
    case FinishResult::CONTINUE:
      return true;
    case FinishResult::LEAVE:
      st.quit = true;
      return true;
    case FinishResult::REBUILD:
      st.rebuild = true;
      return false;
    case FinishResult::ENDED:
      break;
  }
  return true;
}

// One cycle. Returns true when the end-of-cycle steps run, false for "start the next cycle at
// once" or, with the ended mark set, for the end of the program.
bool cycle() {
  RunState& st = run_state();
  const Parameters& params = parameters();
  Catalogue& cat = catalogue();
  cat.new_catalogue = false;
  clear_block(st.bitmap_buffer, st.bitmap_size);
  draw_main_screen();
  // A directory that could not be locked before (it was not there) may be held by now.
  if (st.catalogue_lock < 0 && !lock_catalogue(params.catalogue_dir)) {
    error_line(MSG_CATALOGUE_BUSY);
    end_program(BUSY_STATUS);
    return false;
  }
  close_handle(&cat.control_file);
  const LoadResult load = load_catalogue();
  if (load == LoadResult::ENDED) return false;
  if (load != LoadResult::DISPATCH) {
    switch (scan_directory()) {
      case ScanResult::NO_WORK_LIST:
        // While the cause lasts the user would have no way out: a second failure in a row
        // ends the program.
        if (st.work_list_failed) {
          end_program(1);
          return false;
        }
        st.work_list_failed = true;
        return false;
      case ScanResult::WRITE_FAILED:
        // The marks the scan wrote go back, as after any run that does not complete.
        restore_catalogue();
        st.quit = true;
        return true;
      case ScanResult::LISTED:
        break;
    }
    st.work_list_failed = false;
    show_review_notes(st.indexed_last_run);
    st.indexed_last_run = -1;
    int col = show_message(MSG_REVIEW_PROMPT, params.status_attr, params.highlight_attr);
    if (col >= 0) set_cursor(ERROR_ROW, col);
    st.current_key = review(cat.work_count);
  }
  // Leaving the review keeps the marks of the scan; only Enter starts the run.
  if (st.current_key != KEY_ENTER) cat.run_active = false;
  switch (st.current_key) {
    case KEY_ENTER:
      return update_run();
    case CMD_DIRECTORY:
      directory_dialog();
      return false;
    case CMD_FILE_SPEC:
      file_spec_dialog();
      return false;
    case CMD_EXCLUSIONS:
      exclusion_editor();
      return false;
    case CMD_REBUILD:
      st.rebuild = true;
      return false;
    default:  // Escape
      st.quit = true;
      return true;
  }
}

void exit_hook() {
  // Asked to end (a signal, Ctrl+C, input that ran out) while an update run is under way.
  restore_catalogue();
  remove_temporary_files();
}

// The way back, then the end of the program; an existing catalogue is said to be kept.
void take_back_run(int status) {
  const bool kept = !catalogue().new_catalogue;
  restore_catalogue();
  // The abandon question, or a notice of the finishing step, goes with the run.
  screen_host().clear_notice();
  if (kept) error_line(MSG_CATALOGUE_KEPT);
  end_program(status);
}

}  // namespace

RunState& run_state() {
  static RunState state;
  return state;
}

bool lock_catalogue(const char* dir) {
  RunState& st = run_state();
  char path[CATALOGUE_PATH_SIZE];
  const int16_t lock =
      catalogue_dir_path(dir, path, sizeof path) ? dos::lock_acquire(path) : dos::LOCK_NONE;
  if (lock == dos::LOCK_BUSY) return false;
  dos::lock_release(st.catalogue_lock);
  st.catalogue_lock = lock;
  return true;
}

uint32_t bitmap_size_for(uint32_t free_bytes) {
  if (free_bytes <= COPY_BUFFER_SIZE) return 0;
  uint32_t size = BITMAP_ROWS * ((free_bytes - COPY_BUFFER_SIZE) / BITMAP_ROWS);
  return size > BITMAP_MAX ? BITMAP_MAX : size;
}

void draw_main_screen() {
  const Parameters& params = parameters();
  clear_screen(params.normal_attr);
  clear_window(0, 0, SCREEN_COLS - 1, HEADER_LAST_ROW, params.header_attr);
  write_text(DIRECTORY_ROW, 0, 0, params.status_attr, params.catalogue_dir);
  write_text(FILE_SPEC_ROW, 0, 0, params.status_attr, params.file_spec);
  box_frame(BOX_TOP_ROW, MAIN_BOX_LAST_ROW, params.header_attr);
  show_message(MSG_MAIN_SCREEN, params.header_attr, params.header_highlight_attr);
}

void remove_temporary_files() {
  Catalogue& cat = catalogue();
  close_handle(&cat.work_list);
  close_handle(&cat.content.merge_file);
  dos::file_delete(WORK_LIST_NAME);
  char path[CATALOGUE_PATH_SIZE];
  if (catalogue_path(parameters().catalogue_dir, MERGE_FILE_NAME, path, sizeof path))
    dos::file_delete(path);
}

void end_program(int status) {
  close_cycle_files();
  release_buffers();
  close_message_file();
  RunState& st = run_state();
  st.exit_status = status;
  st.ended = true;
}

void attach_run_to_catalogue() {
  RunState& st = run_state();
  Parameters& params = parameters();
  attach_catalogue(&screen_host(), st.copy_buffer, st.bitmap_buffer, st.bitmap_size,
                   params.catalogue_dir, params.file_spec, params.exclusion_list);
  catalogue().scan_threads = scan_threads(dos::env_get("KT9LOC_THREADS"));
}

LoadResult load_catalogue() {
  RunState& st = run_state();
  switch (read_control_file(st.rebuild, st.list_kept)) {
    case ControlState::LOADED:
      return LoadResult::LOADED;
    case ControlState::NEW:
      return LoadResult::NEW;
    case ControlState::INCONSISTENT:
      break;
  }
  Host& host = screen_host();
  const Parameters& params = parameters();
  show_message(MSG_CATALOGUE_DAMAGED, params.normal_attr, params.highlight_attr);
  show_message(MSG_DAMAGED_QUESTION, params.normal_attr, params.highlight_attr);
  for (;;) {
    const int key = translate_key(read_key(false));
    if (key == 'Y' || key == 'y') {
      host.clear_long_notice();
      reset_exclusion_list(parameters().exclusion_list);
      start_new_catalogue();
      return LoadResult::NEW;
    }
    // Leaving with the damage unrepaired is no success.
    if (key == 'N' || key == 'n') {
      end_program(1);
      return LoadResult::ENDED;
    }
    if (key == KEY_ESCAPE || key == CMD_DIRECTORY || key == CMD_FILE_SPEC || key == CMD_REBUILD) {
      host.clear_notice();
      st.current_key = key;
      if (key == KEY_ESCAPE) st.exit_status = 1;
      return LoadResult::DISPATCH;
    }
    beep();
  }
}

FinishResult finish_update_run(int16_t count) {
  bool compaction = false;
  if (!finish_catalogue(count, &compaction)) {
    failure_cleanup();
    return FinishResult::ENDED;
  }
  return compaction ? ask_compaction() : FinishResult::CONTINUE;
}

void failure_cleanup() {
  // The error line has said what failed. A new catalogue is deleted; an existing one is put
  // back as it was before this run.
  take_back_run(1);
}

void abandon_update() {
  take_back_run(0);
}

int run_locator(int argc, const char* const* argv) {
  RunState& st = run_state();
  st = RunState{};
  Parameters& params = parameters();
  int bad = 0;
  switch (read_arguments(argc, argv, &params, &bad)) {
    case ArgumentResult::HELP:
      dos::write_stdout(USAGE);
      dos::write_stdout(HELP);
      return 0;
    case ArgumentResult::VERSION:
      dos::write_stdout("kt9loc " KT9_VERSION "\n");
      return 0;
    case ArgumentResult::TOO_FEW:
      dos::write_stderr(USAGE);
      return 2;
    case ArgumentResult::TOO_LONG: {
      // Named with its length, so that the user sees which argument is too long for its field.
      const bool dir = std::strlen(argv[1]) > DIRECTORY_MAX;
      const char* arg = dir ? argv[1] : argv[7];
      std::string line = std::string("kt9loc: ") +
                         (dir ? "the catalogue directory (argument 1) may have at most 65"
                              : "the directory list (argument 7) may have at most 4095") +
                         " characters; \"" + arg + "\" has " + std::to_string(std::strlen(arg)) +
                         "\n";
      dos::write_stderr(line.c_str());
      return 2;
    }
    case ArgumentResult::NOT_A_NUMBER: {
      std::string line = std::string("kt9loc: the ") + attribute_name(bad) +
                         " attribute (argument " + std::to_string(bad) + ") is not a number: \"" +
                         argv[bad] + "\"\n";
      dos::write_stderr(line.c_str());
      dos::write_stderr(USAGE);
      return 2;
    }
    case ArgumentResult::OK:
      break;
  }
  // A directory that is not there would only show up as a failure at Enter.
  if (!catalogue_dir_exists(params.catalogue_dir)) {
    std::string line = std::string("kt9loc: the catalogue directory \"") + params.catalogue_dir +
                       "\" does not exist or is not a directory\n";
    dos::write_stderr(line.c_str());
    return 2;
  }
  // Another run on the same catalogue or with its work list in the same current directory
  // would interleave its writes with ours: it is refused before anything is touched.
  st.work_list_lock = dos::lock_acquire(".");
  if (st.work_list_lock == dos::LOCK_BUSY) {
    dos::write_stderr(
        "kt9loc: another kt9loc is running in this directory (its work list kt9loc.### is "
        "kept here); start this one when it has finished\n");
    return BUSY_STATUS;
  }
  if (!lock_catalogue(params.catalogue_dir)) {
    dos::write_stderr("kt9loc: another kt9loc is working on the catalogue in ");
    dos::write_stderr(params.catalogue_dir);
    dos::write_stderr("; start this one when it has finished\n");
    return BUSY_STATUS;
  }
  // The message file comes before the buffers so that a lack of memory can be reported, and
  // before the screen so that the report of a missing one stays readable on standard error.
  bool no_message_file;
  {
    MessageFileReport report;
    no_message_file = open_message_file(params.extra_path, &report) != 0;
    if (no_message_file) dos::write_stderr(message_file_report_text(report).c_str());
    pc::screen_init();
    dos::set_exit_hook(exit_hook);
    std::snprintf(params.file_spec, sizeof params.file_spec, "%s", "*.*");
    st.rebuild = false;
    if (no_message_file) message_file_failure(params.normal_attr, report);
  }
  if (no_message_file) return 1;
  if (!allocate_buffers()) {
    clear_screen(params.normal_attr);
    error_line(MSG_NO_MEMORY);
    release_buffers();
    close_message_file();
    return 1;
  }
  st.list_kept = false;
  attach_run_to_catalogue();
  for (;;) {
    const bool end_steps = cycle();
    if (st.ended) return st.exit_status;
    if (!end_steps) continue;
    close_cycle_files();
    set_cursor(0, 0);
    if (st.rebuild) {
      st.rebuild = false;
      continue;
    }
    if (st.quit) {
      end_program(st.exit_status);
      return st.exit_status;
    }
  }
}

}  // namespace kt9loc
