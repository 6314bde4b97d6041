/*
 * Compares names by folded bytes; only NUL folds to NUL, so testing one string's byte finds both
 * ends.
 */
#include "kt9loc/catalogue/fold_table.h"

namespace kt9loc {

bool folded_equal(const char* a, const char* b) {
  for (int i = 0; i < FOLDED_COMPARE_MAX; ++i) {
    const uint8_t ca = static_cast<uint8_t>(a[i]);
    if (fold_char(ca) != fold_char(static_cast<uint8_t>(b[i]))) return false;
    if (ca == 0) return true;
  }
  return false;
}

}  // namespace kt9loc
