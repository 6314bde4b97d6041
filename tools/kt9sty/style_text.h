// The readable text form of a style library's settings block: kt9sty make turns a text of
// `field = value` lines into the 4096-byte block, kt9sty dump turns a block back into that
// text. This module owns the field names, their kinds and ranges, and the text syntax; the
// offsets are the generator's own (kt9index/document/settings_block.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kt9index/document/settings_block.h"

namespace kt9sty {

/// What a field holds and so which values it takes.
enum class Kind {
  byte,   ///< one unsigned byte, 0..255
  flag,   ///< one byte that is a switch, 0 or 1
  style,  ///< one byte holding a numbering style, 0..5
  text,   ///< a zero-terminated text of at most max_length bytes
};

/// One field of the settings block that the text form names.
struct Field {
  std::string name;
  int offset = 0;
  Kind kind = Kind::byte;
  int max_length = 0;        ///< texts only: most bytes make takes before the terminating zero
  int read_length = 0;       ///< texts only: most bytes the generator reads from the field
  int default_value = 0;     ///< byte fields
  std::string default_text;  ///< text fields
  bool hex = false;          ///< written as 0xHH by dump (attribute bits)
  std::string note;          ///< what the field does, for the comments of dump
  std::string group;         ///< heading comment dump writes before the first field of a group
};

/// Longest index prefix: the generator builds its chapter prefix command from at most this many
/// characters, well inside the field's room up to the first title record.
constexpr int INDEX_PREFIX_MAX = 197;
static_assert(INDEX_PREFIX_MAX < SET_INDEX_PREFIX_ROOM, "the prefix must keep its zero byte");

/// Largest text file that make reads.
constexpr long TEXT_MAX = 1L << 20;

/// Every field the text form knows, in the order dump writes them.
const std::vector<Field>& fields();

/// The first fault of a text: its 1-based line and what is wrong there.
struct Fault {
  int line = 0;
  std::string reason;
};

/// Builds the block from a text held in memory: every field not named takes its default, every
/// byte that is no field is 0, bytes 1..12 hold the tag. On the first fault returns false with
/// *fault set; *block is then not to be used.
bool make_block(std::string_view text, std::vector<uint8_t>* block, Fault* fault);

/// True when bytes start with a settings block: at least 4096 of them, the tag and its zero
/// byte at offset 1. Otherwise *why says what is missing.
bool is_style_library(const std::vector<uint8_t>& bytes, std::string* why);

/// The text form of a block (at least SETTINGS_SIZE bytes), headed by comments naming source.
/// Feeding it to make_block gives back the same bytes in every field.
std::string dump_block(const std::vector<uint8_t>& block, const std::string& source);

/// Reads text_path, builds the block and writes out_path through a temporary file renamed on
/// success, so a failed run leaves no output file behind. On failure *err is one line
/// "FILE:LINE: reason" (or "FILE: reason" when a file cannot be read or written).
bool make_file(const std::string& text_path, const std::string& out_path, std::string* err);

/// Reads the style library at path and puts its text form into *text. On failure *err is one
/// line "FILE: reason".
bool dump_file(const std::string& path, std::string* text, std::string* err);

}  // namespace kt9sty
