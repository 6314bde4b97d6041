#include "kt9loc/catalogue/scanner.h"

#include <array>
#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"

namespace kt9loc {

namespace {

constexpr uint8_t WORD_CLASSES = CLASS_LETTER | CLASS_DIGIT | CLASS_EXTENDED;

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> table{};
  for (int x = 0; x < 256; ++x) {
    const int a = x & 0x7F;
    uint8_t c = 0;
    if ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z'))
      c = CLASS_LETTER;
    else if (a >= '0' && a <= '9')
      c = CLASS_DIGIT;
    else if ((a >= 0x09 && a <= 0x0D) || a == 0x20)
      c = CLASS_SPACE;
    else if ((a >= 0x21 && a <= 0x2F) || (a >= 0x3A && a <= 0x40) || (a >= 0x5B && a <= 0x60) ||
             (a >= 0x7B && a <= 0x7E))
      c = CLASS_PUNCTUATION;
    if ((x >= 0x80 && x <= 0xA7) || x == 0xE1) c |= CLASS_EXTENDED;
    table[x] = c;
  }
  return table;
}

constexpr std::array<uint8_t, 256> CLASSES = make_classes();

// The window: a carry area of the previous window's last 65 bytes, then up to 256 bytes.
constexpr int WINDOW_CELLS = 322;
constexpr int CARRY_CELLS = 65;
constexpr int WINDOW_DATA = 256;
// Where a new block restarts: just before the cell of the previous window's last byte.
constexpr int RESTART_POS = CARRY_CELLS - 2;

constexpr uint8_t BLANK = 0x20;

class DocumentScanner {
 public:
  DocumentScanner(DocumentReader* reader, ScannerMode mode, bool* abandon)
      : reader_(reader), mode_(mode), abandon_(abandon) {
    std::memset(cell_, 0, sizeof cell_);
  }

  // The first window; false after a read error.
  bool start() {
    const int32_t got = reader_->read(cell_ + CARRY_CELLS, WINDOW_DATA);
    if (got < 0) return read_failed();
    limit_ = CARRY_CELLS + got;
    pos_ = CARRY_CELLS - 1;
    refilled_ = false;
    exhausted_ = got == 0;
    return true;
  }

  // A word character (1 to 255), 0 for a separator, -1 after a read error.
  int next_character() {
    for (;;) {
      ++pos_;
      if (pos_ >= limit_) {
        if (exhausted_) return 0;
        const int refill = this->refill();
        if (refill <= 0) return refill;
      }
      const uint8_t b = cell_[pos_];
      uint8_t ch = b;
      if (mode_ == ScannerMode::PLAIN) {
        if ((b == 0x1B || b == 0x9B) && look(2) == 0x1C) {
          ch = look(1);
          pos_ += 2;
        } else {
          ch = b & 0x7F;
        }
      }
      ch = fold_char(ch);
      if (ch == '-') {
        const uint8_t after = look(1);
        if (after == 0x0D) {
          pos_ += look(2) == 0x0A ? 2 : 1;
          continue;
        }
        if (after == 0x7F && look(2) == 0x03) {
          pos_ += 3;
          continue;
        }
        return 0;
      }
      const uint8_t cls = CLASSES[ch];
      if ((cls & CLASS_PUNCTUATION) != 0 && (CLASSES[look(1)] & CLASS_SPACE) == 0) return ch;
      if ((cls & WORD_CLASSES) != 0) return ch;
      return 0;
    }
  }

  bool exhausted() const { return limit_ == CARRY_CELLS; }
  bool block_ends() const { return refilled_ && pos_ > CARRY_CELLS; }
  void restart_block() {
    refilled_ = false;
    pos_ = RESTART_POS;
  }

 private:
  // The cell ahead of pos; bytes beyond the window are read ahead, the end is a blank.
  uint8_t look(int ahead) {
    const int at = pos_ + ahead;
    if (at < limit_) return cell_[at];
    const int b = reader_->peek(static_cast<uint32_t>(at - limit_));
    return b < 0 ? BLANK : static_cast<uint8_t>(b);
  }

