// A document's text as the catalogue's scanner reads it, a chunk of bytes at a time: the
// folded characters (0 for a separator) of the chunk, each with the document bytes it comes
// from, and a fast search of a word among them. Plain runs of the lower half are folded
// sixteen bytes at a time; escapes, hyphens that join a word across a line end and, in the
// suite's own documents, bytes of the upper half go through the scanner's own rule.
#pragma once

#include <cstdint>
#include <vector>

#include "kt9loc/catalogue/scanner.h"
#include "tools/kt9find/query.h"

namespace kt9find {

/// Document bytes read at a time.
constexpr uint32_t TEXT_CHUNK = 65536;
/// Bytes the scanner may look at beyond the character it reads, kept back for the next chunk.
constexpr uint32_t TEXT_LOOK_MARGIN = 8;
/// Characters of a chunk carried into the next one, so that a word across the edge is found.
constexpr uint32_t TEXT_CARRY = TERM_MAX - 1;

/// The folded characters of the bytes a chunk took.
class FoldedText {
 public:
  FoldedText();
  /// Starts a document read in mode.
  void start(kt9loc::ScannerMode mode);
  /// Reads the bytes [from, held) of bytes, which hold the document bytes from document offset
  /// base on. Unless at_end (the document ends at held) the last TEXT_LOOK_MARGIN bytes are
  /// left for the next chunk; returns the offset in bytes of the first byte not taken.
  /// REQUIRES: bytes has 32 readable bytes past held, blanks (0x20) when at_end.
  uint32_t read(const uint8_t* bytes, uint32_t from, uint32_t held, uint32_t base, bool at_end);

  /// The characters of the chunk, led by up to TEXT_CARRY characters of the chunk before;
  /// 96 zero bytes follow the last.
  const uint8_t* chars() const { return chars_.data(); }
  /// Characters of the chunk, those carried included.
  uint32_t size() const { return size_; }
  /// Characters carried from the chunk before.
  uint32_t carried() const { return carried_; }
  /// Document offsets of the first byte of character k and one past its last.
  void origin(uint32_t k, uint32_t* from, uint32_t* to) const;
  /// True when the processor takes 32 bytes at a time (AVX2).
  bool wide() const { return wide_; }

 private:
  // Character k and those after it up to the next entry come from consecutive bytes, k
  // itself from length bytes at offset at.
  struct Entry {
    uint32_t k, at, length;
  };
  void put(uint8_t ch, uint32_t at, uint32_t length);

  kt9loc::ScannerMode mode_ = kt9loc::ScannerMode::PLAIN;
  std::vector<uint8_t> chars_;
  uint32_t size_ = 0, carried_ = 0;
  std::vector<Entry> entries_;
  uint32_t expected_ = 0;  // where the next character comes from when it is one byte
  bool wide_ = false;
};

/// The positions k >= first, in increasing order, where chars[k - length + 1 .. k] equals
/// word, into *ends (cleared first); wide as FoldedText::wide().
/// REQUIRES: length >= 1, word holds no 0, and 96 bytes past size are readable.
void find_word(const uint8_t* chars, uint32_t size, uint32_t first, const uint8_t* word,
               uint32_t length, bool wide, std::vector<uint32_t>* ends);

/// Line ends in bytes [from, to): each CR, and each LF that does not follow a CR (cr_before:
/// the byte before from is a CR). *last is set to the offset of the last line-end byte when
/// there is one. wide as FoldedText::wide().
uint32_t count_line_ends(const uint8_t* bytes, uint32_t from, uint32_t to, bool cr_before,
                         bool wide, uint32_t* last);
/// True when bytes [from, to) hold a CR or an LF.
bool has_line_end(const uint8_t* bytes, uint32_t from, uint32_t to);

}  // namespace kt9find
