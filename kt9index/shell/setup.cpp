#include "kt9index/shell/setup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/index_store.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run.h"
#include "kt9index/shell/run_driver.h"
#include "platform/dos/file.h"
#include "platform/dos/lock.h"
#include "platform/dos/process.h"

namespace {

// The extensions the command line's document is checked for first.
constexpr char kOutputExtensions[][5] = {".IDX", ".TOC", ".BOD"};

char fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a == '\\' ? '/' : fold(*a);
    char y = *b == '\\' ? '/' : fold(*b);
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

bool copy_name(char* dst, const char* src) {
  size_t n = strlen(src);
  if (n >= SLOT_NAME_SIZE) {
    dst[0] = '\0';
    return false;
  }
  memcpy(dst, src, n + 1);
  return true;
}

// The upper-cased text from the last period on (empty without one), as far as it fits.
void upper_extension(const char* name, char* out, int cap) {
  out[0] = '\0';
  const char* dot = strrchr(name, '.');
  if (dot == nullptr) return;
  int n = 0;
  for (; dot[n] != '\0' && n < cap - 1; ++n) out[n] = fold(dot[n]);
  out[n] = '\0';
}

bool is_output_extension(const char* ext) {
  for (const char* output : kOutputExtensions) {
    if (strcmp(ext, output) == 0) return true;
  }
  return false;
}

// Opens a slot's name for reading.
bool open_name(FileSlot* slot) {
  slot->handle = slot->name[0] != '\0' ? dos::file_open(slot->name, dos::OPEN_READ) : dos::CLOSED;
  if (slot->handle < dos::FIRST_HANDLE) slot->handle = dos::CLOSED;
  return slot->handle != dos::CLOSED;
}

void below_status(Run& run, int message, const char* name) {
  put_at_text(run.console, 0, run.host.status_row + 1, msg_get(run.messages, message), name);
}

void wait_escape(Run& run) {
  move_cursor(run.console, 1, 24);
  while (read_key_ack(run.console, 27) != 27) {
  }
}

// A copy of a message that a prompt shows while other messages are read.
struct Prompt {
  char text[PUT_AT_MAX + 1];
  Prompt(Run& run, int n) {
    strncpy(text, msg_get(run.messages, n), sizeof text - 1);
    text[sizeof text - 1] = '\0';
  }
};

// True when the document would be one of its own run's files.
bool document_is_output(const char* name) {
  char base[SLOT_NAME_SIZE];
  return derive_base(name, base, sizeof base) && run_writes(base, name);
}

bool is_document(FileSlot* doc) {
  uint8_t b[2] = {0, 0};
  if (dos::file_read(doc->handle, b, 1) != 1 || b[0] != 0x7F) return false;
  return dos::file_read(doc->handle, b + 1, 1) == 1 && b[1] == 0x20;
}

// The document loop: true with the document open at its first byte, false on Escape.
bool accept_document(Run& run) {
  FileSlot& doc = run.files.slots[SLOT_DOCUMENT];
  for (;;) {
    while (doc.handle == dos::CLOSED) {
      Prompt prompt(run, MSG_DOCUMENT_PROMPT);
      if (!edit_line(run.console, prompt.text, doc.name, SLOT_NAME_SIZE, 0, run.host.status_row,
                     EDIT_FIELD_MAX)) {
        put_at(run.console, 0, run.host.status_row + 1, "");
        ++run.host.status_row;
        return false;
      }
      if (document_is_output(doc.name)) {
        char ext[SLOT_NAME_SIZE];
        upper_extension(doc.name, ext, sizeof ext);
        below_status(run, MSG_OUTPUT_NAME, ext);
      } else if (!open_name(&doc)) {
        below_status(run, MSG_CANNOT_OPEN, doc.name);
      }
    }
    if (is_document(&doc)) break;
    below_status(run, MSG_NOT_DOCUMENT, doc.name);
    slot_close(run, SLOT_DOCUMENT);
  }
  dos::file_seek(doc.handle, 0, dos::SEEK_FROM_START);
  put_at(run.console, 0, run.host.status_row + 1, "");
  put_at_text(run.console, 0, run.host.status_row, msg_get(run.messages, MSG_DOCUMENT_OK),
              doc.name);
  ++run.host.status_row;
  return true;
}

// Opens the style library named in its slot unless the run would write over it.
bool open_style(Run& run, const char* base, int failure_message) {
  FileSlot& style = run.files.slots[SLOT_STYLE];
  if (run_writes(base, style.name)) {
    below_status(run, MSG_STYLE_IS_OUTPUT, style.name);
    return false;
  }
  if (!open_name(&style)) {
    below_status(run, failure_message, style.name);
    return false;
  }
  return true;
}

// The style library loop: true with the settings block loaded, false on Escape.
bool accept_style(Run& run, const char* arg) {
  FileSlot& style = run.files.slots[SLOT_STYLE];
  char base[SLOT_NAME_SIZE];
  derive_base(run.files.slots[SLOT_DOCUMENT].name, base, sizeof base);
  if (copy_name(style.name, arg)) {
    open_style(run, base, MSG_CANNOT_OPEN);
  } else {
    below_status(run, MSG_CANNOT_OPEN, arg);
  }
  for (;;) {
    while (style.handle == dos::CLOSED) {
      strcpy(style.name, "STANDARD.STY");
      Prompt prompt(run, MSG_STYLE_PROMPT);
      if (!edit_line(run.console, prompt.text, style.name, SLOT_NAME_SIZE, 0, run.host.status_row,
                     EDIT_FIELD_MAX)) {
        slot_close(run, SLOT_DOCUMENT);
        put_at(run.console, 0, run.host.status_row + 1, "");
        ++run.host.status_row;
        return false;
      }
      open_style(run, base, MSG_STYLE_CANNOT_OPEN);
    }
    if (settings_load(run, style.handle)) break;
    below_status(run, MSG_NOT_STYLE, style.name);
    slot_close(run, SLOT_STYLE);
  }
  slot_close(run, SLOT_STYLE);
  put_at_text(run.console, 0, run.host.status_row, msg_get(run.messages, MSG_STYLE_OK), style.name);
  ++run.host.status_row;
  return true;
}

// The failure of an index store whose letters other runs all hold, naming their files: the
// folder once, then the two names with their letters a to p.
void note_letters_held(Run& run, const char* behind, const char* ahead) {
  char names[2 * WORK_PATH_SIZE + 16];
  const char* ahead_name = ahead;
  for (const char* c = ahead; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') ahead_name = c + 1;
  }
  size_t b = strlen(behind) - 1, a = strlen(ahead_name) - 1;  // the letter's place
  snprintf(names, sizeof names, "%.*sa-p, %.*sa-p", static_cast<int>(b), behind,
           static_cast<int>(a), ahead_name);
  FormatValue v = FormatValue::str(names);
  format_template(run.driver.failure_text, sizeof run.driver.failure_text,
                  msg_get(run.messages, MSG_INDEX_STORE_HELD), &v, 1);
}

// Sets up the index store beside <base>; false when it cannot be had.
bool create_index_store(Run& run, const char* base) {
  char behind[WORK_PATH_SIZE], ahead[WORK_PATH_SIZE];
  if (!work_path(base, "OUTPUT.$$I", behind, sizeof behind) ||
      !work_path(base, "GOBACK.$$I", ahead, sizeof ahead) ||
      store_setup(run.stores, STORE_REQUEST, behind, ahead) != 0) {
    return false;
  }
  int status = STORE_NO_ROOM;
  Store* store = store_create(run.stores, STORE_BLOCKS, dos::CLOSED, &status);
  if (status == STORE_ALL_HELD) note_letters_held(run, behind, ahead);
  if (store == nullptr || status != STORE_CREATED) return false;
  store_select(run.stores, store);
  run.stores.index_store = store;
  return true;
}

}  // namespace

