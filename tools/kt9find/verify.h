// Verification of a candidate document: the document read through the scanner's own
// normalisation, each query word looked for inside the words of the text, and the lines
// that hold one kept with the places of the words, for showing them highlighted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt9loc/catalogue/scanner.h"
#include "tools/kt9find/query.h"

namespace kt9find {

/// Most lines kept for one document; further lines are only counted.
constexpr int SHOWN_LINES_MAX = 20;
/// Bytes of a line kept for showing it; the rest of a longer line is left out.
constexpr uint32_t LINE_KEPT_MAX = 1024;
/// Bytes of the document read at a time.
constexpr uint32_t VERIFY_CHUNK = 65536;

/// A byte range of a kept line that holds a query word.
struct Mark {
  uint32_t from = 0, to = 0;
};

/// A line of the document that holds at least one query word.
struct FoundLine {
  uint32_t number = 0;      ///< counted from 1
  std::string bytes;        ///< the line's bytes, up to LINE_KEPT_MAX, without its line end
  bool cut = false;         ///< the line was longer than LINE_KEPT_MAX
  std::vector<Mark> marks;  ///< where the words are, in ascending order
};

/// What the scan of one document found.
struct Verification {
  kt9loc::ScannerMode mode = kt9loc::ScannerMode::PLAIN;
  std::vector<bool> found;       ///< per query word: it occurs in the document
  uint32_t lines_found = 0;      ///< lines that hold a word
  std::vector<FoundLine> lines;  ///< the first SHOWN_LINES_MAX of them
  /// True when every word occurs.
  bool all_found() const;
};

/// Scans the document at path (a DOS path) for the words. False with *err set when it cannot
/// be opened or read.
bool verify_document(const std::string& path, const std::vector<Term>& terms, Verification* v,
                     std::string* err);

/// The line as UTF-8 text read as the scanner reads it (plain documents without their top
/// bits and with escaped characters resolved); control bytes show as ".". With highlight the
/// words are set off by the terminal's reverse video.
std::string render_line(const FoundLine& line, kt9loc::ScannerMode mode, bool highlight);

}  // namespace kt9find
