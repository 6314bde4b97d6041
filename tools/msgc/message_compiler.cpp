/*
 * Turns a wording source held in memory into the bytes of one of two binary message files. A line
 * walker hands each meaningful line to the layout's callback as a cursor, and the small parsers
 * advance that cursor from left to right, each writing a reason when it refuses the input. Both
 * layouts gather the messages into arrays indexed by number and write bytes only once the whole
 * source has passed, so output follows message numbers and not source order. The first fault ends
 * the run, and its line number travels back beside the reason.
 */
#include "tools/msgc/message_compiler.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "tools/common/tool_file.h"

namespace msgc {
namespace {

/// Largest source file read; the wording of either program is a small fraction of it.
constexpr long SOURCE_MAX = 16L * 1024 * 1024;
/// Digits read of one number; enough for every range checked, and no overflow.
constexpr int NUMBER_DIGITS_MAX = 9;

/// A position inside one source line.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}

  void skip_blanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  bool at_end() {
    skip_blanks();
    return pos_ >= line_.size();
  }
  // Gives '\0' past the end, which matches no character the parsers look for, so they can test
  // peek() without a bounds check. more() tells the end of the line apart from a real zero byte.
  char peek() const { return pos_ < line_.size() ? line_[pos_] : '\0'; }
  char peek_after() const { return pos_ + 1 < line_.size() ? line_[pos_ + 1] : '\0'; }
  bool more() const { return pos_ < line_.size(); }
  // Has no bounds check of its own: call it only after more() or after a peek() that matched a
  // real character.
  char take() { return line_[pos_++]; }
  /// Takes the word up to the next blank.
  std::string_view word() {
    // At the end of the line the result is an empty view, which callers must test for.
    skip_blanks();
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != ' ' && line_[pos_] != '\t') ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  // Points into the source buffer, so a cursor and the words cut from it are valid only while that
  // buffer lives.
  std::string_view line_;
  size_t pos_ = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, including the '\0' that peek() gives at the end
// of a line.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Reads a decimal integer with an optional minus sign.
bool parse_integer(Cursor& c, long* value, const char* what, std::string* why) {
  c.skip_blanks();
  bool negative = false;
  // The minus is taken only when a digit follows. In 0 -"x" it stays in place for the generator,
  // where it marks a negative message.
  if (c.peek() == '-' && is_digit(c.peek_after())) {
    negative = true;
    c.take();
  }
  if (!is_digit(c.peek())) {
    *why = std::string("expected ") + what;
    return false;
  }
  long v = 0;
  int digits = 0;
  while (is_digit(c.peek())) {
    char d = c.take();
    // Leading zeros count as digits too, so 0000000001 is refused. Nine digits give at most
    // 999999999, which fits even a 32-bit long.
    if (++digits > NUMBER_DIGITS_MAX) {
      *why = std::string(what) + " out of range";
      return false;
    }
    v = v * 10 + (d - '0');
  }
  // A number must end at a blank, a quote or the end of the line: 12x is refused, while 1"a"
  // parses as 1 followed by a text.
  if (c.more() && c.peek() != ' ' && c.peek() != '\t' && c.peek() != '"') {
    *why = std::string("expected ") + what;
    return false;
  }
  *value = negative ? -v : v;
  return true;
}

/// Reads the escape after a backslash into *byte.
bool parse_escape(Cursor& c, uint8_t* byte, std::string* why) {
  if (!c.more()) {
    *why = "unterminated quote";
    return false;
  }
  char e = c.take();
  switch (e) {
    case '"':
      *byte = '"';
      return true;
    case '\\':
      *byte = '\\';
      return true;
    case 'n':
      *byte = '\n';
      return true;
    case 'r':
      *byte = '\r';
      return true;
    case 't':
      *byte = '\t';
      return true;
    case 'x': {
      int hi = hex_value(c.peek());
      // Both digits are looked at before either is taken. In "\x4" the second character is the
      // closing quote, so lo becomes -1 and the escape is refused.
      int lo = hi < 0 ? -1 : hex_value(c.peek_after());
      if (lo < 0) {
        *why = "bad escape \\x (two hex digits must follow)";
        return false;
      }
      // Takes the two digits already checked; for \xE9 they give 14 * 16 + 9 = 233.
      c.take();
      c.take();
      *byte = static_cast<uint8_t>(hi * 16 + lo);
      return true;
    }
    default:
      *why = std::string("bad escape \\") + e;
      return false;
  }
}

/// A byte written as it stands inside quotes: printable ASCII only, so that an editor's
/// UTF-8 or a stray control byte never slips into a message unseen.
bool plain_byte(char ch, std::string* why) {
  // Made unsigned first: where char is signed, 0xC3 would be negative and print in the message as
  // FFFFFFC3 instead of C3.
  auto b = static_cast<uint8_t>(ch);
  if (b >= 0x20 && b < 0x7F) return true;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", b);
  *why = std::string("byte 0x") + hex + " in text (write it as \\x" + hex + ")";
  return false;
}

/// Reads a quoted text with its escapes.
bool parse_text(Cursor& c, std::string* text, std::string* why) {
  c.skip_blanks();
  if (c.peek() != '"') {
    *why = "expected a quoted text";
    return false;
  }
  c.take();
  text->clear();
  for (;;) {
    if (!c.more()) {
      *why = "unterminated quote";
      return false;
    }
    char ch = c.take();
    if (ch == '"') return true;
    // An escaped quote is consumed by parse_escape, so it cannot reach the closing test above. An
    // escape may also yield a zero byte, which is kept here; the locator refuses it later, the
    // generator accepts it.
    if (ch == '\\') {
      uint8_t byte = 0;
      if (!parse_escape(c, &byte, why)) return false;
      text->push_back(static_cast<char>(byte));
    } else {
      if (!plain_byte(ch, why)) return false;
      text->push_back(ch);
    }
  }
}

// Trailing blanks are allowed, but a comment is not: '#' has a meaning only as the first non-blank
// character of a line.
bool expect_end(Cursor& c, std::string* why) {
  if (c.at_end()) return true;
  *why = "unexpected text after the end of the line";
  return false;
}

/// A key table value: decimal, 0xHH or a quoted character 'c'.
bool parse_byte_value(Cursor& c, uint8_t* value, std::string* why) {
  c.skip_blanks();
  if (c.peek() == '\'') {
    c.take();
    uint8_t byte = 0;
    // An empty pair of quotes or a third apostrophe in a row leaves ok false and falls through to
    // the shared error below. An apostrophe as a value has to be written '\x27', 0x27 or 39.
    bool ok = c.more() && c.peek() != '\'';
    if (ok && c.peek() == '\\') {
      c.take();
      if (!parse_escape(c, &byte, why)) return false;
    } else if (ok) {
      char ch = c.take();
      if (!plain_byte(ch, why)) return false;
      byte = static_cast<uint8_t>(ch);
    }
    // The order matters: more() guards take(), which consumes the closing quote, and only then can
    // the next character be examined. It must be a blank or the end, so 'a'5 is refused.
    if (!ok || !c.more() || c.take() != '\'' || (c.more() && c.peek() != ' ' && c.peek() != '\t')) {
      *why = "bad character value (write 'c')";
      return false;
    }
    *value = byte;
    return true;
  }
  std::string_view w = c.word();
  if (w.empty()) {
    *why = "expected a key value";
    return false;
  }
  long v = -1;
  // One or two digits are accepted, so 0xF is 15 and 0x1FF is refused. A bare 0x is too short for
  // this branch and fails as a decimal number.
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    if (w.size() > 4 || hex_value(w[2]) < 0 || (w.size() == 4 && hex_value(w[3]) < 0)) {
      *why = "bad hex value (write 0xHH)";
      return false;
    }
    v = hex_value(w[2]);
    if (w.size() == 4) v = v * 16 + hex_value(w[3]);
  } else {
    // A cursor over the word alone, because the outer one has already moved past it.
    Cursor inner(w);
    if (!parse_integer(inner, &v, "a key value", why)) return false;
    if (v < 0 || v > 255) {
      *why = "key value out of range (0..255)";
      return false;
    }
  }
  *value = static_cast<uint8_t>(v);
  return true;
}

// Appends the low byte first: 0x0257 becomes 57 02.
void put_u16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Overwrites bytes that are already there, so the caller must have sized the vector beyond at + 1.
void set_u16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
  (*out)[at] = static_cast<uint8_t>(v & 0xFF);
  (*out)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low byte first as well; the four bytes from at onwards must exist.
void set_u32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/// Calls line_fn(cursor, line_number, why) for every line that is neither blank nor a
/// comment; stops at the first fault, which belongs to that line unless line_fn moved
/// fault->line to an earlier one.
template <typename LineFn>
bool for_each_line(std::string_view source, Fault* fault, LineFn line_fn) {
  // Counts blank and comment lines too, so that the reported number matches what an editor shows.
  int number = 0;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    // When the last line has no newline, end equals the source size and start moves past it, which
    // ends the loop.
    start = end + 1;
    ++number;
    // Drops the carriage return of a CRLF ending, which would otherwise count as text after the
    // end of the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Cursor c(line);
    // at_end() has skipped the leading blanks, so the callback starts on the first character that
    // matters and may peek at it directly.
    if (c.at_end() || c.peek() == '#') continue;
    // Set before the call so that the callback can replace it with an earlier line.
    fault->line = number;
    if (!line_fn(c, number, &fault->reason)) return false;
  }
  return true;
}

