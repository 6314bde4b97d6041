// The settings block: the first 4096 bytes of the style library, loaded once by setup and
// read by every pass through the named fields below. Nothing writes the block after loading.
#pragma once

#include <cstdint>
#include <string>

/// Bytes of the settings block.
constexpr int SETTINGS_SIZE = 4096;
/// The tag at offset 1 (followed by a zero byte at offset 12).
constexpr char SETTINGS_TAG[] = "{STYLE 1.5}";

/// Offsets of the one-byte fields.
constexpr int SET_TOC_WIDTH = 0x23C;
constexpr int SET_TOC_W_VALUE = 0x23D;
constexpr int SET_TOC_FIRST_PAGE = 0x23E;
constexpr int SET_TOC_FULL_NUMBERS = 0x23F;
constexpr int SET_CHAPTER_PAGING = 0x474;
constexpr int SET_LABEL_FULL_NUMBERS = 0x475;
constexpr int SET_INDEX_ENABLED = 0x6AA;
constexpr int SET_INDEX_WIDTH = 0x6AB;
constexpr int SET_INDEX_COLUMNS = 0x6AC;
constexpr int SET_INDEX_LETTER_HEADINGS = 0x6AD;
constexpr int SET_INDEX_PREFIX = 0x6AE;
/// Room of the index prefix field (it ends where the first title record begins).
constexpr int SET_INDEX_PREFIX_ROOM = 0x903 - 0x6AE;

/// The title records, in file order.
enum TitleId { TITLE_CONTENTS, TITLE_APPENDIX, TITLE_INDEX, TITLE_Q, TITLE_R, TITLE_COUNT };
constexpr int TITLE_FIRST = 0x903;
constexpr int TITLE_RECORD_SIZE = 98;
/// The level records, in file order.
enum LevelId { LEVEL_1, LEVEL_2, LEVEL_3, LEVEL_4, LEVEL_APPENDIX, LEVEL_Q, LEVEL_R, LEVEL_COUNT };
constexpr int LEVEL_FIRST = 0xAED;
constexpr int LEVEL_RECORD_SIZE = 105;
/// Longest title or level name (its field holds one zero byte more).
constexpr int SETTINGS_NAME_MAX = 32;
/// Longest level suffix.
constexpr int SETTINGS_SUFFIX_MAX = 2;

/// A title record, its title always zero-terminated.
struct TitleRecord {
  char title[SETTINGS_NAME_MAX + 1];
  uint8_t attributes;
};

/// A level record, its texts always zero-terminated.
struct LevelRecord {
  char name[SETTINGS_NAME_MAX + 1];
  uint8_t number_format;
  char suffix[SETTINGS_SUFFIX_MAX + 1];
  uint8_t index_flag;
  uint8_t toc_attributes;
  uint8_t body_attributes;
};

/// The block itself.
/// The settings block's part of a run, as loaded from the style library.
struct SettingsBlock {
  uint8_t settings[SETTINGS_SIZE] = {};
};

struct DocumentRun;

/// Reads the block from an open style library; true when exactly 4096 bytes came and the tag
/// is there. The block holds what was read either way.
bool settings_load(DocumentRun& run, int16_t handle);

/// One unsigned byte of the block (0 outside it).
inline uint8_t settings_byte(const SettingsBlock& run, int offset) {
  return offset >= 0 && offset < SETTINGS_SIZE ? run.settings[offset] : 0;
}
inline uint8_t toc_width(const SettingsBlock& run) {
  return settings_byte(run, SET_TOC_WIDTH);
}
inline uint8_t toc_w_value(const SettingsBlock& run) {
  return settings_byte(run, SET_TOC_W_VALUE);
}
inline uint8_t toc_first_page(const SettingsBlock& run) {
  return settings_byte(run, SET_TOC_FIRST_PAGE);
}
inline uint8_t toc_full_numbers(const SettingsBlock& run) {
  return settings_byte(run, SET_TOC_FULL_NUMBERS);
}
inline uint8_t chapter_paging(const SettingsBlock& run) {
  return settings_byte(run, SET_CHAPTER_PAGING);
}
inline uint8_t label_full_numbers(const SettingsBlock& run) {
  return settings_byte(run, SET_LABEL_FULL_NUMBERS);
}
inline uint8_t index_enabled(const SettingsBlock& run) {
  return settings_byte(run, SET_INDEX_ENABLED);
}
inline uint8_t index_width(const SettingsBlock& run) {
  return settings_byte(run, SET_INDEX_WIDTH);
}
inline uint8_t index_columns(const SettingsBlock& run) {
  return settings_byte(run, SET_INDEX_COLUMNS);
}
inline uint8_t index_letter_headings(const SettingsBlock& run) {
  return settings_byte(run, SET_INDEX_LETTER_HEADINGS);
}
/// The index prefix up to its zero byte or the end of its field.
std::string index_prefix(DocumentRun& run);
/// A title record of the block.
TitleRecord title_record(DocumentRun& run, TitleId id);
/// A level record of the block.
LevelRecord level_record(DocumentRun& run, LevelId id);