  // 1 with pos inside the new window, 0 when the document is exhausted, -1 on a read error.
  // A skip may have run past the end of a short last window; the refill then goes on until
  // pos lies inside data, so no stale cell is ever read as a document byte.
  int refill() {
    do {
      std::memcpy(cell_, cell_ + WINDOW_DATA, CARRY_CELLS);
      const int32_t got = reader_->read(cell_ + CARRY_CELLS, WINDOW_DATA);
      if (got < 0) {
        read_failed();
        return -1;
      }
      limit_ = CARRY_CELLS + got;
      pos_ -= WINDOW_DATA;
      refilled_ = true;
      if (poll_key() == KEY_ESCAPE) *abandon_ = true;
      if (got == 0) {
        exhausted_ = true;
        return 0;
      }
    } while (pos_ >= limit_);
    return 1;
  }

  bool read_failed() {
    error_line(27);
    return false;
  }

  DocumentReader* reader_;
  ScannerMode mode_;
  bool* abandon_;
  int limit_ = CARRY_CELLS;
  int pos_ = CARRY_CELLS - 1;
  bool refilled_ = false;
  bool exhausted_ = false;
  uint8_t cell_[WINDOW_CELLS];
};

// One reader for the whole run, so that its 64 KB are not allocated per document.
DocumentReader g_reader;

}  // namespace

void DocumentReader::start(int16_t handle) {
  handle_ = handle;
  next_ = end_ = 0;
  at_end_ = failed_ = false;
}

void DocumentReader::fill(uint32_t need) {
  if (end_ - next_ >= need || at_end_) return;
  std::memmove(data_, data_ + next_, end_ - next_);
  end_ -= next_;
  next_ = 0;
  while (end_ < need && !at_end_) {
    const int32_t got = dos::file_read(handle_, data_ + end_, READ_BUFFER_SIZE - end_);
    if (got <= 0) {
      at_end_ = true;
      failed_ = got < 0;
    } else {
      end_ += static_cast<uint32_t>(got);
    }
  }
}

int32_t DocumentReader::read(uint8_t* out, uint32_t count) {
  fill(count);
  uint32_t n = end_ - next_;
  if (n > count) n = count;
  if (n == 0 && failed_) return -1;
  std::memcpy(out, data_ + next_, n);
  next_ += n;
  return static_cast<int32_t>(n);
}

int DocumentReader::peek(uint32_t ahead) {
  fill(ahead + 1);
  if (end_ - next_ <= ahead) return -1;
  return data_[next_ + ahead];
}

uint8_t char_class(uint8_t x) {
  return CLASSES[x];
}

bool index_document(int16_t handle, ScannerMode mode, ContentSignature* content, bool* abandon) {
  if (!content->start_document()) return false;
  g_reader.start(handle);
  DocumentScanner scanner(&g_reader, mode, abandon);
  if (!scanner.start()) return false;
  for (;;) {
    if (scanner.exhausted()) return content->end_of_document();
    int c1, c2, c3;
    if (scanner.block_ends()) {
      if (!content->next_block()) return false;
      scanner.restart_block();
      while ((c1 = scanner.next_character()) > 0) {
      }
      if (c1 < 0) return false;
    }
    if ((c1 = scanner.next_character()) <= 0) {
      if (c1 < 0) return false;
      continue;
    }
    if ((c2 = scanner.next_character()) <= 0) {
      if (c2 < 0) return false;
      continue;
    }
    while ((c3 = scanner.next_character()) > 0) {
      content->set_hash(static_cast<uint8_t>((100 * c1 + 10 * c2 + c3) % 256));
      c1 = c2;
      c2 = c3;
    }
    if (c3 < 0) return false;
  }
}

int name_ngrams(const char* s, int length, uint8_t rows[NAME_NGRAMS_MAX]) {
  int c[NAME_NGRAMS_MAX];
  int n = 0;
  while (n < length && n < NAME_NGRAMS_MAX && s[n] != '\0') {
    c[n] = fold_char(static_cast<uint8_t>(s[n]));
    ++n;
  }
  if (n == 0) return 0;
  if (n == 1) {
    rows[0] = static_cast<uint8_t>(c[0] % 64);
    return 1;
  }
  if (n == 2) {
    rows[0] = static_cast<uint8_t>((10 * c[0] + c[1]) % 64);
    return 1;
  }
  for (int i = 0; i + 2 < n; ++i)
    rows[i] = static_cast<uint8_t>((100 * c[i] + 10 * c[i + 1] + c[i + 2]) % 64);
  return n - 2;
}

}  // namespace kt9loc
