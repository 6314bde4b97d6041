/*
 * Writes a number as decimal, roman or letter text. The digits are built in a local Text; finish
 * then adds the suffix and appends what fits to the caller's string. The returned length is that
 * of the built text, even when dest is null or took less.
 */
#include "kt9index/document/number_format.h"

#include <cstring>

namespace {

const char kRomanLetters[] = "IVXLCDMVX";
const int kRomanValues[9] = {1, 5, 10, 50, 100, 500, 1000, 5000, 10000};
const int kRomanPartner[9] = {0, 0, 0, 2, 2, 4, 4, 6, 6};
const char kLetters[] = "0ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Appends one character while room is left (the buffer keeps its terminating zero).
struct Text {
  char buf[NUMBER_TEXT_SIZE];
  int len = 0;
  void put(char c) {
    if (len < NUMBER_TEXT_SIZE - 1) buf[len++] = c;
  }
};

void roman(Text* t, int n) {
  if (n == 0) {
    t->put('0');
    return;
  }
  int i = 8;
  while (n > 0 && i >= 0) {
    if (kRomanValues[i] <= n) {
      t->put(kRomanLetters[i]);
      n -= kRomanValues[i];
      continue;
    }
    // Once the letter no longer fits, its subtracting pair is tried once. For 1990, M leaves 990,
    // CM takes 900 and XC takes 90, giving "MCMXC".
    int p = kRomanPartner[i];
    int value = kRomanValues[i] - kRomanValues[p];
    if (value <= n && p != i) {
      t->put(kRomanLetters[p]);
      t->put(kRomanLetters[i]);
      n -= value;
    }
    --i;
  }
}

void letters(Text* t, int n) {
  char digits[8];
  int count = 0;
  // There is no zero letter, hence the n - 1: 52 gives 51 % 26 + 1 = 26, a Z, then 51 / 26 = 1, an
  // A, so "AZ".
  while (n > 26) {
    digits[count++] = kLetters[(n - 1) % 26 + 1];
    n = (n - 1) / 26;
  }
  digits[count++] = kLetters[n];
  while (count > 0) t->put(digits[--count]);
}

void decimal(Text* t, int n) {
  char digits[8];
  int count = 0;
  int mag = n < 0 ? -n : n;
  do {
    digits[count++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (n < 0) t->put('-');
  while (count > 0) t->put(digits[--count]);
}

}  // namespace

namespace {

// Appends t (its suffix added) to dest when dest is given; returns the length of t.
int finish(Text& t, char* dest, int dest_cap, const char* suffix) {
  for (const char* s = suffix ? suffix : ""; *s != '\0'; ++s) t.put(*s);
  t.buf[t.len] = '\0';
  if (dest != nullptr && dest_cap > 0) {
    // The text already in dest is kept; when it fills the buffer, room is 0 and nothing is added.
    size_t have = strnlen(dest, static_cast<size_t>(dest_cap - 1));
    size_t room = static_cast<size_t>(dest_cap - 1) - have;
    size_t n = static_cast<size_t>(t.len) < room ? static_cast<size_t>(t.len) : room;
    memcpy(dest + have, t.buf, n);
    dest[have + n] = '\0';
  }
  return t.len;
}

}  // namespace

int format_page(char* dest, int dest_cap, uint16_t page, const char* suffix) {
  Text t;
  decimal(&t, page);
  return finish(t, dest, dest_cap, suffix);
}

int format_number(char* dest, int dest_cap, int16_t number, int style, const char* suffix) {
  Text t;
  switch (style) {
    case STYLE_NONE:
      break;
    case STYLE_ROMAN_UPPER:
    case STYLE_ROMAN_LOWER:
    case STYLE_LETTER_UPPER:
    case STYLE_LETTER_LOWER:
      // The number gives no text, but finish still adds the suffix.
      if (number < 0) break;
      // Relies on both roman styles being numbered below the letter styles.
      if (style <= STYLE_ROMAN_LOWER) {
        roman(&t, number);
      } else {
        letters(&t, number);
      }
      // Done before finish, so the suffix keeps its case.
      if (style == STYLE_ROMAN_LOWER || style == STYLE_LETTER_LOWER) {
        for (int i = 0; i < t.len; ++i) {
          if (t.buf[i] >= 'A' && t.buf[i] <= 'Z') t.buf[i] = static_cast<char>(t.buf[i] + 32);
        }
      }
      break;
    // A style outside the known ones shows as decimal too.
    default:
      decimal(&t, number);
      break;
  }
  return finish(t, dest, dest_cap, suffix);
}
