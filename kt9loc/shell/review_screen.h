// The review screen: the work list's names in pages of 50 (five columns of ten from row 14),
// paged with PgUp, PgDn, Home and End, ended by Enter, Escape or a command code.
#pragma once

#include <cstdint>

namespace kt9loc {

/// Names on one page.
constexpr int PAGE_NAMES = 50;
/// First row and the layout of the list area.
constexpr int LIST_TOP = 14;
constexpr int LIST_ROWS = 10;
constexpr int LIST_LEFT = 2;
constexpr int LIST_COLUMN_WIDTH = 15;

/// Row and column of name j (0 to 49) of a page.
inline int list_row(int j) {
  return LIST_TOP + j % LIST_ROWS;
}
inline int list_col(int j) {
  return LIST_LEFT + LIST_COLUMN_WIDTH * (j / LIST_ROWS);
}

/// Draws page of the work list with count records (and message 42 when names follow).
void show_work_list_page(int page, int16_t count);
/// Runs the review from page 0; returns Enter, Escape or one of the command codes 251 to 254.
int review(int16_t count);
/// The notes around the review's prompt: on row 11 how many documents the update run that
/// just ended indexed (when indexed >= 0), on row 13 how many files of the catalogue directory
/// no scan can list because their names are not DOS names (when there are any). Returns that
/// number of files.
int32_t show_review_notes(int32_t indexed);

}  // namespace kt9loc
