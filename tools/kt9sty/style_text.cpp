/*
 * Converts between `name = value` lines and the fixed-size settings block, with one field table
 * driving both directions. Building a block first fills in the tag and the defaults, then lets
 * each line overwrite one field, so lines may come in any order. Dumping walks the same table and
 * writes each value in a form the line parser reads back, with values beyond a field's limits
 * marked in a comment. The file functions wrap these two with reading, checking and error text.
 * Reasons gain their context on the way up: the value parser says what is wrong, the line parser
 * adds the field, the file level adds path and line.
 */
#include "tools/kt9sty/style_text.h"

#include <cstdio>
#include <cstring>

#include "tools/common/tool_file.h"

namespace kt9sty {
namespace {

// Offsets of the fields inside a title record and a level record.
constexpr int TITLE_ATTRIBUTES_AT = 0x21;
// The name fills 0x00 to 0x20, 32 characters and a zero, so this byte follows it directly.
constexpr int LEVEL_NUMBER_FORMAT_AT = 0x21;
// Three bytes, 0x22 to 0x24: two characters and their zero. A longer suffix would run into the
// index flag at 0x25.
constexpr int LEVEL_SUFFIX_AT = 0x22;
constexpr int LEVEL_INDEX_FLAG_AT = 0x25;
constexpr int LEVEL_TOC_ATTRIBUTES_AT = 0x26;
constexpr int LEVEL_BODY_ATTRIBUTES_AT = 0x27;

/// Highest numbering style.
constexpr int STYLE_MAX = 5;
/// Column at which dump starts the comment of a field line.
constexpr size_t NOTE_COLUMN = 40;

const char* const ATTRIBUTE_NOTE = "1: 0x13 before; 1 or 4: 0x06 around; 2: 0x05; 4: spaced";

// Also serves flags and styles, which take one byte too. The default must lie within the range of
// its kind, because put_defaults stores it with a plain cast and no check.
Field byte_field(const std::string& name, int offset, Kind kind, int value, const char* note) {
  Field f;
  f.name = name;
  f.offset = offset;
  f.kind = kind;
  f.default_value = value;
  f.note = note;
  return f;
}

// The two lengths differ in use: max_length limits what parse_line accepts, read_length limits how
// far dump_block scans. The field needs max_length + 1 bytes of room, since parse_line clears that
// many, and the default text must fit in max_length because put_defaults copies it unchecked.
Field text_field(const std::string& name, int offset, int max_length, int read_length,
                 const char* value, const std::string& note) {
  Field f;
  f.name = name;
  f.offset = offset;
  f.kind = Kind::text;
  f.max_length = max_length;
  f.read_length = read_length;
  f.default_text = value;
  f.note = note;
  return f;
}

// The hex mark changes how dump prints the value, not how it is parsed: 0x0A and 10 give the same
// byte.
Field attribute_field(const std::string& name, int offset, const char* note) {
  Field f = byte_field(name, offset, Kind::byte, 0, note);
  f.hex = true;
  return f;
}

// The order of the pushes is the order of the dump. Names must be unique, because parse_line stops
// at the first match and a second field of the same name could not be set.
std::vector<Field> build_fields() {
  std::vector<Field> t;
  t.push_back(byte_field("toc_width", SET_TOC_WIDTH, Kind::byte, 65,
                         "right margin column of the contents lists"));
  // A group belongs to the field just pushed, so it has to be set before the next push_back moves
  // back() on.
  t.back().group = "Table of contents";
  t.push_back(byte_field("toc_w_value", SET_TOC_W_VALUE, Kind::byte, 0,
                         "number of the W command after the contents header"));
  t.push_back(byte_field("toc_first_page", SET_TOC_FIRST_PAGE, Kind::byte, 1,
                         "first page of the contents (2 and up: a J command)"));
  t.push_back(byte_field("toc_full_numbers", SET_TOC_FULL_NUMBERS, Kind::flag, 1,
                         "1: contents numbers of levels 2-4 show their parents"));
  t.push_back(byte_field("chapter_paging", SET_CHAPTER_PAGING, Kind::flag, 0,
                         "1: pages restart at each chapter, with a chapter prefix"));
  t.back().group = "Body";
  t.push_back(byte_field("label_full_numbers", SET_LABEL_FULL_NUMBERS, Kind::flag, 1,
                         "1: body labels of levels 2-4 show their parents"));
  t.push_back(byte_field("index_enabled", SET_INDEX_ENABLED, Kind::flag, 0, "1: an index is made"));
  t.back().group = "Index";
  t.push_back(byte_field("index_width", SET_INDEX_WIDTH, Kind::byte, 65,
                         "right margin column of the index"));
  t.push_back(byte_field("index_columns", SET_INDEX_COLUMNS, Kind::byte, 1,
                         "columns of the index (above 1: a Z command)"));
  t.push_back(byte_field("index_letter_headings", SET_INDEX_LETTER_HEADINGS, Kind::flag, 0,
                         "1: a heading letter before each letter group"));
  // The scan length here is larger than the accepted length, so a dump can show a prefix that is
  // too long and mark it.
  t.push_back(text_field("index_prefix", SET_INDEX_PREFIX, INDEX_PREFIX_MAX, SET_INDEX_PREFIX_ROOM,
                         "", "chapter prefix of the index pages (chapter_paging 1)"));

  struct Named {
    const char* name;
    const char* what;
  };
  const Named titles[TITLE_COUNT] = {{"contents", "the table of contents"},
                                     {"appendix", "the list of appendices"},
                                     {"index", "the index and its contents entry"},
                                     {"q", "the list of q captions"},
                                     {"r", "the list of r captions"}};
  for (int i = 0; i < TITLE_COUNT; ++i) {
    // Records lie back to back: with the first at 0x903 and 98 bytes each, the index title (i = 2)
    // starts at 0x9C7.
    int at = TITLE_FIRST + TITLE_RECORD_SIZE * i;
    std::string name = std::string("title.") + titles[i].name;
    t.push_back(text_field(name, at, SETTINGS_NAME_MAX, SETTINGS_NAME_MAX, "",
                           std::string("title of ") + titles[i].what));
    // The five titles share one heading, so just the first opens the group; each level below opens
    // its own.
    if (i == 0) t.back().group = "List titles";
    t.push_back(attribute_field(name + ".attributes", at + TITLE_ATTRIBUTES_AT, ATTRIBUTE_NOTE));
  }

  const Named levels[LEVEL_COUNT] = {
      {"1", "headings k"},        {"2", "headings l"}, {"3", "headings m"}, {"4", "headings n"},
      {"appendix", "headings o"}, {"q", "captions q"}, {"r", "captions r"}};
  for (int i = 0; i < LEVEL_COUNT; ++i) {
    // Same scheme with 105-byte records from 0xAED: q (i = 5) starts at 0xCFA.
    int at = LEVEL_FIRST + LEVEL_RECORD_SIZE * i;
    std::string name = std::string("level.") + levels[i].name;
    t.push_back(text_field(name + ".name", at, SETTINGS_NAME_MAX, SETTINGS_NAME_MAX, "",
                           "text before the number in the body label"));
    t.back().group = std::string("Level ") + levels[i].name + ": " + levels[i].what;
    t.push_back(byte_field(name + ".number_format", at + LEVEL_NUMBER_FORMAT_AT, Kind::style, 1,
                           "0 none, 1 decimal, 2 I II, 3 i ii, 4 A B, 5 a b"));
    // The default is one space, so a level without a suffix has to say so with an explicit "".
    t.push_back(text_field(name + ".suffix", at + LEVEL_SUFFIX_AT, SETTINGS_SUFFIX_MAX,
                           SETTINGS_SUFFIX_MAX, " ", "text after the level's own number"));
    t.push_back(byte_field(name + ".index_flag", at + LEVEL_INDEX_FLAG_AT, Kind::flag, 0,
                           "1: the heading text is also an index entry"));
    t.push_back(attribute_field(name + ".toc_attributes", at + LEVEL_TOC_ATTRIBUTES_AT,
                                "1 or 4: 0x06 around the text; 2: 0x05 around the line"));
    t.push_back(
        attribute_field(name + ".body_attributes", at + LEVEL_BODY_ATTRIBUTES_AT, ATTRIBUTE_NOTE));
  }
  return t;
}

// Both the check in parse_line and the warning in dump_block ask here, so a value is marked in a
// dump exactly when make would refuse it. Text fields are not looked up here; their limit is
// max_length.
int highest_value(Kind kind) {
  switch (kind) {
    case Kind::flag:
      return 1;
    case Kind::style:
      return STYLE_MAX;
    default:
      return 255;
  }
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The dot belongs to names such as level.2.suffix. parse_number uses the same set to refuse a
// number that runs on into a word.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// Returns -1 for a character that is no hex digit, including the '\0' that peek gives at the end
// of the line, so digit loops stop there.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_byte(unsigned v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", v & 0xFFu);
  return buffer;
}

/// One line of the text being read.
struct Cursor {
  // A view into the text passed to make_block, not a copy; it is valid as long as that text is.
  std::string_view line;
  size_t at = 0;

