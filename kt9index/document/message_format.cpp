/*
 * Expands a message template into a bounded buffer without printf. format_template copies plain
 * bytes to a Sink and hands each '%' to parse_spec, which fills a Spec; emit_value then chooses
 * the conversion by its letter and the kind of the next value, and emit_padded pads the result. A
 * conversion that is unknown, or has no value left, uses up no value.
 */
#include "kt9index/document/message_format.h"

#include <cstring>

namespace {

// Output with a hard end; bytes past the room are dropped.
struct Sink {
  char* out;
  int cap;
  int len = 0;
  void put(char c) {
    // The last byte of cap stays free for the zero that format_template writes.
    if (len < cap - 1) out[len++] = c;
  }
  void put_n(const char* s, int n) {
    for (int i = 0; i < n; ++i) put(s[i]);
  }
  void fill(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
};

struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  // -1 means none was given, which differs from an explicit 0.
  int precision = -1;
  bool is_long = false;
  char conv = 0;
};

// Writes body (with an optional sign or prefix) padded to the conversion's width.
void emit_padded(Sink* sink, const Spec& spec, const char* prefix, const char* body, int body_len,
                 bool numeric) {
  int prefix_len = static_cast<int>(strlen(prefix));
  int zeros = 0;
  if (numeric && spec.precision > body_len) zeros = spec.precision - body_len;
  int total = prefix_len + zeros + body_len;
  int pad = spec.width > total ? spec.width - total : 0;
  // As in printf, '-' or a precision turns the '0' flag off. The zeros go between prefix and
  // digits: %04d of -3 has two bytes of padding and gives "-003".
  bool zero_pad = numeric && spec.zero && !spec.left && spec.precision < 0;
  if (!spec.left && !zero_pad) sink->fill(' ', pad);
  sink->put_n(prefix, prefix_len);
  if (zero_pad) sink->fill('0', pad);
  sink->fill('0', zeros);
  sink->put_n(body, body_len);
  if (spec.left) sink->fill(' ', pad);
}

void emit_decimal(Sink* sink, const Spec& spec, int64_t v) {
  char digits[24];
  int n = 0;
  // v comes from a 32-bit number, so negating it in 64 bits cannot overflow, even for the smallest
  // one.
  uint64_t mag = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
  do {
    digits[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  char body[24];
  for (int i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
  // An explicit precision of 0 shows the value 0 as no digits at all; sign and width still apply.
  if (spec.precision == 0 && v == 0) n = 0;
  const char* prefix = v < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  emit_padded(sink, spec, prefix, body, n, true);
}

void emit_hex(Sink* sink, const Spec& spec, uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  char digits[12];
  int n = 0;
  uint32_t mag = v;
  do {
    digits[n++] = kDigits[mag & 15];
    mag >>= 4;
  } while (mag != 0);
  char body[12];
  for (int i = 0; i < n; ++i) body[i] = digits[n - 1 - i];
  if (spec.precision == 0 && v == 0) n = 0;
  emit_padded(sink, spec, spec.alt && v != 0 ? "0x" : "", body, n, true);
}

// Reads a conversion after its '%'; returns false when it is not one the formatter knows.
bool parse_spec(const char* p, Spec* spec, const char** end) {
  for (;; ++p) {
    if (*p == '-') {
      spec->left = true;
    } else if (*p == '0') {
      spec->zero = true;
    } else if (*p == '+') {
      spec->plus = true;
    } else if (*p == ' ') {
      spec->space = true;
    } else if (*p == '#') {
      spec->alt = true;
    } else {
      break;
    }
  }
  while (*p >= '0' && *p <= '9') {
    spec->width = spec->width * 10 + (*p++ - '0');
    // Cutting after each digit keeps a long run of digits from overflowing: 999 goes 9, 99, then
    // 255.
    if (spec->width > FORMAT_FIELD_MAX) spec->width = FORMAT_FIELD_MAX;
  }
  if (*p == '.') {
    ++p;
    // A '.' without digits counts as precision 0.
    spec->precision = 0;
    while (*p >= '0' && *p <= '9') {
      spec->precision = spec->precision * 10 + (*p++ - '0');
      if (spec->precision > FORMAT_FIELD_MAX) spec->precision = FORMAT_FIELD_MAX;
    }
  }
  if (*p == 'l') {
    spec->is_long = true;
    ++p;
  }
  spec->conv = *p;
  // The template ended inside the conversion; end stays unset, so the caller may use it only after
  // true.
  if (*p == '\0') return false;
  *end = p + 1;
  switch (spec->conv) {
    case 'd':
    case 'x':
      return true;
    case 's':
    case 'c':
      // %ls and %lc are not known and are shown as they stand.
      return !spec->is_long;
    default:
      return false;
  }
}

// Puts one value through its conversion; false when the value's kind does not fit it.
bool emit_value(Sink* sink, const Spec& spec, const FormatValue& v) {
  bool is_text = v.kind == FormatValue::TEXT;
  switch (spec.conv) {
    case 's': {
      if (!is_text) {
        Spec plain = spec;
        // Under %s a precision would cut text, not set a digit count, so a number drops it: %.1s
        // of 12 still gives "12".
        plain.precision = -1;
        plain.zero = false;
        emit_decimal(sink, plain, v.number);
        return true;
      }
      const char* s = v.text ? v.text : "";
      int n = 0;
      while (s[n] != '\0' && (spec.precision < 0 || n < spec.precision)) ++n;
      emit_padded(sink, spec, "", s, n, false);
      return true;
    }
    case 'd':
      if (is_text) return false;
      emit_decimal(sink, spec, v.number);
      return true;
    case 'x':
      if (is_text) return false;
      // A word is cut to 16 bits, so -1 gives "ffff"; with 'l' its sign extension shows and it
      // gives "ffffffff".
      emit_hex(sink, spec,
               v.kind == FormatValue::WORD && !spec.is_long ? static_cast<uint16_t>(v.number)
                                                            : static_cast<uint32_t>(v.number));
      return true;
    case 'c': {
      if (is_text) return false;
      char c = static_cast<char>(v.number & 0xFF);
      emit_padded(sink, spec, "", &c, 1, false);
      return true;
    }
  }
  return false;
}

}  // namespace

int format_template(char* out, int cap, const char* tmpl, const FormatValue* values, int count) {
  if (cap <= 0) return 0;
  Sink sink{out, cap};
  int next = 0;
  const char* p = tmpl ? tmpl : "";
  while (*p != '\0') {
    if (*p != '%') {
      sink.put(*p++);
      continue;
    }
    if (p[1] == '%') {
      sink.put('%');
      p += 2;
      continue;
    }
    Spec spec;
    const char* end = nullptr;
    bool known = parse_spec(p + 1, &spec, &end);
    if (!known || next >= count) {
      // Shown as it stands: the '%' alone, the rest follows as plain text.
      sink.put(*p++);
      continue;
    }
    const FormatValue& v = values[next++];
    // A value of the wrong kind is used up all the same, so the conversions after it keep their
    // own values; the conversion's text is shown in its place.
    if (!emit_value(&sink, spec, v)) sink.put_n(p, static_cast<int>(end - p));
    p = end;
  }
  out[sink.len] = '\0';
  return sink.len;
}
