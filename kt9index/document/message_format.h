// The formatter of message templates and command layouts. Templates come from the message
// file, so they are never handed to printf: this formatter fills %s, %d, %ld, %x and %c (with
// flags, width and precision) from values whose kind it knows, writes %% as a percent sign and
// shows every other conversion, and every conversion without a value left, as it stands.
#pragma once

#include <cstdint>

/// One value put into a template: a 16-bit number, a 32-bit number or a text.
struct FormatValue {
  enum Kind : uint8_t { WORD, LONG, TEXT };
  Kind kind = WORD;
  int32_t number = 0;
  const char* text = nullptr;

  /// A 16-bit signed number (the usual word of the programs).
  static FormatValue word(int32_t v) { return {WORD, static_cast<int16_t>(v), nullptr}; }
  /// A 32-bit signed number (positions, sizes, %ld fields).
  static FormatValue dword(int32_t v) { return {LONG, v, nullptr}; }
  /// A zero-terminated text; nullptr shows as the empty text.
  static FormatValue str(const char* s) { return {TEXT, 0, s}; }
};

/// Longest width or precision honoured in a conversion; larger ones are cut to it.
constexpr int FORMAT_FIELD_MAX = 255;

/// Formats tmpl with values[0..count) into out (room for cap bytes, cap >= 1). The result is
/// always zero-terminated and at most cap - 1 bytes long; returns its length. A %c of value 0
/// puts a zero byte inside the result, which the returned length counts.
int format_template(char* out, int cap, const char* tmpl, const FormatValue* values, int count);
