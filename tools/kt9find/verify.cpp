#include "tools/kt9find/verify.h"

#include <algorithm>
#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "platform/dos/file.h"
#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"

namespace kt9find {

namespace {

// Bytes the scanner may look at beyond the character it reads.
constexpr uint32_t LOOK_MARGIN = 8;
constexpr char DOCUMENT_TAG[] = "KT9000";
constexpr uint32_t TAG_AT = 2;
constexpr uint32_t TAG_LENGTH = 6;

// How each byte reads without the scanner's look ahead: letters and digits of the lower half
// as themselves folded, white space of the lower half as a separator (0), in either mode;
// -1 for every byte that needs the scanner's own rule.
struct QuickBytes {
  int16_t read[256];
  QuickBytes() {
    for (int b = 0; b < 256; ++b) {
      const uint8_t cls = b < 0x80 ? kt9loc::char_class(static_cast<uint8_t>(b)) : 0;
      read[b] = (cls & (kt9loc::CLASS_LETTER | kt9loc::CLASS_DIGIT)) != 0
                    ? kt9loc::fold_char(static_cast<uint8_t>(b))
                : (cls & kt9loc::CLASS_SPACE) != 0 ? 0
                                                   : -1;
    }
  }
};
const QuickBytes QUICK;

// Knuth-Morris-Pratt state of one word over the stream of word characters.
struct WordMatcher {
  const Term* term = nullptr;
  int fail[TERM_MAX] = {};
  int state = 0;

  void start(const Term* t) {
    term = t;
    state = 0;
    fail[0] = 0;
    for (int i = 1, k = 0; i < t->length; ++i) {
      while (k > 0 && t->chars[i] != t->chars[k]) k = fail[k - 1];
      if (t->chars[i] == t->chars[k]) ++k;
      fail[i] = k;
    }
  }
  // True when ch completes the word.
  bool step(uint8_t ch) {
    while (state > 0 && term->chars[state] != ch) state = fail[state - 1];
    if (term->chars[state] == ch) ++state;
    if (state < term->length) return false;
    state = fail[state - 1];
    return true;
  }
};

// The lines of the document as its bytes pass by: the number and start of the current line
// and the marks in it. The bytes of a kept line are read again once the scan is over.
class LineTracker {
 public:
  explicit LineTracker(Verification* v) : v_(v) { line_.number = 1; }

  // Byte b at offset at has been read; only line ends count.
  void feed(uint8_t b, uint32_t at) {
    if (b != '\n' && b != '\r') return;
    // The line feed of a CR LF pair ends no further line.
    if (b != '\n' || !cr_ahead_ || at != cr_at_ + 1) {
      finish();
      ++line_.number;
    }
    cr_ahead_ = b == '\r';
    cr_at_ = at;
    start_ = at + 1;
  }

  // The bytes [from, to) of the document hold a word; to lies in the current line.
  void mark(uint32_t from, uint32_t to) {
    matched_ = true;
    line_.marks.push_back(Mark{std::max(from, start_) - start_, to - start_});
  }

  void finish() {
    if (matched_) {
      ++v_->lines_found;
      if (v_->lines.size() < SHOWN_LINES_MAX) {
        v_->lines.push_back(line_);
        starts_.push_back(start_);
      }
    }
    const uint32_t number = line_.number;
    line_ = FoundLine();
    line_.number = number;
    matched_ = false;
  }

  // Reads the bytes of every kept line, up to its line end or LINE_KEPT_MAX bytes; false
  // when a read fails.
  bool read_lines(int16_t handle) {
    char bytes[LINE_KEPT_MAX + 1];
    for (size_t k = 0; k < v_->lines.size(); ++k) {
      FoundLine& line = v_->lines[k];
      const int32_t at = static_cast<int32_t>(starts_[k]);
      if (dos::file_seek(handle, at, dos::SEEK_FROM_START) != at) return false;
      const int32_t got = dos::file_read(handle, bytes, sizeof bytes);
      if (got < 0) return false;
      uint32_t length = 0;
      while (length < static_cast<uint32_t>(got) && bytes[length] != '\n' && bytes[length] != '\r')
        ++length;
      line.cut = length > LINE_KEPT_MAX;
      if (line.cut) length = LINE_KEPT_MAX;
      line.bytes.assign(bytes, length);
      std::vector<Mark> kept;
      for (Mark m : line.marks) {
        m.to = std::min(m.to, length);
        if (m.from < m.to) kept.push_back(m);
      }
      std::sort(kept.begin(), kept.end(),
                [](const Mark& a, const Mark& b) { return a.from < b.from; });
      line.marks = kept;
    }
    return true;
  }