  bool at_end() const { return at >= line.size(); }
  // The '\0' at the end lets callers compare without a bounds check. A zero byte in the line looks
  // the same, so where the difference matters at_end is asked as well.
  char peek() const { return at_end() ? '\0' : line[at]; }
  void skip_blanks() {
    while (!at_end() && is_blank(line[at])) ++at;
  }
};

// A value of a byte field: decimal digits or 0x and hex digits. Values far beyond a byte are
// held at a ceiling so that the range check still names a number too large.
bool parse_number(Cursor& c, long* value, std::string* why) {
  // Once v has reached the ceiling, another digit sets it to the ceiling instead of multiplying.
  // The largest value ever held is 999999 * 16 + 15, which fits a 32-bit long, and twenty nines
  // end as 1000000, still far above 255.
  constexpr long CEILING = 1000000;
  long v = 0;
  size_t digits = 0;
  // A leading zero without x stays decimal: 065 is 65, not octal.
  if (c.peek() == '0' && c.at + 1 < c.line.size() &&
      (c.line[c.at + 1] == 'x' || c.line[c.at + 1] == 'X')) {
    c.at += 2;
    int d;
    while (!c.at_end() && (d = hex_digit(c.peek())) >= 0) {
      v = v < CEILING ? v * 16 + d : CEILING;
      ++c.at;
      ++digits;
    }
  } else {
    while (!c.at_end() && c.peek() >= '0' && c.peek() <= '9') {
      v = v < CEILING ? v * 10 + (c.peek() - '0') : CEILING;
      ++c.at;
      ++digits;
    }
  }
  // No digits covers an empty value, "-1" and a bare "0x"; the second test refuses "12abc" and
  // "1.5". A '#' may follow at once, as in 70#note, because it is no name character.
  if (digits == 0 || (!c.at_end() && is_name_char(c.peek()))) {
    *why = "expected a number (decimal or 0xHH)";
    return false;
  }
  *value = v;
  return true;
}

// A text in double quotes: printable ASCII stands for itself; \" \\ \n \r \t and \xHH for the
// rest. A zero byte cannot be written: it ends the field.
bool parse_text(Cursor& c, std::string* text, std::string* why) {
  // Expects the cursor on the opening quote and leaves it just past the closing one, so that
  // parse_line can check what follows.
  if (c.peek() != '"') {
    *why = "expected a text in double quotes";
    return false;
  }
  ++c.at;
  text->clear();
  while (true) {
    if (c.at_end()) {
      *why = "text without its closing quote";
      return false;
    }
    // Unsigned, so that bytes from 0x80 up compare as above 0x7E instead of as negative numbers.
    unsigned char ch = static_cast<unsigned char>(c.line[c.at++]);
    if (ch == '"') return true;
    if (ch != '\\') {
      if (ch < 0x20 || ch > 0x7E) {
        *why = "byte " + hex_byte(ch) + " in a text (write it as \\xHH)";
        return false;
      }
      text->push_back(static_cast<char>(ch));
      continue;
    }
    // With a backslash at the very end, peek gives '\0' and the step goes one past the line; the
    // default case then returns at once with the escape error.
    char e = c.peek();
    ++c.at;
    switch (e) {
      case '"':
      case '\\':
        text->push_back(e);
        break;
      case 'n':
        text->push_back('\n');
        break;
      case 'r':
        text->push_back('\r');
        break;
      case 't':
        text->push_back('\t');
        break;
      case 'x': {
        // Both digits are looked up, each with its own bounds check, before the cursor moves.
        // Exactly two are taken: \x414 is the byte 0x41 followed by the character 4.
        int hi = c.at < c.line.size() ? hex_digit(c.line[c.at]) : -1;
        int lo = c.at + 1 < c.line.size() ? hex_digit(c.line[c.at + 1]) : -1;
        if (hi < 0 || lo < 0) {
          *why = "bad escape in a text (write \\xHH with two hex digits)";
          return false;
        }
        c.at += 2;
        if (hi == 0 && lo == 0) {
          *why = "a text cannot hold a zero byte";
          return false;
        }
        text->push_back(static_cast<char>(hi * 16 + lo));
        break;
      }
      default:
        *why = "bad escape in a text (use \\\" \\\\ \\n \\r \\t or \\xHH)";
        return false;
    }
  }
}

// One line that is neither blank nor a comment: `name = value`, a comment may follow.
bool parse_line(Cursor& c, std::vector<int>* seen, int line_number, std::vector<uint8_t>* block,
                std::string* why) {
  // The value is stored only after the whole line has been checked, up to a comment or the end, so
  // a refused line leaves its field in the block untouched.
  size_t start = c.at;
  while (!c.at_end() && is_name_char(c.peek())) ++c.at;
  std::string_view name = c.line.substr(start, c.at - start);
  if (name.empty()) {
    *why = "expected a field name";
    return false;
  }
  c.skip_blanks();
  if (c.peek() != '=') {
    *why = "expected '=' after " + std::string(name);
    return false;
  }
  ++c.at;
  c.skip_blanks();

  // The index n found here also selects the entry in seen, which has one slot per table row.
  const std::vector<Field>& table = fields();
  size_t n = 0;
  while (n < table.size() && table[n].name != name) ++n;
  if (n == table.size()) {
    *why = "unknown field " + std::string(name);
    return false;
  }
  const Field& f = table[n];
  // An entry holds the line that set the field. Lines count from 1, so 0 can mean not yet set.
  if ((*seen)[n] != 0) {
    *why = "duplicate field " + f.name + " (first on line " + std::to_string((*seen)[n]) + ")";
    return false;
  }
  (*seen)[n] = line_number;

  std::string text;
  long value = 0;
  if (f.kind == Kind::text) {
    if (!parse_text(c, &text, why)) {
      *why = f.name + ": " + *why;
      return false;
    }
  } else if (!parse_number(c, &value, why)) {
    *why = f.name + ": " + *why;
    return false;
  }
  c.skip_blanks();
  if (!c.at_end() && c.peek() != '#') {
    *why = "unexpected text after the value of " + f.name;
    return false;
  }

  if (f.kind == Kind::text) {
    // Counts bytes after the escapes are decoded: \x84 is one byte, though it takes four
    // characters in the line.
    if (static_cast<int>(text.size()) > f.max_length) {
      *why = f.name + ": text of " + std::to_string(text.size()) + " bytes, longer than " +
             std::to_string(f.max_length);
      return false;
    }
    // Clears the default and sets the closing zero before copying. Without it, an empty suffix
    // would keep its default space.
    std::memset(block->data() + f.offset, 0, f.max_length + 1);
    std::memcpy(block->data() + f.offset, text.data(), text.size());
  } else {
    // Only the upper end needs a test, since parse_number takes no sign and cannot give a negative
    // value.
    if (value > highest_value(f.kind)) {
      *why = f.name + ": " + std::to_string(value) + " is out of range 0.." +
             std::to_string(highest_value(f.kind));
      return false;
    }
    (*block)[f.offset] = static_cast<uint8_t>(value);
  }
  return true;
}

// Resets the whole block, whatever it held, so the caller may pass a used vector. This has to run
// before any line is parsed, or it would wipe the values set.
void put_defaults(std::vector<uint8_t>* block) {
  block->assign(SETTINGS_SIZE, 0);
  // sizeof counts the zero that ends the tag, so 12 bytes go to offsets 1 to 12 and byte 0 stays
  // 0.
  std::memcpy(block->data() + 1, SETTINGS_TAG, sizeof SETTINGS_TAG);
  for (const Field& f : fields()) {
    if (f.kind == Kind::text) {
      // No closing zero is copied; the block was just filled with zeros.
      std::memcpy(block->data() + f.offset, f.default_text.data(), f.default_text.size());
    } else {
      (*block)[f.offset] = static_cast<uint8_t>(f.default_value);
    }
  }
}

// A text as dump writes it: the escapes parse_text reads, nothing else.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Without the unsigned cast, a byte such as 0x84 could be sign-extended and print as more than
    // two hex digits.
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u > 0x7E) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

// The table is built on the first call and kept until the program ends, so references to its
// fields stay valid between calls.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = build_fields();
  return table;
}

