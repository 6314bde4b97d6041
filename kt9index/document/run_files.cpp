#include "kt9index/document/run_files.h"

#include <cstdio>
#include <cstring>

#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "platform/dos/file.h"

FileSlot slots[SLOT_COUNT];

namespace {

// Paths of the files that only an unfinished run leaves behind; empty when none.
constexpr int RUN_PATH_SIZE = SLOT_NAME_SIZE + 8;
char toc_temporary[RUN_PATH_SIZE];
char body_temporary[RUN_PATH_SIZE];
char output_temporary[RUN_PATH_SIZE];
char output_name[RUN_PATH_SIZE];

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

}  // namespace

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
  show_status(MSG_CANNOT_OPEN, shown);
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
  show_status(MSG_CANNOT_OPEN, output_name);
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

void remove_temporaries() {
  static const SlotId kOrder[] = {SLOT_DOCUMENT, SLOT_BODY, SLOT_INDEX, SLOT_TOC, SLOT_STYLE};
  for (SlotId id : kOrder) slot_close(id);
  remove_path(toc_temporary);
  remove_path(body_temporary);
  remove_path(output_temporary);
}

void run_files_reset() {
  for (FileSlot& slot : slots) slot = FileSlot{};
  toc_temporary[0] = body_temporary[0] = output_temporary[0] = output_name[0] = '\0';
}
