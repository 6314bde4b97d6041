// Numbers in the numbering styles of the style library: none, decimal, roman upper and lower
// case, letters upper and lower case, each followed by a suffix.
#pragma once

#include <cstdint>

/// Bytes of the buffer the result is built in (at most 79 characters).
constexpr int NUMBER_TEXT_SIZE = 80;

/// Numbering styles.
constexpr int STYLE_NONE = 0;
constexpr int STYLE_DECIMAL = 1;
constexpr int STYLE_ROMAN_UPPER = 2;
constexpr int STYLE_ROMAN_LOWER = 3;
constexpr int STYLE_LETTER_UPPER = 4;
constexpr int STYLE_LETTER_LOWER = 5;

/// Builds number in style, appends suffix, appends the result to dest when dest is given
/// (dest has room for dest_cap bytes; what does not fit is left off) and returns the length
/// of the result. A negative number gives the empty text in the roman and letter styles.
int format_number(char* dest, int dest_cap, int16_t number, int style, const char* suffix);
/// A page number in decimal followed by suffix, appended as format_number does: page numbers
/// are unsigned 16-bit values, so 32768 and more are never shown as negative numbers.
int format_page(char* dest, int dest_cap, uint16_t page, const char* suffix);
