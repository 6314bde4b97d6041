// The message compiler: turns the wording sources of the two programs into their binary
// message files, kt9index.ovr (numbered templates) and vazaz.ovr (positioned screen lines
// and the key translation table). It owns the source syntax and the checks that keep every
// record within what the programs' readers can hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msgc {

/// Which program's message file a source describes.
enum class Layout { generator, locator };

/// The first fault of a source: its 1-based line and what is wrong there.
struct Fault {
  int line = 0;
  std::string reason;
};

/// Identifying text at the start of kt9index.ovr, zero padded to GENERATOR_HEAD_SIZE.
constexpr const char* GENERATOR_TAG = "KT9INDEX message file, msgc 1";
constexpr size_t GENERATOR_HEAD_SIZE = 64;
/// Highest message number of the generator (its reader's table holds 600 entries).
constexpr int GENERATOR_MAX_NUMBER = 599;
/// Longest generator text, its terminating zero included (the reader's message buffer).
constexpr size_t GENERATOR_TEXT_MAX = 2000;
/// Offset of the record table; records must start below GENERATOR_OFFSET_LIMIT.
constexpr size_t GENERATOR_TABLE = 0x44;
constexpr size_t GENERATOR_OFFSET_LIMIT = 65536;

/// Identifying text in the unused block of vazaz.ovr, zero padded to LOCATOR_TAG_SIZE.
constexpr const char* LOCATOR_TAG = "VAZAZ message file, msgc 1";
constexpr size_t LOCATOR_ENTRIES = 128;  ///< offset table entries (messages 0..126)
constexpr size_t LOCATOR_TAG_AT = 512;
constexpr size_t LOCATOR_TAG_SIZE = 28;
constexpr size_t LOCATOR_KEYS_AT = 540;
constexpr size_t LOCATOR_KEY_PAIRS = 9;
constexpr size_t LOCATOR_HEAD_SIZE = 558;     ///< where the first section starts
constexpr size_t LOCATOR_SECTION_MAX = 2048;  ///< the reader's section buffer
constexpr size_t LOCATOR_TEXT_MAX = 79;       ///< characters of one screen line
constexpr int LOCATOR_ROWS = 25;
constexpr int LOCATOR_COLUMNS = 80;

/// Compiles a source held in memory. On success *out holds the whole file; on the first
/// fault returns false with *fault set, and *out is not to be used.
bool compile(Layout layout, std::string_view source, std::vector<uint8_t>* out, Fault* fault);

/// Reads source_path, compiles it and writes out_path through a temporary file renamed on
/// success, so a failed run leaves no output behind. On failure *err holds one line of the
/// form "FILE:LINE: reason" (or "FILE: reason" for a file that cannot be read or written).
bool compile_file(Layout layout, const std::string& source_path, const std::string& out_path,
                  std::string* err);

}  // namespace msgc