// Stops at the first fault, when the lines before it have already been written to the block.
bool make_block(std::string_view text, std::vector<uint8_t>* block, Fault* fault) {
  put_defaults(block);
  std::vector<int> seen(fields().size(), 0);
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    // The last line needs no newline, and a newline at the very end does not start another line.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    Cursor c;
    c.line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    // Drops the '\r' of a CRLF line end, which would otherwise count as unexpected text after the
    // value.
    if (!c.line.empty() && c.line.back() == '\r') c.line.remove_suffix(1);
    c.skip_blanks();
    if (c.at_end() || c.peek() == '#') continue;
    if (!parse_line(c, &seen, number, block, &fault->reason)) {
      fault->line = number;
      return false;
    }
  }
  return true;
}

// Longer input passes, since a block may be followed by other data. The size test comes first
// because the comparison reads up to byte 12.
bool is_style_library(const std::vector<uint8_t>& bytes, std::string* why) {
  if (bytes.size() < static_cast<size_t>(SETTINGS_SIZE)) {
    *why = "not a style library (shorter than " + std::to_string(SETTINGS_SIZE) + " bytes)";
    return false;
  }
  if (std::memcmp(bytes.data() + 1, SETTINGS_TAG, sizeof SETTINGS_TAG) != 0) {
    *why = std::string("not a style library (no tag \"") + SETTINGS_TAG + "\" at offset 1)";
    return false;
  }
  return true;
}