// --- the generator's kt9index.ovr ---

struct GeneratorMessage {
  int line = 0;  ///< 0: absent
  // Written to the file as a negated length, with one more zero word after the text.
  bool negative = false;
  std::string text;
};

// Runs in two passes: the first checks and stores every message, the second lays out the table and
// appends the records in number order while filling in their offsets.
bool compile_generator(std::string_view source, std::vector<uint8_t>* out, Fault* fault) {
  std::vector<GeneratorMessage> messages(GENERATOR_MAX_NUMBER + 1);
  int highest = 0;
  bool ok = for_each_line(source, fault, [&](Cursor& c, int line, std::string* why) {
    long n = 0;
    if (!parse_integer(c, &n, "a message number", why)) return false;
    if (n < 0 || n > GENERATOR_MAX_NUMBER) {
      *why = "message number out of range (0..599)";
      return false;
    }
    GeneratorMessage& m = messages[n];
    // Line numbers start at 1, so any nonzero line means that the number is already taken.
    if (m.line != 0) {
      *why = "duplicate message number " + std::to_string(n) + " (first on line " +
             std::to_string(m.line) + ")";
      return false;
    }
    c.skip_blanks();
    bool negative = false;
    // The minus must touch the quote; with a blank between them parse_text meets the minus and
    // reports that it expected a quoted text.
    if (c.peek() == '-' && c.peek_after() == '"') {
      negative = true;
      c.take();
    }
    std::string text;
    if (!parse_text(c, &text, why) || !expect_end(c, why)) return false;
    if (text.size() + 1 > GENERATOR_TEXT_MAX) {
      *why = "text longer than 1999 bytes";
      return false;
    }
    // Stored only after the whole line has passed, since a nonzero line is what marks the message
    // as present.
    m.line = line;
    m.negative = negative;
    m.text = std::move(text);
    if (n > highest) highest = static_cast<int>(n);
    return true;
  });
  if (!ok) return false;

  out->assign(GENERATOR_HEAD_SIZE, 0);
  // The tag is copied without its terminator; the zero fill of the head supplies the padding.
  std::memcpy(out->data(), GENERATOR_TAG, std::strlen(GENERATOR_TAG));
  put_u16(out, static_cast<uint16_t>(highest));
  put_u16(out, 0);
  // Reserves one zeroed offset for each number from 0 to highest. With highest 2 the table ends at
  // 68 + 6 = 74, where the first record goes. A source without messages still gets one entry.
  out->resize(GENERATOR_TABLE + 2 * static_cast<size_t>(highest + 1), 0);
  for (int n = 0; n <= highest; ++n) {
    const GeneratorMessage& m = messages[n];
    if (m.line == 0) continue;
    // Offsets are 16 bits wide. Only the start of a record is limited; its text may run past
    // 65535.
    if (out->size() >= GENERATOR_OFFSET_LIMIT) {
      fault->line = m.line;
      fault->reason = "message " + std::to_string(n) + " would start at offset " +
                      std::to_string(out->size()) + ", over 65535";
      return false;
    }
    // Taken before the record is appended, so the size is the record's own offset. Absent numbers
    // keep offset 0.
    set_u16(out, GENERATOR_TABLE + 2 * static_cast<size_t>(n), static_cast<uint16_t>(out->size()));
    // Counts the terminating zero. The text limit keeps it at 2000 or less, so it and its negation
    // fit 16 bits.
    auto length = static_cast<int16_t>(m.text.size() + 1);
    put_u16(out, static_cast<uint16_t>(m.negative ? -length : length));
    out->insert(out->end(), m.text.begin(), m.text.end());
    out->push_back(0);
    if (m.negative) put_u16(out, 0);
  }
  return true;
}

