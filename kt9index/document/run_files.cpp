#include "kt9index/document/run_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kt9index/document/document_run.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "platform/dos/file.h"

namespace {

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

// Every extension of a file a run creates, replaces or deletes beside the document.
// Characters, not pointers: the table needs no relocation and stays in read-only data.
constexpr char kRunExtensions[][5] = {".$TC", ".$BD", ".$BO", ".$TO",
                                      ".BOD", ".TOC", ".IDX", ".BAK"};

// The path in one spelling: upper case, "/" between components, no empty or "." component,
// a ".." taking away the component before it (a leading one kept).
std::string spelling(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p != '\0' && *p != '/' && *p != '\\') {
      part += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 32) : *p;
      continue;
    }
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    if (*p == '\0') break;
  }
  std::string out = path[0] == '/' || path[0] == '\\' ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

}  // namespace

bool run_writes(const char* base, const char* path) {
  std::string target = spelling(path);
  for (const char* ext : kRunExtensions) {
    if (spelling((std::string(base) + ext).c_str()) == target) return true;
  }
  return false;
}

bool names_run_file(const char* base, const char* path) {
  if (run_writes(base, path)) return true;
  std::string target = spelling(path);
  // The folder of <base>: everything up to its last separator.
  std::string folder = base;
  size_t cut = folder.find_last_of("/\\");
  folder = cut == std::string::npos ? "" : folder.substr(0, cut + 1);
  for (const char* work : {"OUTPUT.$$", "GOBACK.$$"}) {
    for (char letter = 'A'; letter <= 'P'; ++letter) {
      if (spelling((folder + work + letter).c_str()) == target) return true;
    }
  }
  return false;
}

int16_t create_temporary(const char* path) {
  // A stale file (or a link, or anything else left under the name) goes first; the new one is
  // created exclusively, so nothing is ever written through a link or into another's file.
  dos::file_delete(path);
  return dos::file_create_new(path);
}

bool open_output(DocumentRun& run, SlotId slot, const char* base, const char* ext,
                 const char* temporary) {
  set_path(run.files.output_name, base, ext);
  set_path(run.files.output_temporary, base, temporary);
  FileSlot& s = run.files.slots[slot];
  s.handle = run.files.output_temporary[0] != '\0' && run.files.output_name[0] != '\0'
                 ? create_temporary(run.files.output_temporary)
                 : dos::CLOSED;
  if (s.handle >= dos::FIRST_HANDLE) return true;
  s.handle = dos::CLOSED;
  run.files.output_temporary[0] = '\0';
  note_output_missed(run);
  // A name that does not fit is shown as far as the row lets it.
  char shown[RUN_PATH_SIZE + SLOT_NAME_SIZE];
  snprintf(shown, sizeof shown, "%s%s", base, ext);
  show_status(run, MSG_CANNOT_OPEN, shown);
  return false;
}

bool finish_output(DocumentRun& run, SlotId slot) {
  slot_close(run, slot);
  if (run.files.output_temporary[0] == '\0') return false;
  if (dos::file_replace(run.files.output_temporary, run.files.output_name) == 0) {
    run.files.output_temporary[0] = '\0';
    return true;
  }
  remove_path(run.files.output_temporary);
  note_output_missed(run);
  show_status(run, MSG_CANNOT_OPEN, run.files.output_name);
  return false;
}

void note_output_missed(DocumentRun& run) {
  run.files.output_missed = true;
}

void drop_output(DocumentRun& run, SlotId slot) {
  slot_close(run, slot);
  remove_path(run.files.output_temporary);
}

void note_toc_temporary(DocumentRun& run, bool created) {
  set_path(run.files.toc_temporary, created ? run.files.slots[SLOT_TOC].name : "",
           created ? ".$tc" : "");
}

void note_body_temporary(DocumentRun& run, bool created) {
  set_path(run.files.body_temporary, created ? run.files.slots[SLOT_BODY].name : "",
           created ? ".$bd" : "");
}

void slot_close(DocumentRun& run, SlotId id) {
  if (run.files.slots[id].handle != dos::CLOSED) dos::file_close(run.files.slots[id].handle);
  run.files.slots[id].handle = dos::CLOSED;
}

void remove_temporaries(DocumentRun& run) {
  static const SlotId kOrder[] = {SLOT_DOCUMENT, SLOT_BODY, SLOT_INDEX, SLOT_TOC, SLOT_STYLE};
  for (SlotId id : kOrder) slot_close(run, id);
  remove_path(run.files.toc_temporary);
  remove_path(run.files.body_temporary);
  remove_path(run.files.output_temporary);
}

void run_files_reset(DocumentRun& run) {
  for (FileSlot& slot : run.files.slots) slot = FileSlot{};
  run.files.toc_temporary[0] = run.files.body_temporary[0] = run.files.output_temporary[0] =
      run.files.output_name[0] = '\0';
  run.files.output_missed = false;
}
