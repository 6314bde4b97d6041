// The heading record of <base>.$tc: the heading handlers (and the index pass, for the index's
// own line) leave one in the region of a heading command of the TOC stream; the TOC pass reads
// it back. Layout: indent, page flag, attributes, the entry text and its zero byte, the page
// string and its zero byte (empty for a line without a page).
#pragma once

#include <cstdint>

#include "kt9index/document/document_run.h"
#include "kt9index/document/output_streams.h"

/// Offsets in a heading record.
constexpr int RECORD_INDENT = 0;
constexpr int RECORD_PAGE_FLAG = 1;
constexpr int RECORD_ATTRIBUTES = 2;
constexpr int RECORD_TEXT = 3;
/// The page flag of a line with a page number and dot leader, and of one without.
constexpr uint8_t RECORD_WITH_PAGE = 1;
constexpr uint8_t RECORD_WITHOUT_PAGE = 0;

/// Puts the three bytes that open a record into the TOC stream.
inline void put_record_head(DocumentRun& run, uint8_t indent, uint8_t page_flag,
                            uint8_t attributes) {
  toc_put(run, indent);
  toc_put(run, page_flag);
  toc_put(run, attributes);
}
/// Puts the zero byte that ends the entry text, the page string and its zero byte.
inline void put_record_tail(DocumentRun& run, const char* page_string) {
  toc_put(run, 0);
  toc_puts(run, page_string);
  toc_put(run, 0);
}
