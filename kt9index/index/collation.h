// The collating sequence of index entries: the upper-case table, the weight table, the
// comparison of a new entry record with the record at the index store's cursor, and the plain
// weighted comparison of two strings.
#pragma once

struct StoreMachine;

#include <array>
#include <cstdint>

namespace collation_detail {

// The weights of the upper-case letters A..Z; each lower-case letter weighs one more.
constexpr uint8_t LETTER_WEIGHTS[26] = {
    0x41, 0x4C, 0x4E, 0x52, 0x54, 0x5B, 0x5D, 0x5F, 0x61, 0x67, 0x69, 0x6B, 0x6D,
    0x6F, 0x71, 0x79, 0x7B, 0x7D, 0x7F, 0x82, 0x84, 0x8B, 0x8D, 0x8F, 0x91, 0x94,
};

constexpr std::array<uint8_t, 256> make_upper_case_table() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  return table;
}

constexpr std::array<uint8_t, 256> make_weight_table() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = LETTER_WEIGHTS[i];
    table['a' + i] = static_cast<uint8_t>(LETTER_WEIGHTS[i] + 1);
  }
  return table;
}

}  // namespace collation_detail

/// Every byte to itself, except a..z to A..Z.
inline constexpr std::array<uint8_t, 256> upper_case_table =
    collation_detail::make_upper_case_table();
/// The weight of every byte in comparisons: its own value, except the letters, each upper-case
/// letter just before its lower-case form, the alphabet in order. Only NUL weighs 0.
inline constexpr std::array<uint8_t, 256> weight_table = collation_detail::make_weight_table();

/// Compares new_record (an entry record in memory: 0x7F 0x12, main text NUL, sub text NUL, page
/// string NUL, page flag, 0x20 0x12 0x7F) with the record at the store's cursor.
/// REQUIRES: the cursor stands on the stored record's 0x7F.
/// Returns 0, -1/+1 (main entries differ), -2/+2 (sub-entries differ) or -3/+3 (page
/// references differ); negative when the new record sorts first. With chapter_paging 1 the page
/// strings are compared whole: 0 when identical, else +3 (the new reference goes after the
/// stored one). The cursor is left inside the stored record where the comparison stopped.
int compare_entry(StoreMachine& stores, const uint8_t* new_record, int chapter_paging);
/// Reads a decimal number at the store's cursor after any spaces (0 without digits); 16-bit.
int16_t read_page_number(StoreMachine& stores);
/// Compares two NUL-terminated strings by weight: 0 when they end together with equal weights
/// all along, else -1 or +1 by the weights where they part.
int compare_weighted(const uint8_t* a, const uint8_t* b);
