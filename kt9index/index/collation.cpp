// Collating sequence of index entries, reading the stored record in place in the index store.
#include "kt9index/index/collation.h"

#include <cstddef>

#include "kt9index/index/index_store.h"

namespace {

// A sentinel of the store weighs as the end of a field, so a cut record never reads on.
int weight_of(int c) {
  return c >= 0 && c < 256 ? weight_table[static_cast<std::size_t>(c)] : 0;
}

bool is_leading_blank(int c) {
  return c == ' ' || c == '\t' || c == '"';
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Compares one field (main or sub text) of the new record at *p with the field at the store's
// cursor; returns -1, 0 or +1. When equal, both stand past their ending NULs.
int compare_field(StoreMachine& stores, const uint8_t** p) {
  const uint8_t* n = *p;
  while (is_leading_blank(*n)) ++n;
  while (is_leading_blank(store_current(stores))) store_next(stores);
  for (;;) {
    int new_weight = weight_table[*n];
    int stored_weight = weight_of(store_current(stores));
    if (new_weight != stored_weight) return new_weight < stored_weight ? -1 : 1;
    if (new_weight == 0) break;
    ++n;
    store_next(stores);
  }
  *p = n + 1;
  store_next(stores);
  return 0;
}

// Page numbers are 16-bit values and wrap as such.
int16_t page_digits(const uint8_t* p) {
  uint16_t value = 0;
  for (; is_digit(*p); ++p) value = static_cast<uint16_t>(value * 10 + (*p - '0'));
  return static_cast<int16_t>(value);
}

// The page strings are the same when every byte up to and including the new one's NUL matches
// the stored one; the comparison stops at the first difference, inside the stored record.
bool same_page_string(StoreMachine& stores, const uint8_t* p) {
  for (;; ++p) {
    if (store_current(stores) != *p) return false;
    if (*p == 0) return true;
    store_next(stores);
  }
}

}  // namespace

int compare_entry(StoreMachine& stores, const uint8_t* new_record, int chapter_paging) {
  const uint8_t* p = new_record + 2;
  store_next(stores);
  store_next(stores);
  int result = compare_field(stores, &p);
  if (result != 0) return result;
  result = compare_field(stores, &p);
  if (result != 0) return 2 * result;
  if (chapter_paging == 1) return same_page_string(stores, p) ? 0 : 3;
  // Page numbers are unsigned 16-bit values: 40000 comes after 2.
  auto new_page = static_cast<uint16_t>(page_digits(p));
  auto stored_page = static_cast<uint16_t>(read_page_number(stores));
  if (new_page == stored_page) return 0;
  return new_page < stored_page ? -3 : 3;
}

int16_t read_page_number(StoreMachine& stores) {
  while (store_current(stores) == ' ') store_next(stores);
  uint16_t value = 0;
  for (int c = store_current(stores); is_digit(c); c = store_current(stores)) {
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
    store_next(stores);
  }
  return static_cast<int16_t>(value);
}

int compare_weighted(const uint8_t* a, const uint8_t* b) {
  while (*a && *b && weight_table[*a] == weight_table[*b]) {
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  return weight_table[*a] < weight_table[*b] ? -1 : 1;
}
