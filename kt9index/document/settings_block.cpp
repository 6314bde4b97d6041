/*
 * Loads the settings block into the run and unpacks its texts and records on request.
 * settings_load has to come first; the readers work out a record's offset from its id and copy the
 * fields out, so their results do not point into the block.
 */
#include "kt9index/document/settings_block.h"

#include <cstring>

#include "kt9index/document/document_run.h"
#include "platform/dos/file.h"

namespace {

// Copies a zero-terminated text of at most max characters from offset.
void copy_text(DocumentRun& run, char* dst, int offset, int max) {
  int n = 0;
  while (n < max && offset + n < SETTINGS_SIZE && run.settings[offset + n] != 0) {
    dst[n] = static_cast<char>(run.settings[offset + n]);
    ++n;
  }
  dst[n] = '\0';
}

}  // namespace

bool settings_load(DocumentRun& run, int16_t handle) {
  memset(run.settings, 0, sizeof run.settings);
  int32_t got = dos::file_read(handle, run.settings, SETTINGS_SIZE);
  // The size of the tag includes its zero byte, so 12 bytes are compared, offsets 1 to 12.
  return got == SETTINGS_SIZE && memcmp(run.settings + 1, SETTINGS_TAG, sizeof SETTINGS_TAG) == 0;
}

std::string index_prefix(DocumentRun& run) {
  char text[SET_INDEX_PREFIX_ROOM + 1];
  copy_text(run, text, SET_INDEX_PREFIX, SET_INDEX_PREFIX_ROOM);
  return text;
}

TitleRecord title_record(DocumentRun& run, TitleId id) {
  TitleRecord r{};
  // For id 2 this is 0x903 + 98 * 2 = 2503.
  int at = TITLE_FIRST + TITLE_RECORD_SIZE * id;
  copy_text(run, r.title, at, SETTINGS_NAME_MAX);
  r.attributes = settings_byte(run, at + 0x21);
  return r;
}

LevelRecord level_record(DocumentRun& run, LevelId id) {
  LevelRecord r{};
  int at = LEVEL_FIRST + LEVEL_RECORD_SIZE * id;
  copy_text(run, r.name, at, SETTINGS_NAME_MAX);
  r.number_format = settings_byte(run, at + 0x21);
  // The suffix and its zero take 0x22 to 0x24, just before the flag at 0x25.
  copy_text(run, r.suffix, at + 0x22, SETTINGS_SUFFIX_MAX);
  r.index_flag = settings_byte(run, at + 0x25);
  r.toc_attributes = settings_byte(run, at + 0x26);
  r.body_attributes = settings_byte(run, at + 0x27);
  return r;
}
