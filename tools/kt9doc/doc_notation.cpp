/*
 * Converts document bytes with embedded commands to a printable notation and back. doc_to_text
 * walks the bytes, asks match_command at a marker whether a complete command starts there, and
 * writes plain stretches through put_text and commands in braces. doc_from_text runs a Parser over
 * the notation, one command or character per step. The two directions must agree: what the writer
 * leaves bare, the parser has to take literally in the same place.
 */
#include "tools/kt9doc/doc_notation.h"

#include <cstdint>
#include <cstdio>

#include "kt9index/document/command_table.h"

namespace {

// A run of one escaped byte this long or longer is written as \(HH*N).
constexpr size_t RUN_MIN = 4;
// Also the largest N the parser accepts, so a longer run is split: 70000 zero bytes become
// \(00*65535)\(00*4465).
constexpr unsigned RUN_MAX = 65535;

// Tells whether a code can stand as itself after the opening brace. # and : cannot, because they
// introduce a hex code and the parameters; a colon code is written #3A.
bool is_code_char(uint8_t c) {
  return c > 0x20 && c < 0x7F && c != '#' && c != '{' && c != '}' && c != '\\' && c != ':';
}

void put_hex(std::string* out, uint8_t b) {
  char buf[8];
  snprintf(buf, sizeof buf, "\\x%02X", b);
  *out += buf;
}

// Writes the escape of one byte that cannot stand as itself; runs are folded.
size_t put_escaped(std::string* out, const uint8_t* p, size_t n) {
  size_t run = 1;
  while (run < n && run < RUN_MAX && p[run] == p[0]) ++run;
  if (run >= RUN_MIN) {
    char buf[24];
    snprintf(buf, sizeof buf, "\\(%02X*%zu)", p[0], run);
    *out += buf;
    return run;
  }
  switch (p[0]) {
    case '\t':
      *out += "\\t";
      break;
    case '\r':
      *out += "\\r";
      break;
    case '\n':
      // A lone line feed, then a continuation so that the line breaks here too.
      *out += "\\n\\\n";
      break;
    default:
      put_hex(out, p[0]);
  }
  return 1;
}

// Text bytes (outside and inside commands); binary escapes every byte.
void put_text(std::string* out, const uint8_t* p, size_t n, bool in_command, bool binary) {
  size_t i = 0;
  while (i < n) {
    uint8_t b = p[i];
    // Only the pair CR LF becomes a bare newline, which the parser turns back into both bytes; a
    // lone CR or LF is escaped.
    if (!binary && b == '\r' && i + 1 < n && p[i + 1] == '\n') {
      *out += '\n';
      i += 2;
    } else if (!binary && b >= 0x20 && b < 0x7F) {
      if (b == '\\' || b == '{' || (in_command && b == '}')) *out += '\\';
      *out += static_cast<char>(b);
      ++i;
    } else if (binary && !(i + RUN_MIN <= n && p[i + 1] == b && p[i + 2] == b && p[i + 3] == b)) {
      // Binary mode writes even printable bytes in hex (A becomes \x41); a run of four or more
      // goes to put_escaped instead.
      put_hex(out, b);
      ++i;
    } else {
      i += put_escaped(out, p + i, n - i);
    }
  }
}

void put_code(std::string* out, uint8_t code) {
  if (is_code_char(code)) {
    *out += static_cast<char>(code);
  } else {
    char buf[4];
    snprintf(buf, sizeof buf, "#%02X", code);
    *out += buf;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Cursor over the notation: i is the next unread character, line its line number for messages.
// escape, character and command set *err before they return false, so callers just pass the
// failure on; two_hex leaves the message to its caller and moves i only on success.
struct Parser {
  const std::string& text;
  size_t i = 0;
  int line = 1;
  std::string* err;

  bool fail(const std::string& why) {
    *err = "line " + std::to_string(line) + ": " + why;
    return false;
  }
  bool two_hex(int* v) {
    if (i + 2 > text.size()) return false;
    int h = hex_value(text[i]), l = hex_value(text[i + 1]);
    if (h < 0 || l < 0) return false;
    *v = h * 16 + l;
    i += 2;
    return true;
  }
  // One escape after its backslash.
  bool escape(std::string* out) {
    if (i >= text.size()) return fail("a backslash ends the text");
    char c = text[i++];
    switch (c) {
      case '\\':
      case '{':
      case '}':
        *out += c;
        return true;
      case 'n':
        *out += '\n';
        return true;
      case 'r':
        *out += '\r';
        return true;
      case 't':
        *out += '\t';
        return true;
      // A backslash at the end of a line adds no byte, but the line still counts.
      case '\n':
        ++line;
        return true;
      case 'x': {
        int v;
        if (!two_hex(&v)) return fail("\\x needs two hex digits");
        *out += static_cast<char>(v);
        return true;
      }
      case '(': {
        int v;
        if (!two_hex(&v) || i >= text.size() || text[i] != '*') {
          return fail("a run is written \\(HH*N)");
        }
        ++i;
        unsigned count = 0;
        size_t digits = 0;
        // Six digits keep count below 1000000, so it cannot overflow; a seventh stands where ) is
        // expected and the run is refused.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 6) {
          count = count * 10 + static_cast<unsigned>(text[i++] - '0');
          ++digits;
        }
        if (digits == 0 || count == 0 || count > RUN_MAX || i >= text.size() || text[i] != ')') {
          return fail("a run is written \\(HH*N) with N from 1 to 65535");
        }
        ++i;
        out->append(count, static_cast<char>(v));
        return true;
      }
      default:
        return fail(std::string("unknown escape \\") + c);
    }
  }
  // One character of text or parameters; stops (false without error) at stop.
  bool character(std::string* out, bool in_command) {
    char c = text[i];
    uint8_t b = static_cast<uint8_t>(c);
    if (c == '\\') {
      ++i;
      return escape(out);
    }
    if (c == '\n') {
      ++i;
      ++line;
      *out += "\r\n";
      return true;
    }
    // This refuses a raw tab or carriage return too, so lines of the notation must end in a bare
    // line feed.
    if (b < 0x20 || b >= 0x7F) {
      char buf[64];
      snprintf(buf, sizeof buf, "byte 0x%02X must be written as \\x%02X", b, b);
      return fail(buf);
    }
    if (c == '{' && in_command) return fail("a { inside a command is written \\{");
    ++i;
    *out += c;
    return true;
  }
  // A command that is never closed is reported at the line where it opened: that is where
  // the brace is missing, however far the text runs on.
  bool unclosed(int opened_at) {
    *err = "line " + std::to_string(opened_at) + ": a command is not closed by }";
    return false;
  }
  bool command(std::string* out) {
    const int opened_at = line;
    ++i;  // the {
    if (i >= text.size()) return unclosed(opened_at);
    int code;
    if (text[i] == '#') {
      ++i;
      if (!two_hex(&code)) return fail("a code #HH needs two hex digits");
    } else if (is_code_char(static_cast<uint8_t>(text[i]))) {
      code = static_cast<uint8_t>(text[i++]);
    } else {
      return fail("a command needs a code (a character or #HH)");
    }
    *out += static_cast<char>(COMMAND_MARKER);
    *out += static_cast<char>(code);
    // The code is repeated after parameters: {A:xy} gives marker, A, x, y, A, marker, but {A}
    // gives marker, A, marker. An empty {A:} still writes the code twice.
    if (i < text.size() && text[i] == ':') {
      ++i;
      while (i < text.size() && text[i] != '}') {
        if (!character(out, true)) return false;
      }
      *out += static_cast<char>(code);
    }
    if (i >= text.size()) return unclosed(opened_at);
    if (text[i] != '}') return fail("a command is not closed by }");
    ++i;
    *out += static_cast<char>(COMMAND_MARKER);
    return true;
  }
};

}  // namespace

std::string doc_to_text(const std::string& bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  std::string out;
  // Bytes from text_start up to i are plain text not yet written; they are flushed before a
  // command or a bare marker.
  size_t text_start = 0, i = 0;
  while (i < n) {
    int64_t length = 0;
    if (p[i] != COMMAND_MARKER ||
        match_command(p + i, static_cast<int64_t>(n - i), false, &length) != CommandEnd::COMPLETE) {
      if (p[i] == COMMAND_MARKER) {
        // A marker that opens no well-formed command stays a bare escape.
        put_text(&out, p + text_start, i - text_start, false, false);
        put_hex(&out, p[i]);
        text_start = i + 1;
      }
      // Moves on by a single byte, so a marker further on can still open a command.
      ++i;
      continue;
    }
    put_text(&out, p + text_start, i - text_start, false, false);
    uint8_t code = p[i + 1];
    out += '{';
    put_code(&out, code);
    if (command_row(code).has_params != 0) {
      out += ':';
      // The two markers and two copies of the code take 4 bytes, so a command of length 10 has 6
      // parameter bytes, starting at i + 2.
      put_text(&out, p + i + 2, static_cast<size_t>(length) - 4, true, code == CODE_RULER);
    }
    out += '}';
    i += static_cast<size_t>(length);
    text_start = i;
  }
  put_text(&out, p + text_start, n - text_start, false, false);
  return out;
}

// On failure *bytes keeps its old value. err may be null: the parser writes its message
// unconditionally, so it then gets a local string.
bool doc_from_text(const std::string& text, std::string* bytes, std::string* err) {
  std::string out;
  std::string ignored;
  Parser parser{text, 0, 1, err ? err : &ignored};
  while (parser.i < text.size()) {
    bool ok = text[parser.i] == '{' ? parser.command(&out) : parser.character(&out, false);
    if (!ok) return false;
  }
  *bytes = std::move(out);
  return true;
}
