#include "tools/kt9doc/doc_plain.h"

#include <cstdint>

#include "kt9index/document/command_codes.h"
#include "kt9index/document/command_table.h"
#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"

const char* const PLAIN_PAGE_RULE =
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 page break "
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

namespace {

constexpr int TAB_STOP = 8;
// A ruler's left margin beyond the screen's width is shown as the width.
constexpr int MAX_MARGIN = 80;
constexpr int RULER_LENGTH = 132;
constexpr int RULER_BLOCK = 64;
// Columns by which the sub-entries of an index block stand in from their main entry.
constexpr int SUB_ENTRY_INDENT = 4;

struct PlainWriter {
  std::string out;
  int column = 0;
  int margin = 0;       ///< left margin of the ruler in force: where a line's text starts
  bool in_sub = false;  ///< between the commands that open and close index sub-entries

  // Brings a line that has nothing on it yet to the left margin.
  void indent() {
    const int start = margin + (in_sub ? SUB_ENTRY_INDENT : 0);
    for (; column < start; ++column) out += ' ';
  }

  void end_line() {
    out += '\n';
    column = 0;
  }
  void glyph(uint8_t b) {
    indent();
    char utf8[4];
    int n = pc::utf8_encode(pc::cp437_to_unicode(b), utf8);
    out.append(utf8, static_cast<size_t>(n));
    ++column;
  }
  // CR is dropped: with LF the LF ends the line, alone it moves nothing on the screen.
  void text_byte(uint8_t b) {
    if (b == '\n') {
      end_line();
    } else if (b == '\t') {
      indent();
      do {
        out += ' ';
        ++column;
      } while (column % TAB_STOP != 0);
    } else if (b >= 0x20) {
      glyph(b);
    }
    // Other control bytes carry no glyph in running text.
  }
  void page_break() {
    if (column != 0) end_line();
    out += PLAIN_PAGE_RULE;
    end_line();
  }
};

}  // namespace

std::string doc_to_plain(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  PlainWriter w;
  size_t i = 0;
  while (i < n) {
    if (p[i] != COMMAND_MARKER) {
      w.text_byte(p[i]);
      ++i;
      continue;
    }
    int64_t length = 0;
    if (match_command(p + i, static_cast<int64_t>(n - i), false, &length) != CommandEnd::COMPLETE) {
      ++i;  // a stray marker: what follows is text
      continue;
    }
    uint8_t code = p[i + 1];
    if (code == CODE_END_OF_TEXT) break;
    if (code == CODE_NEW_PAGE || code == CODE_NEW_PAGE_2) w.page_break();
    if (code == CODE_NEW_LINE) w.end_line();
    if (code == CODE_HARD_SPACE) w.text_byte(' ');
    if (code == CODE_SUB_BLOCK) w.in_sub = true;
    if (code == CODE_SUB_BLOCK_END) w.in_sub = false;
    if (code == CODE_RULER && length == RULER_LENGTH) {
      // The second block, the ruler in force after the command, starts with its left margin.
      int left = p[i + 2 + RULER_BLOCK];
      w.margin = left < MAX_MARGIN ? left : MAX_MARGIN;
    }
    i += static_cast<size_t>(length);
  }
  if (w.column != 0) w.end_line();
  return w.out;
}
