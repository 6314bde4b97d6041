// The counters every pass shares: which pass runs, the page counter, the end of the document
// header, the accent value and the document left margin. The body pass sets them as it reads
// the document; the TOC and index passes start from what it left.
#pragma once

#include <cstdint>

/// Output mask bits, also the values of pass.
constexpr int MASK_TOC = 1;
constexpr int MASK_BODY = 2;
constexpr int MASK_INDEX = 4;
constexpr int MASK_ALL = 7;

/// The running pass (2 body, 1 TOC, 4 index).
/// The pass state's part of a run.
struct PassState {
  int16_t pass = MASK_BODY;
  /// The page counter of the body pass.
  int16_t page_number = 1;
  /// 1 once the end-of-header command has been met.
  int16_t header_done = 0;
  /// The number of the last command of code 0x60 (0 before the first).
  int16_t accent_value = 0;
  /// Left margin of the document header's ruler; the TOC and index passes start from it.
  uint8_t document_left_margin = 0;
};

struct DocumentRun;

/// Brings the counters back to the start of a run.
void pass_state_reset(DocumentRun& run);