std::string dump_block(const std::vector<uint8_t>& block, const std::string& source) {
  std::string out;
  out += "# Style library settings of " + source + ", in the text form of kt9sty.\n";
  out += "# Only the fields below are carried. The other bytes of the 4096-byte settings\n";
  out += "# block, and anything after it, are not carried: kt9sty make writes them as 0.\n";
  // The field offsets assume a full block, so a shorter one yields just the header comments.
  if (block.size() < static_cast<size_t>(SETTINGS_SIZE)) return out;
  for (const Field& f : fields()) {
    if (!f.group.empty()) out += "\n# " + f.group + "\n";
    std::string line = f.name + " = ";
    std::string warning;
    if (f.kind == Kind::text) {
      // Stops at read_length even without a zero byte, so a field filled to its end does not run
      // into the next one.
      int n = 0;
      while (n < f.read_length && block[f.offset + n] != 0) ++n;
      line += quoted(std::string_view(reinterpret_cast<const char*>(block.data() + f.offset), n));
      if (n > f.max_length) {
        warning = " (longer than " + std::to_string(f.max_length) + ": make refuses it)";
      }
    } else {
      int v = block[f.offset];
      line += f.hex ? hex_byte(v) : std::to_string(v);
      if (v > highest_value(f.kind)) {
        warning =
            " (out of range 0.." + std::to_string(highest_value(f.kind)) + ": make refuses it)";
      }
    }
    // "toc_width = 65" is 14 characters long and gets 26 blanks, which puts the '#' at offset 40.
    // A line already that long gets one blank, which keeps the value and the comment apart.
    line += line.size() < NOTE_COLUMN ? std::string(NOTE_COLUMN - line.size(), ' ') : " ";
    // The warning follows the '#', so the parser ignores it; it is the value itself that make
    // refuses.
    out += line + "# " + f.note + warning + "\n";
  }
  return out;
}