// --- the locator's vazaz.ovr ---

struct LocatorSection {
  int line = 0;  ///< of its message line; 0: absent
  std::vector<uint8_t> bytes;
};

// Appends four 16-bit words, the text and a zero, which makes 9 bytes plus the text. A kind of -1
// is stored as FF FF.
void put_record(std::vector<uint8_t>* out, int n, int row, int col, int kind,
                const std::string& text) {
  for (int v : {n, row, col, kind}) put_u16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
}

bool parse_record(Cursor& c, int n, LocatorSection* section, std::string* why) {
  long row = 0, col = 0, kind = 0;
  std::string text;
  // Parses the complete line before checking ranges, so a syntax error is reported ahead of a
  // value that is out of range.
  if (!parse_integer(c, &row, "a row", why) || !parse_integer(c, &col, "a column", why) ||
      !parse_integer(c, &kind, "a kind", why) || !parse_text(c, &text, why) ||
      !expect_end(c, why)) {
    return false;
  }
  // The first failing test gives the reason. Kinds 0 and 1 must also end within the row: column 78
  // with 3 characters makes 81 and is refused, while other kinds skip that test. The section limit
  // counts the 9 bytes each record adds to its text.
  if (row < 0 || row >= LOCATOR_ROWS) {
    *why = "row out of range (0..24)";
  } else if (col < 0 || col >= LOCATOR_COLUMNS) {
    *why = "column out of range (0..79)";
  } else if (kind < INT16_MIN || kind > INT16_MAX) {
    *why = "kind out of range (-32768..32767)";
  } else if (text.size() > LOCATOR_TEXT_MAX) {
    *why = "text longer than 79 bytes";
  } else if (text.find('\0') != std::string::npos) {
    *why = "NUL byte in text";
  } else if ((kind == 0 || kind == 1) && col + static_cast<long>(text.size()) > LOCATOR_COLUMNS) {
    *why = "text does not fit on its row (column + length over 80)";
  } else if (section->bytes.size() + 9 + text.size() > LOCATOR_SECTION_MAX) {
    *why = "message " + std::to_string(n) + " longer than 2048 bytes";
  } else {
    put_record(&section->bytes, n, static_cast<int>(row), static_cast<int>(col),
               static_cast<int>(kind), text);
    return true;
  }
  return false;
}