bool derive_base(const char* document, char* base, int cap) {
  size_t n = strlen(document);
  if (n >= static_cast<size_t>(cap)) {
    if (cap > 0) base[0] = '\0';
    return false;
  }
  memcpy(base, document, n + 1);
  // Only the last component has an extension: "sub.d/A" and "../D" keep their folders.
  char* name = base;
  for (char* p = base; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  char* dot = strrchr(name, '.');
  if (dot != nullptr && base + n - dot <= 4) *dot = '\0';
  return true;
}

bool work_path(const char* base, const char* name, char* out, int cap) {
  const char* slash = strrchr(base, '\\');
  const char* other = strrchr(base, '/');
  if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
  size_t dir = slash != nullptr ? static_cast<size_t>(slash - base + 1) : 0;
  if (dir + strlen(name) >= static_cast<size_t>(cap)) {
    if (cap > 0) out[0] = '\0';
    return false;
  }
  memcpy(out, base, dir);
  strcpy(out + dir, name);
  return true;
}

bool hold_base(Run& run, const char* base) {
  RunFiles& files = run.files;
  if (files.base_lock >= 0 && same_name(files.locked_base, base)) return true;
  release_base(run);
  int16_t lock = dos::lock_name(base);
  if (lock == dos::LOCK_BUSY) {
    files.base_busy = true;
    return false;
  }
  files.base_lock = lock;
  snprintf(files.locked_base, sizeof files.locked_base, "%s", lock >= 0 ? base : "");
  return true;
}

void release_base(Run& run) {
  if (run.files.base_lock >= 0) dos::lock_release(run.files.base_lock);
  run.files.base_lock = -1;
  run.files.locked_base[0] = '\0';
}

int setup(Run& run, int argc, char** argv) {
  // Two runs on one <base> would write the same files: the second is refused before it draws
  // or writes anything. A document asked for again is held once it is accepted.
  char early_base[SLOT_NAME_SIZE];
  if (argc >= 3 && derive_base(argv[1], early_base, sizeof early_base) &&
      !hold_base(run, early_base)) {
    std::string b = early_base;
    std::string line = dos::program_title() + ": another run is writing the outputs of " + b +
                       " (" + b + ".BOD, " + b + ".TOC, " + b + ".IDX); start this one when " +
                       "it has finished\n";
    dos::write_stderr(line.c_str());
    return 0;
  }
  screen_init(run.console);
  set_attribute_entry(run.console, 8);
  clear_window(run.console);
  // REQUIRES: argc >= 3 (the driver answers too few arguments with the usage).
  if (argc < 3) return 0;
  run.host.status_row = 11;
  run.driver.warning_row = WARNING_TOP;

  FileSlot& doc = run.files.slots[SLOT_DOCUMENT];
  const char* arg = argv[1];
  if (!copy_name(doc.name, arg) || !open_name(&doc)) below_status(run, MSG_CANNOT_OPEN, arg);

  char ext[SLOT_NAME_SIZE];
  upper_extension(arg, ext, sizeof ext);
  if (is_output_extension(ext) || document_is_output(arg)) {
    put_at_text(run.console, 0, run.host.status_row, msg_get(run.messages, MSG_OUTPUT_NAME), ext);
    put_at(run.console, 0, run.host.status_row + 1, msg_get(run.messages, MSG_PRESS_ESCAPE));
    run.host.status_row += 2;
    wait_escape(run);
    slot_close(run, SLOT_DOCUMENT);
    return 0;
  }
  if (!accept_document(run)) return 0;
  if (!accept_style(run, argv[2])) return 0;

  char base[SLOT_NAME_SIZE];
  derive_base(doc.name, base, sizeof base);
  if (!hold_base(run, base)) {
    // Told on the screen, which is up by now (a line on standard error would be drawn over it).
    slot_close(run, SLOT_DOCUMENT);
    put_at_text(run.console, 0, run.host.status_row, msg_get(run.messages, MSG_BASE_BUSY), base);
    put_at(run.console, 0, run.host.status_row + 1, msg_get(run.messages, MSG_PRESS_ESCAPE));
    run.host.status_row += 2;
    wait_escape(run);
    return 0;
  }
  strcpy(run.files.slots[SLOT_TOC].name, base);
  strcpy(run.files.slots[SLOT_BODY].name, base);
  strcpy(run.files.slots[SLOT_INDEX].name, base);
  if (!open_slot(run, SLOT_TOC, base, ".$tc", 3)) return 0;
  note_toc_temporary(run, true);
  if (!open_slot(run, SLOT_BODY, base, ".$bd", 3)) return 0;
  note_body_temporary(run, true);
  if (index_enabled(run) == 1 && !create_index_store(run, base)) {
    note_failure(run.failure, MSG_NO_INDEX_STORE);
    return 0;
  }
  return 1;
}