bool make_file(const std::string& text_path, const std::string& out_path, std::string* err) {
  std::string text;
  // The text "1 MiB" is the readable form of TEXT_MAX for the error message; change both together.
  if (!tool_file::read_whole(text_path, TEXT_MAX, "file", "1 MiB", &text, err)) return false;
  std::vector<uint8_t> block;
  Fault fault;
  // The output path is not touched until the whole text has parsed, so a fault here leaves an
  // existing library as it was.
  if (!make_block(text, &block, &fault)) {
    *err = text_path + ":" + std::to_string(fault.line) + ": " + fault.reason;
    return false;
  }
  return tool_file::write_replacing(out_path, block, "style library", err);
}

bool dump_file(const std::string& path, std::string* text, std::string* err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = path + ": cannot open the file";
    return false;
  }
  // Reads no more than one block; whatever follows it in a longer library is left unread.
  std::vector<uint8_t> block(SETTINGS_SIZE);
  size_t got = std::fread(block.data(), 1, block.size(), f);
  // Has to be asked before fclose, after which the stream may no longer be used.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *err = path + ": cannot read the file";
    return false;
  }
  // Cut to the bytes really read, so that a short file fails the size check instead of passing as
  // one padded with zeros.
  block.resize(got);
  std::string why;
  if (!is_style_library(block, &why)) {
    *err = path + ": " + why;
    return false;
  }
  *text = dump_block(block, path);
  return true;
}

}  // namespace kt9sty