bool compile_locator(std::string_view source, std::vector<uint8_t>* out, Fault* fault) {
  // One fewer than the offset entries, because the last entry holds the end of the final section.
  std::array<LocatorSection, LOCATOR_ENTRIES - 1> sections;
  // Pairs that no key line fills stay zero in the file.
  std::array<uint8_t, 2 * LOCATOR_KEY_PAIRS> keys{};
  size_t key_count = 0;
  // Number of the message that receives records; -1 until the first message line.
  int current = -1;
  // A message line with no record would give an empty section, which the program takes
  // for a read failure when it shows that message.
  auto check_current = [&](std::string* why) {
    if (current >= 0 && sections[current].bytes.empty()) {
      *why = "message " + std::to_string(current) + " has no records";
      return false;
    }
    return true;
  };
  bool ok = for_each_line(source, fault, [&](Cursor& c, int line, std::string* why) {
    // A leading minus counts as a record too, so -1 0 0 "x" is reported as a row out of range and
    // not as an unknown line.
    if (is_digit(c.peek()) || c.peek() == '-') {
      if (current < 0) {
        *why = "record before any message line";
        return false;
      }
      return parse_record(c, current, &sections[current], why);
    }
    std::string_view keyword = c.word();
    if (keyword == "key") {
      if (key_count == LOCATOR_KEY_PAIRS) {
        *why = "more than 9 key lines";
        return false;
      }
      uint8_t key = 0, replacement = 0;
      if (!parse_byte_value(c, &key, why) || !parse_byte_value(c, &replacement, why) ||
          !expect_end(c, why)) {
        return false;
      }
      keys[2 * key_count] = key;
      keys[2 * key_count + 1] = replacement;
      ++key_count;
      return true;
    }
    if (keyword == "message") {
      long n = 0;
      if (!parse_integer(c, &n, "a message number", why) || !expect_end(c, why)) return false;
      if (n < 0 || n >= static_cast<long>(sections.size())) {
        *why = "message number out of range (0..126)";
        return false;
      }
      // Tested before check_current, so repeating a message that has no records is reported as a
      // duplicate.
      if (sections[n].line != 0) {
        *why = "duplicate message number " + std::to_string(n) + " (first on line " +
               std::to_string(sections[n].line) + ")";
        return false;
      }
      // A new message line closes the previous message. If that one is empty, the fault moves back
      // to its line, replacing the number set by for_each_line.
      if (!check_current(why)) {
        fault->line = sections[current].line;
        return false;
      }
      sections[n].line = line;
      current = static_cast<int>(n);
      return true;
    }
    *why = "unknown line (expected key, message or a record)";
    return false;
  });
  if (!ok) return false;
  // The last message has no later message line to close it, so it is checked here.
  if (!check_current(&fault->reason)) {
    fault->line = sections[current].line;
    return false;
  }

  out->assign(LOCATOR_HEAD_SIZE, 0);
  std::memcpy(out->data() + LOCATOR_TAG_AT, LOCATOR_TAG, std::strlen(LOCATOR_TAG));
  std::memcpy(out->data() + LOCATOR_KEYS_AT, keys.data(), keys.size());
  // Every number gets an offset, used or not. An absent message starts where the next one does, so
  // the difference between neighbouring offsets is the section's length, here 0.
  for (size_t n = 0; n < sections.size(); ++n) {
    set_u32(out, 4 * n, static_cast<uint32_t>(out->size()));
    out->insert(out->end(), sections[n].bytes.begin(), sections[n].bytes.end());
  }
  // Closes the table with the file's end, which gives message 126 a length as well.
  set_u32(out, 4 * (LOCATOR_ENTRIES - 1), static_cast<uint32_t>(out->size()));
  return true;
}

}  // namespace

bool compile(Layout layout, std::string_view source, std::vector<uint8_t>* out, Fault* fault) {
  return layout == Layout::generator ? compile_generator(source, out, fault)
                                     : compile_locator(source, out, fault);
}

bool compile_file(Layout layout, const std::string& source_path, const std::string& out_path,
                  std::string* err) {
  std::string source;
  if (!tool_file::read_whole(source_path, SOURCE_MAX, "source", "16 MiB", &source, err))
    return false;
  std::vector<uint8_t> bytes;
  Fault fault;
  if (!compile(layout, source, &bytes, &fault)) {
    // A stale message file from an earlier source must not outlive a failed build.
    std::remove(out_path.c_str());
    *err = source_path + ":" + std::to_string(fault.line) + ": " + fault.reason;
    return false;
  }
  return tool_file::write_replacing(out_path, bytes, "message file", err);
}

}  // namespace msgc
