// The catalogue's host on the locator's screen: its error lines and notices through the
// message file, the abandon question, Escape from the keyboard, the counters on rows 0 and 1
// and the progress grid of the indexing over the review screen's list. It keeps no state.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/host.h"

namespace kt9loc {

/// Characters of a progress cell that blink while its document is being indexed.
constexpr int PROGRESS_CELL_WIDTH = 12;
/// The blink bit of an attribute.
constexpr uint8_t BLINK = 0x80;
/// Where the cursor waits while documents are indexed.
constexpr int PARK_ROW = 24;
constexpr int PARK_COL = 79;
/// The counters: the active count on row 0, the dead count on row 1, from column 62.
constexpr int ACTIVE_ROW = 0;
constexpr int DEAD_ROW = 1;
constexpr int COUNTER_COL = 62;
constexpr int COUNTER_WIDTH = 4;

class ScreenHost : public Host {
 public:
  void error_line(int message) override;
  void show_notice(int message) override;
  void clear_notice() override;
  void clear_long_notice() override;
  bool confirm_abandon() override;
  bool escape_pressed() override;
  void show_counters(int32_t active, int32_t dead) override;
  void progress_next(int16_t entry, int16_t count) override;
  void progress_indexing(int16_t entry) override;
  void progress_done(int16_t entry) override;
};

/// The host the program hands to the catalogue.
Host& screen_host();

}  // namespace kt9loc