 private:
  Verification* v_;
  FoundLine line_;
  std::vector<uint32_t> starts_;  // document offsets of the kept lines
  uint32_t start_ = 0;
  bool cr_ahead_ = false;  // a carriage return has been read, at cr_at_
  uint32_t cr_at_ = 0;
  bool matched_ = false;
};

struct Handle {
  int16_t h = dos::CLOSED;
  ~Handle() {
    if (h != dos::CLOSED) dos::file_close(h);
  }
};

}  // namespace

bool Verification::all_found() const {
  return std::all_of(found.begin(), found.end(), [](bool f) { return f; });
}

bool verify_document(const std::string& path, const std::vector<Term>& terms, Verification* v,
                     std::string* err) {
  *v = Verification();
  v->found.assign(terms.size(), false);
  Handle doc;
  doc.h = dos::file_open(path.c_str(), dos::OPEN_READ);
  if (doc.h < 0) {
    *err = path + ": cannot be opened";
    return false;
  }
  std::vector<WordMatcher> matchers(terms.size());
  for (size_t t = 0; t < terms.size(); ++t) matchers[t].start(&terms[t]);
  // Start offsets of the last TERM_MAX characters of the current word.
  uint32_t starts[TERM_MAX];
  uint32_t word_length = 0;

  std::vector<uint8_t> buffer(VERIFY_CHUNK + LOOK_MARGIN);
  uint32_t base = 0, filled = 0, pos = 0;
  bool at_end = false;
  const auto fill = [&]() {
    std::memmove(buffer.data(), buffer.data() + pos, filled - pos);
    base += pos;
    filled -= pos;
    pos = 0;
    while (!at_end && filled < LOOK_MARGIN + 1) {
      const int32_t got = dos::file_read(doc.h, buffer.data() + filled,
                                         static_cast<uint32_t>(buffer.size()) - filled);
      if (got < 0) return false;
      if (got == 0) at_end = true;
      filled += static_cast<uint32_t>(got);
    }
    return true;
  };
  if (!fill()) {
    *err = path + ": cannot be read";
    return false;
  }
  if (filled >= TAG_AT + TAG_LENGTH &&
      std::memcmp(buffer.data() + TAG_AT, DOCUMENT_TAG, TAG_LENGTH) == 0)
    v->mode = kt9loc::ScannerMode::DOCUMENT;

  LineTracker lines(v);
  const size_t term_count = terms.size();
  for (;;) {
    if (!at_end && filled - pos < LOOK_MARGIN && !fill()) {
      *err = path + ": cannot be read";
      return false;
    }
    if (pos >= filled) break;
    const uint32_t from = pos;
    // Letters, digits and white space of the lower half read as themselves (folded) in
    // either mode and need no look ahead; the scanner's own rule reads every other byte.
    const uint8_t b = buffer[pos];
    int ch = QUICK.read[b];
    if (ch > 0) {
      ++pos;
    } else if (ch == 0) {
      ++pos;
      lines.feed(b, base + from);
    } else {
      ch = kt9loc::text_character(buffer.data(), filled, &pos, v->mode);
      pos = std::min(pos, filled);
      for (uint32_t k = from; k < pos; ++k) lines.feed(buffer[k], base + k);
    }
    if (ch < 0) continue;
    if (ch == 0) {
      if (word_length != 0)
        for (WordMatcher& m : matchers) m.state = 0;
      word_length = 0;
      continue;
    }
    starts[word_length % TERM_MAX] = base + from;
    ++word_length;
    for (size_t t = 0; t < term_count; ++t) {
      if (!matchers[t].step(static_cast<uint8_t>(ch))) continue;
      v->found[t] = true;
      const uint32_t first = word_length - static_cast<uint32_t>(terms[t].length);
      lines.mark(starts[first % TERM_MAX], base + pos);
    }
  }
  lines.finish();
  if (!lines.read_lines(doc.h)) {
    *err = path + ": cannot be read";
    return false;
  }
  return true;
}

std::string render_line(const FoundLine& line, kt9loc::ScannerMode mode, bool highlight) {
  std::string out;
  size_t next_mark = 0;
  bool in_mark = false;
  const uint32_t length = static_cast<uint32_t>(line.bytes.size());
  const auto byte = [&](uint32_t i) { return static_cast<uint8_t>(line.bytes[i]); };
  for (uint32_t i = 0; i < length;) {
    while (next_mark < line.marks.size() && line.marks[next_mark].to <= i) ++next_mark;
    const bool marked = next_mark < line.marks.size() && line.marks[next_mark].from <= i;
    if (highlight && marked != in_mark) {
      out += marked ? "\x1b[7m" : "\x1b[0m";
      in_mark = marked;
    }
    uint8_t ch = byte(i);
    uint32_t width = 1;
    if (mode == kt9loc::ScannerMode::PLAIN) {
      if ((ch == 0x1B || ch == 0x9B) && i + 2 < length && byte(i + 2) == 0x1C) {
        ch = byte(i + 1);
        width = 3;
      } else {
        ch &= 0x7F;
      }
    }
    if (ch == '\t') ch = ' ';
    if (ch < 0x20 || ch == 0x7F) ch = '.';
    char utf8[4];
    const int n = pc::utf8_encode(pc::cp437_to_unicode(ch), utf8);
    out.append(utf8, static_cast<size_t>(n));
    i += width;
  }
  if (highlight && in_mark) out += "\x1b[0m";
  if (line.cut) out += "...";
  return out;
}

}  // namespace kt9find
