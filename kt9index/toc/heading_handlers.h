// The heading handlers of the body pass (codes k to r): they number chapters, their levels 2
// to 4, appendix headings and the two caption series, write the numbered heading into the
// body in place of its commands, and leave a heading record in the TOC stream for the
// table-of-contents pass. This module owns the numbering state.
#pragma once

#include <cstdint>

#include "kt9index/document/command_codes.h"

/// Attribute bits of level and title records: a line-break command before the line, the
/// frame command around it, the emphasis command around its text (bit 0 or bit 2), and
/// letters spaced out (bit 2).
constexpr uint8_t ATTR_LINE_BREAK = 1;
constexpr uint8_t ATTR_FRAME = 2;
constexpr uint8_t ATTR_EMPHASIS = 5;
constexpr uint8_t ATTR_SPACED = 4;

/// Bytes of the number string and of the label (name, parent chain, own number, suffix).
constexpr int HEADING_TEXT_SIZE = 160;
/// Bytes of a heading's index entry text, its end included.
constexpr int HEADING_RECORD_SIZE = 200;
/// Bytes of a page string (chapter prefix, hyphen, decimal page number).
constexpr int PAGE_STRING_SIZE = 24;

/// Counters of levels 1 to 4, the appendix headings and the caption series.
/// The headings' part of a run: the numbering state, the work strings the handlers prepare
/// for write_heading, and where a heading's index entry goes.
struct Headings {
  int16_t chapter_no = 0;
  int16_t level2_no = 0;
  int16_t level3_no = 0;
  int16_t level4_no = 0;
  int16_t appendix_no = 0;
  int16_t q_no = 0;
  int16_t r_no = 0;
  /// The page number a chapter starts on when set (command t).
  int16_t chapter_restart = 0;
  /// The column of the text after each level's number.
  int16_t text_column[4] = {0, 0, 0, 0};
  int16_t last_level = 0;
  char number_string[HEADING_TEXT_SIZE] = {};
  char label[HEADING_TEXT_SIZE] = {};
  /// Takes a heading's index entry (its text and page string) to the index collection; the
  /// driver installs it with the run as context. Null for none.
  bool (*heading_entry_sink)(void* context, const uint8_t* text, int length,
                             const char* page_string) = nullptr;
  void* sink_context = nullptr;
};

struct TocRun;

/// Level heading handler of k, l, m and n.
void level_heading(TocRun& run, int code);
/// Appendix heading handler (o).
void appendix_heading(TocRun& run, int code);
/// TOC-only line handler (p).
void toc_line(TocRun& run, int code);
/// Caption handler of the series q and r.
void caption_heading(TocRun& run, int code);

/// Appends the chapter prefix to dest (room for cap bytes): appendix_no in the appendix style
/// while an appendix has been met, else chapter_no in the level-1 style; then "-".
void append_chapter_prefix(TocRun& run, char* dest, int cap);

/// Where write_heading sends a heading's index entry (its text, without zero bytes, and its
/// page string): the index collection's index_heading_entry, or a test that looks on; null

/// Resets the numbering state (each run and test starts afresh).
void headings_reset(TocRun& run);
