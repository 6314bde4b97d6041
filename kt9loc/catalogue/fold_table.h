// The fold table: one 256-byte rule that makes upper and lower case and most accented letters
// of the PC character set equal, and the folded comparison of names built on it. Every name
// comparison, the typed text of the one-line field, the scanner and the name n-grams use it.
#pragma once

#include <array>
#include <cstdint>

namespace kt9loc {

/// Bytes of the fold table, one per character.
constexpr int FOLD_TABLE_SIZE = 256;
/// The folded comparison looks at no more than this many characters.
constexpr int FOLDED_COMPARE_MAX = 30;

namespace fold_detail {

struct Fold {
  uint8_t from, to;
};

// Accented letters of the upper half that fold; capitals such as 0x80, 0x90 and 0x9A stay.
constexpr Fold UPPER_HALF_FOLDS[] = {
    {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
    {0x86, 0x8F}, {0x87, 0x43}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
    {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
    {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
    {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
};

constexpr std::array<uint8_t, FOLD_TABLE_SIZE> make_fold_table() {
  std::array<uint8_t, FOLD_TABLE_SIZE> table{};
  for (int i = 0; i < FOLD_TABLE_SIZE; ++i) table[i] = static_cast<uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (const Fold& f : UPPER_HALF_FOLDS) table[f.from] = f.to;
  return table;
}

}  // namespace fold_detail

/// The fold table: identity except for the lower-case and accented letters.
inline constexpr std::array<uint8_t, FOLD_TABLE_SIZE> fold_table = fold_detail::make_fold_table();

/// The folded form of one character.
inline uint8_t fold_char(uint8_t ch) {
  return fold_table[ch];
}

/// True when a and b are equal under folding up to a NUL terminator within the first 30
/// characters; 30 equal characters without a terminator count as different.
/// REQUIRES: a and b are readable up to their NUL or 30 bytes, whichever comes first.
bool folded_equal(const char* a, const char* b);

}  // namespace kt9loc
