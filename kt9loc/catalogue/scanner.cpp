#include "kt9loc/catalogue/scanner.h"

#include <array>
#include <cstring>

#include "kt9loc/catalogue/fold_table.h"
#include "platform/dos/file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KT9_SCANNER_SSE2 1
#else
#define KT9_SCANNER_SSE2 0
#endif
// Where the compiler builds single functions for AVX2, the run takes 32 bytes at a time on
// the processors that have it.
#if KT9_SCANNER_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KT9_SCANNER_AVX2 1
#else
#define KT9_SCANNER_AVX2 0
#endif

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

// What the scanner does with a byte of the window, by mode: the folded character and its
// kind. A plain word character is returned as it is; the others need a look ahead.
enum Kind : uint8_t {
  KIND_SEPARATOR,
  KIND_WORD,
  KIND_PUNCTUATION,  // a word character unless white space follows
  KIND_HYPHEN,       // vanishes before a line end or 0x7F 0x03, else separates
  KIND_ESCAPE,       // ESC x FS in plain mode, else a separator
};

// Marks of the run table: punctuation, and the bytes that end a run (hyphen, escape).
constexpr uint16_t RUN_PUNCTUATION = 0x100;
constexpr uint16_t RUN_STOP = 0x200;

struct ByteRules {
  uint8_t kind[256];
  uint8_t ch[256];    // the folded character
  uint16_t run[256];  // for the run of simple bytes: RUN_* marks and the folded character
};

constexpr ByteRules make_rules(ScannerMode mode) {
  ByteRules rules{};
  for (int b = 0; b < 256; ++b) {
    const uint8_t ch = fold_table[mode == ScannerMode::PLAIN ? b & 0x7F : b];
    const uint8_t cls = CLASSES[ch];
    Kind kind = KIND_SEPARATOR;
    if (mode == ScannerMode::PLAIN && (b == 0x1B || b == 0x9B))
      kind = KIND_ESCAPE;
    else if (ch == '-')
      kind = KIND_HYPHEN;
    else if ((cls & WORD_CLASSES) != 0)  // an extended letter is one even where punctuation
      kind = KIND_WORD;
    else if ((cls & CLASS_PUNCTUATION) != 0)
      kind = KIND_PUNCTUATION;
    rules.kind[b] = kind;
    rules.ch[b] = ch;
    rules.run[b] = kind == KIND_WORD          ? ch
                   : kind == KIND_PUNCTUATION ? RUN_PUNCTUATION | ch
                   : kind == KIND_SEPARATOR   ? 0
                                              : RUN_STOP;
  }
  return rules;
}

constexpr ByteRules PLAIN_RULES = make_rules(ScannerMode::PLAIN);
constexpr ByteRules DOCUMENT_RULES = make_rules(ScannerMode::DOCUMENT);

// The window: a carry area of the previous window's last 65 bytes, then up to 256 bytes.
constexpr int WINDOW_CELLS = 322;
constexpr int CARRY_CELLS = 65;
constexpr int WINDOW_DATA = 256;
// Where a new block restarts: just before the cell of the previous window's last byte.
constexpr int RESTART_POS = CARRY_CELLS - 2;
// The look ahead reaches at most four cells past the last valid one (an escaped hyphen
// tests the two bytes after its FS); those cells hold the document's next bytes, so that
// every look ahead is a plain cell read.
constexpr int LOOKAHEAD_CELLS = 4;

constexpr uint8_t BLANK = 0x20;

// The trigram set of a block: a byte for each hash and as many again for the trigrams that
// take in a separator, so that the run sets one or the other without a branch.
constexpr int HASH_SET_SIZE = 2 * END_ROW;

// Bytes the run of simple bytes takes at a time, sixteen at once where the host has SSE2.
constexpr int CHUNK = 16;

#if KT9_SCANNER_AVX2
// Bytes the wide run takes at a time.
constexpr int WIDE_CHUNK = 32;

// Lanes moved up by count (1 or 2), the lanes below filled from carry.
__attribute__((target("avx2"))) inline __m256i lanes_up(__m256i v, int count, uint32_t carry) {
  const __m256i below = _mm256_permute2x128_si256(v, v, 0x08);  // zero, then the low half
  const __m256i moved =
      count == 1 ? _mm256_alignr_epi8(v, below, 15) : _mm256_alignr_epi8(v, below, 14);
  return _mm256_or_si256(moved, _mm256_setr_epi32(static_cast<int>(carry), 0, 0, 0, 0, 0, 0, 0));
}

// v in lo to hi, as one wrapping add and one signed compare.
__attribute__((target("avx2"))) inline __m256i in_wide(__m256i v, int lo, int hi) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi - lo - 127)),
                           _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(128 - lo))));
}

__attribute__((target("avx2"))) inline __m256i times10_wide(__m256i v) {
  const __m256i v2 = _mm256_add_epi8(v, v);
  const __m256i v4 = _mm256_add_epi8(v2, v2);
  return _mm256_add_epi8(_mm256_add_epi8(v4, v4), v2);
}

// The chunks of 32 simple bytes from p on, as the byte loop of the scanner takes them, up to
// the first chunk that holds another byte or runs past end; returns how many bytes were
// taken. *c1, *c2 and seen as for the scanner's run.
__attribute__((target("avx2"))) int scan_wide(const uint8_t* p, const uint8_t* end, bool plain,
                                              uint32_t* c1, uint32_t* c2, uint8_t* seen) {
  const uint8_t* const start = p;
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  uint32_t a = *c1, b = *c2;
  for (; end - p >= WIDE_CHUNK; p += WIDE_CHUNK) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i x = plain ? _mm256_and_si256(raw, low7) : raw;
    const __m256i stop = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('-')),
                                         plain ? _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x1B))
                                               : _mm256_cmpgt_epi8(_mm256_setzero_si256(), x));
    if (_mm256_movemask_epi8(stop) != 0) break;
    const __m256i letter =
        in_wide(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xDF))), 'A', 'Z');
    const __m256i word = _mm256_or_si256(letter, in_wide(x, '0', '9'));
    const __m256i punctuation = _mm256_andnot_si256(word, in_wide(x, 0x21, 0x7E));
    const __m256i next =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), low7);
    const __m256i spaced =
        _mm256_or_si256(in_wide(next, 0x09, 0x0D), _mm256_cmpeq_epi8(next, _mm256_set1_epi8(0x20)));
    const __m256i valid = _mm256_or_si256(word, _mm256_andnot_si256(spaced, punctuation));
    const __m256i ch = _mm256_and_si256(
        _mm256_andnot_si256(_mm256_and_si256(letter, _mm256_set1_epi8(0x20)), x), valid);

    const __m256i before1 = lanes_up(ch, 1, b);
    const __m256i before2 = lanes_up(ch, 2, a | b << 8);
    const __m256i pair = _mm256_add_epi8(times10_wide(before1), ch);
    const __m256i pair_before = lanes_up(pair, 1, (10 * a + b) & 0xFF);
    const __m256i hash = _mm256_add_epi8(times10_wide(pair_before), ch);
    const __m256i least = _mm256_min_epu8(_mm256_min_epu8(ch, before1), before2);
    const __m256i part =
        _mm256_and_si256(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()), _mm256_set1_epi8(1));
    // The lanes in any order: each only sets its byte of seen.
    alignas(32) uint16_t index[WIDE_CHUNK];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_unpacklo_epi8(hash, part));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 16), _mm256_unpackhi_epi8(hash, part));
    asm volatile("" : : "r"(index) : "memory");
    for (int i = 0; i < WIDE_CHUNK; i += 4) {
      seen[index[i]] = 0xFF;
      seen[index[i + 1]] = 0xFF;
      seen[index[i + 2]] = 0xFF;
      seen[index[i + 3]] = 0xFF;
    }
    const uint32_t last = static_cast<uint32_t>(_mm256_extract_epi16(ch, 15));
    a = last & 0xFF;
    b = last >> 8;
  }
  *c1 = a;
  *c2 = b;
  return static_cast<int>(p - start);
}

bool wide_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Whether the run takes 32 bytes at a time.
bool g_wide = wide_available();
#endif

class DocumentScanner {
 public:
  DocumentScanner(DocumentReader* reader, ScannerMode mode, Host* host, bool* abandon)
      : reader_(reader),
        rules_(mode == ScannerMode::PLAIN ? &PLAIN_RULES : &DOCUMENT_RULES),
        plain_(mode == ScannerMode::PLAIN),
        host_(host),
        abandon_(abandon) {
    std::memset(cell_, 0, sizeof cell_);
  }

  // The first window; false after a read error.
  bool start() {
    const int32_t got = reader_->read(cell_ + CARRY_CELLS, WINDOW_DATA);
    if (got < 0) return read_failed();
    limit_ = CARRY_CELLS + got;
    reader_->look_ahead(cell_ + limit_, LOOKAHEAD_CELLS, BLANK);
    pos_ = CARRY_CELLS - 1;
    refilled_ = false;
    exhausted_ = got == 0;
    return true;
  }

  // A word character (1 to 255), 0 for a separator, -1 after a read error.
  int next_character() {
    for (;;) {
      ++pos_;
      if (pos_ >= limit_) [[unlikely]] {
        if (exhausted_) return 0;
        const int refill = this->refill();
        if (refill <= 0) return refill;
      }
      const uint8_t b = cell_[pos_];
      switch (rules_->kind[b]) {
        case KIND_WORD:
          return rules_->ch[b];
        case KIND_SEPARATOR:
          return 0;
        case KIND_PUNCTUATION:
          return (CLASSES[cell_[pos_ + 1]] & CLASS_SPACE) == 0 ? rules_->ch[b] : 0;
        default: {
          const int ch = special_character(b);
          if (ch >= 0) return ch;
        }
      }
    }
  }

  // Scans the run of simple bytes (word characters, punctuation, separators) that follows
  // pos within the window, while no block can end in it: every character that ends three
  // characters of a word marks its trigram in seen (HASH_SET_SIZE bytes, see BlockHashes).
  // *c1 and *c2 are the two characters before, 0 for a separator. Leaves pos on the last
  // byte of the run, before a hyphen, an escape or the window's end.
  void scan_run(uint32_t* c1, uint32_t* c2, uint8_t* seen) {
    const uint8_t* p = cell_ + pos_ + 1;
    const uint8_t* const end = cell_ + limit_;
    uint32_t a = *c1, b = *c2;
    if (refilled_) {
      // The block ends at the first separator beyond cell 65: the run stops before it.
      for (; p < end; ++p) {
        const uint32_t ch = simple_char(*p, p[1]);
        if (ch == RUN_STOP || (ch == 0 && p > cell_ + CARRY_CELLS)) break;
        mark(a, b, ch, seen);
        a = b;
        b = ch;
      }
      pos_ = static_cast<int>(p - cell_) - 1;
      *c1 = a;
      *c2 = b;
      return;
    }
#if KT9_SCANNER_AVX2
    if (g_wide) p += scan_wide(p, end, plain_, &a, &b, seen);
#endif
    while (p < end) {
#if KT9_SCANNER_SSE2
      const int count = end - p < CHUNK ? static_cast<int>(end - p) : CHUNK;
      const int done = scan_chunk(p, count, &a, &b, seen);
      p += done;
      if (done == count) continue;
#endif
      if (!scan_byte(*p, p[1], &a, &b, seen)) break;
      ++p;
    }
    pos_ = static_cast<int>(p - cell_) - 1;
    *c1 = a;
    *c2 = b;
  }

  // Passes over the simple characters of the word that follows pos within the window, as
  // next_character would return them.
  void skip_word() {
    const uint8_t* p = cell_ + pos_ + 1;
    const uint8_t* const end = cell_ + limit_;
    while (p < end) {
      const uint32_t ch = simple_char(*p, p[1]);
      if (ch == 0 || ch == RUN_STOP) break;
      ++p;
    }
    pos_ = static_cast<int>(p - cell_) - 1;
  }

  bool exhausted() const {
    return limit_ == CARRY_CELLS;
  }
  bool block_ends() const {
    return refilled_ && pos_ > CARRY_CELLS;
  }
  void restart_block() {
    refilled_ = false;
    pos_ = RESTART_POS;
  }

 private:
  // The hyphen and the escape of plain mode: the character, 0 for a separator, or -1 when
  // the bytes vanish and the scan goes on after them.
  int special_character(uint8_t b) {
    const ByteRules* rules = rules_;
    if (rules->kind[b] == KIND_ESCAPE) {
      if (cell_[pos_ + 2] != 0x1C) return 0;
      b = cell_[pos_ + 1];
      pos_ += 2;
      // The escaped character is taken whole, as in document mode.
      rules = &DOCUMENT_RULES;
      if (rules->kind[b] == KIND_WORD) return rules->ch[b];
      if (rules->kind[b] == KIND_PUNCTUATION)
        return (CLASSES[cell_[pos_ + 1]] & CLASS_SPACE) == 0 ? rules->ch[b] : 0;
      if (rules->kind[b] != KIND_HYPHEN) return 0;
    }
    const uint8_t after = cell_[pos_ + 1];
    if (after == 0x0D) {
      pos_ += cell_[pos_ + 2] == 0x0A ? 2 : 1;
      return -1;
    }
    if (after == 0x7F && cell_[pos_ + 2] == 0x03) {
      pos_ += 3;
      return -1;
    }
    return 0;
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
      reader_->look_ahead(cell_ + limit_, LOOKAHEAD_CELLS, BLANK);
      pos_ -= WINDOW_DATA;
      refilled_ = true;
      // A scan apart from the catalogue has no host: its caller looks at the keyboard.
      if (host_ != nullptr && host_->escape_pressed()) *abandon_ = true;
      if (got == 0) {
        exhausted_ = true;
        return 0;
      }
    } while (pos_ >= limit_);
    return 1;
  }

  bool read_failed() {
    if (host_ != nullptr) host_->error_line(MSG_DOCUMENT_UNREADABLE);
    return false;
  }

  // One simple byte b, followed by next, as scan_run takes it; false for a byte that ends
  // the run.
  bool scan_byte(uint8_t b, uint8_t next, uint32_t* c1, uint32_t* c2, uint8_t* seen) const {
    const uint32_t ch = simple_char(b, next);
    if (ch == RUN_STOP) return false;
    mark(*c1, *c2, ch, seen);
    *c1 = *c2;
    *c2 = ch;
    return true;
  }
  // The character of a simple byte b followed by next, 0 for a separator, RUN_STOP for a
  // byte that is not simple.
  uint32_t simple_char(uint8_t b, uint8_t next) const {
    const uint32_t v = rules_->run[b];
    if (v >= RUN_STOP) return RUN_STOP;
    // Punctuation followed by white space is a separator; the cell after the window's last
    // one holds the document's next byte.
    const uint32_t spaced = (v / RUN_PUNCTUATION) & (CLASSES[next] / CLASS_SPACE) & 1;
    return (v & 0xFF) & (spaced - 1);
  }
  // The trigram c1 c2 c3 into seen, in its dump half when one of them is a separator.
  static void mark(uint32_t c1, uint32_t c2, uint32_t c3, uint8_t* seen) {
    const uint32_t part = static_cast<uint32_t>(c1 == 0 || c2 == 0 || c3 == 0);
    seen[((100 * c1 + 10 * c2 + c3) & 0xFF) | part << 8] = 0xFF;
  }

#if KT9_SCANNER_SSE2
  // Up to count (1 to CHUNK) bytes from p at once, as scan_byte takes them one by one, as far
  // as the first that the byte loop must take (a hyphen, an escape, a byte of the upper half
  // of a document); returns how many bytes were taken.
  int scan_chunk(const uint8_t* p, int count, uint32_t* c1, uint32_t* c2, uint8_t* seen) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low7 = _mm_set1_epi8(0x7F);
    __m128i x;
    __m128i stop;
    if (plain_) {
      x = _mm_and_si128(raw, low7);
      stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')),
                          _mm_cmpeq_epi8(x, _mm_set1_epi8(0x1B)));
    } else {
      x = raw;
      stop = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')),
                          _mm_cmplt_epi8(x, _mm_setzero_si128()));
    }
    const uint32_t stops = static_cast<uint32_t>(_mm_movemask_epi8(stop)) | 1u << count;
    const int n = __builtin_ctz(stops);
    if (n == 0) return 0;
    // v in lo to hi, as one wrapping add and one signed compare.
    const auto in = [](__m128i v, int lo, int hi) {
      return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi - lo - 127)),
                            _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - lo))));
    };
    const __m128i letter = in(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xDF))), 'A', 'Z');
    const __m128i word = _mm_or_si128(letter, in(x, '0', '9'));
    const __m128i punctuation = _mm_andnot_si128(word, in(x, 0x21, 0x7E));
    const __m128i next =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), low7);
    const __m128i spaced =
        _mm_or_si128(in(next, 0x09, 0x0D), _mm_cmpeq_epi8(next, _mm_set1_epi8(0x20)));
    const __m128i valid = _mm_or_si128(word, _mm_andnot_si128(spaced, punctuation));
    // Letters fold to capitals; everything else taken here folds to itself.
    const __m128i ch =
        _mm_and_si128(_mm_andnot_si128(_mm_and_si128(letter, _mm_set1_epi8(0x20)), x), valid);

    // The characters one and two places before, from the previous chunk in the first lanes.
    const uint32_t a = *c1, b = *c2;
    const __m128i before1 =
        _mm_or_si128(_mm_slli_si128(ch, 1), _mm_cvtsi32_si128(static_cast<int>(b)));
    const __m128i before2 =
        _mm_or_si128(_mm_slli_si128(ch, 2), _mm_cvtsi32_si128(static_cast<int>(a | b << 8)));
    const __m128i pair = _mm_add_epi8(times10(before1), ch);  // 10 c2 + c3, mod 256
    const __m128i pair_before = _mm_or_si128(
        _mm_slli_si128(pair, 1), _mm_cvtsi32_si128(static_cast<int>((10 * a + b) & 0xFF)));
    const __m128i hash = _mm_add_epi8(times10(pair_before), ch);  // 100 c1 + 10 c2 + c3

    // A trigram that takes in a separator (a character 0) marks the dump half of seen.
    const __m128i least = _mm_min_epu8(_mm_min_epu8(ch, before1), before2);
    const __m128i part =
        _mm_and_si128(_mm_cmpeq_epi8(least, _mm_setzero_si128()), _mm_set1_epi8(1));
    alignas(16) uint16_t index[CHUNK];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_unpacklo_epi8(hash, part));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), _mm_unpackhi_epi8(hash, part));
    if (n == CHUNK) {
      // The lanes are read back from memory, one load each, rather than moved out of the
      // register two steps each.
      asm volatile("" : : "r"(index) : "memory");
      seen[index[0]] = seen[index[1]] = seen[index[2]] = seen[index[3]] = 0xFF;
      seen[index[4]] = seen[index[5]] = seen[index[6]] = seen[index[7]] = 0xFF;
      seen[index[8]] = seen[index[9]] = seen[index[10]] = seen[index[11]] = 0xFF;
      seen[index[12]] = seen[index[13]] = seen[index[14]] = seen[index[15]] = 0xFF;
      const uint32_t last = static_cast<uint32_t>(_mm_extract_epi16(ch, 7));
      *c1 = last & 0xFF;
      *c2 = last >> 8;
      return CHUNK;
    }
    for (int i = 0; i < n; ++i) seen[index[i]] = 0xFF;
    alignas(16) uint8_t chars[CHUNK];
    _mm_store_si128(reinterpret_cast<__m128i*>(chars), ch);
    *c1 = n >= 2 ? chars[n - 2] : b;
    *c2 = chars[n - 1];
    return n;
  }
  static __m128i times10(__m128i v) {
    const __m128i v2 = _mm_add_epi8(v, v);
    const __m128i v4 = _mm_add_epi8(v2, v2);
    return _mm_add_epi8(_mm_add_epi8(v4, v4), v2);
  }
#endif

  DocumentReader* reader_;
  const ByteRules* rules_;
  bool plain_;
  Host* host_;
  bool* abandon_;
  int limit_ = CARRY_CELLS;
  int pos_ = CARRY_CELLS - 1;
  bool refilled_ = false;
  bool exhausted_ = false;
  // Beyond the look-ahead cells, room for a chunk read in whole at the window's end (its
  // lanes there are not taken).
  uint8_t cell_[WINDOW_CELLS + LOOKAHEAD_CELLS + CHUNK];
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
  if (n == WINDOW_DATA)
    std::memcpy(out, data_ + next_, WINDOW_DATA);  // the common case, copied as a whole
  else
    std::memcpy(out, data_ + next_, n);
  next_ += n;
  return static_cast<int32_t>(n);
}

void DocumentReader::look_ahead(uint8_t* out, uint32_t count, uint8_t blank) {
  fill(count);
  uint32_t n = end_ - next_;
  if (n > count) n = count;
  std::memcpy(out, data_ + next_, n);
  std::memset(out + n, blank, count - n);
}

bool use_wide_scan(bool on) {
#if KT9_SCANNER_AVX2
  const bool was = g_wide;
  g_wide = on && wide_available();
  return was;
#else
  (void)on;
  return false;
#endif
}

uint8_t char_class(uint8_t x) {
  return CLASSES[x];
}

namespace {

// The trigrams of the block being indexed, and the hash bits of the blocks before it that
// share one cache line of each buffer row. Bits go to the buffer only once those bytes are
// complete: its rows lie a whole row apart, so an OR into them for every trigram would miss
// the cache on nearly every character.
class BlockHashes {
 public:
  explicit BlockHashes(ContentSignature* content) : content_(content) {
    std::memset(seen_, 0, sizeof seen_);
    std::memset(group_, 0, sizeof group_);
  }
  /// HASH_SET_SIZE bytes: byte h is set when trigram hash h occurs in the block; the trigrams
  /// that take in a separator go to the upper half, which counts for nothing.
  uint8_t* seen() { return seen_; }
  /// The current block's trigrams are those of set rather than of seen (which stays clear).
  void take_set(const uint8_t set[BLOCK_SET_SIZE]) { set_ = set; }

  // Before the current block is completed: its trigrams join the group, which goes to the
  // buffer when the block takes the group's last bit or completing it flushes the buffer.
  void before_next_block() {
    end_block();
    if ((content_->position & (GROUP_BLOCKS - 1)) == GROUP_BLOCKS - 1 ||
        content_->completion_flushes())
      merge();
  }
  // Before the end of the document: everything goes to the buffer.
  void before_end() {
    end_block();
    merge();
  }

 private:
  static constexpr uint32_t GROUP_BYTES = 64;
  static constexpr int32_t GROUP_BLOCKS = 8 * GROUP_BYTES;

  void end_block() {
    const uint32_t m = static_cast<uint32_t>(content_->position);
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (m & 7));
    const uint32_t j = (m >> 3) % GROUP_BYTES;
    if (used_ == 0) first_ = j;
    used_ = j + 1;
    uint8_t* const column = group_[j];
    if (set_ != nullptr) {
      add_set(set_, mask, column);
      set_ = nullptr;
      return;
    }
    // The upper half of seen counts for nothing and is never cleared.
    for (int h = 0; h < END_ROW; ++h) {
      column[h] |= seen_[h] & mask;
      seen_[h] = 0;
    }
  }
  // The block's bit (mask) into the column of every row of set.
  static void add_set(const uint8_t set[BLOCK_SET_SIZE], uint8_t mask, uint8_t* column) {
#if KT9_SCANNER_SSE2
    const __m128i bit = _mm_set_epi8(static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1,
                                     static_cast<char>(0x80), 0x40, 0x20, 0x10, 8, 4, 2, 1);
    const __m128i block = _mm_set1_epi8(static_cast<char>(mask));
    for (int j = 0; j < BLOCK_SET_SIZE; j += 2) {
      const __m128i spread =
          _mm_set_epi64x(static_cast<long long>(set[j + 1] * 0x0101010101010101ull),
                         static_cast<long long>(set[j] * 0x0101010101010101ull));
      const __m128i marked = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit), block);
      __m128i* const at = reinterpret_cast<__m128i*>(column + 8 * j);
      _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), marked));
    }
#else
    for (int h = 0; h < END_ROW; ++h)
      if ((set[h / 8] >> (h % 8) & 1) != 0) column[h] |= mask;
#endif
  }
  // The group's bytes in use into the rows of the buffer.
  void merge() {
    const uint32_t base =
        (static_cast<uint32_t>(content_->position) >> 3) / GROUP_BYTES * GROUP_BYTES;
    const uint32_t row_bytes = content_->row_bytes;
#if KT9_SCANNER_SSE2
    if (base + GROUP_BYTES <= row_bytes) {
      // Sixteen bytes of sixteen rows at a time, turned from the group's columns into rows.
      // The bytes outside first_ to used_ - 1 are zero and leave the buffer as it is.
      for (uint32_t j0 = first_ / TILE * TILE; j0 < used_; j0 += TILE) {
        for (int h0 = 0; h0 < END_ROW; h0 += TILE) {
          __m128i tile[TILE];
          for (int k = 0; k < TILE; ++k)
            tile[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&group_[j0 + k][h0]));
          transpose(tile);
          uint8_t* row = content_->buffer + static_cast<uint32_t>(h0) * row_bytes + base + j0;
          for (int i = 0; i < TILE; ++i, row += row_bytes) {
            __m128i* const at = reinterpret_cast<__m128i*>(row);
            _mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), tile[i]));
          }
        }
      }
      clear_group();
      return;
    }
#endif
    const uint32_t end = base + used_ < row_bytes ? used_ : row_bytes - base;
    uint8_t* row = content_->buffer + base;
    for (int h = 0; h < END_ROW; ++h, row += row_bytes)
      for (uint32_t j = first_; j < end; ++j) row[j] |= group_[j][h];
    clear_group();
  }
  void clear_group() {
    for (uint32_t j = first_; j < used_; ++j) std::memset(group_[j], 0, END_ROW);
    first_ = used_ = 0;
  }

#if KT9_SCANNER_SSE2
  static constexpr int TILE = 16;
  // Row k of the 16 x 16 bytes becomes column k.
  static void transpose(__m128i v[TILE]) {
    __m128i b[TILE], c[TILE], d[TILE];
    for (int k = 0; k < 8; ++k) {
      b[2 * k] = _mm_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
      b[2 * k + 1] = _mm_unpackhi_epi8(v[2 * k], v[2 * k + 1]);
    }
    for (int g = 0; g < 4; ++g)
      for (int k = 0; k < 2; ++k) {
        c[4 * g + 2 * k] = _mm_unpacklo_epi16(b[4 * g + k], b[4 * g + k + 2]);
        c[4 * g + 2 * k + 1] = _mm_unpackhi_epi16(b[4 * g + k], b[4 * g + k + 2]);
      }
    for (int g = 0; g < 2; ++g)
      for (int k = 0; k < 4; ++k) {
        d[8 * g + 2 * k] = _mm_unpacklo_epi32(c[8 * g + k], c[8 * g + k + 4]);
        d[8 * g + 2 * k + 1] = _mm_unpackhi_epi32(c[8 * g + k], c[8 * g + k + 4]);
      }
    for (int k = 0; k < 8; ++k) {
      v[2 * k] = _mm_unpacklo_epi64(d[k], d[k + 8]);
      v[2 * k + 1] = _mm_unpackhi_epi64(d[k], d[k + 8]);
    }
  }
#endif

  ContentSignature* content_;
  const uint8_t* set_ = nullptr;   // the current block's trigrams, when given as bits
  uint32_t first_ = 0, used_ = 0;  // the group's bytes in use: first_ to used_ - 1
  uint8_t seen_[HASH_SET_SIZE];
  uint8_t group_[GROUP_BYTES][END_ROW];  // byte j of the group in every hash row
};

// The indexer loop. c1 and c2 are the last two characters of the word being scanned, 0 for
// none; a trigram is set for every character that follows two, and every separator is a
// point where the document may end or a new block begin. The sink takes each completed block
// (next_block, end_of_document) and holds the set being gathered (seen, HASH_SET_SIZE bytes).
template <class Sink>
bool scan_document(DocumentScanner* scanner, Sink* sink) {
  if (!scanner->start()) return false;
  uint8_t* const seen = sink->seen();
  uint32_t c1 = 0, c2 = 0;
  bool separated = true;
  for (;;) {
    if (separated) {
      if (scanner->exhausted()) return sink->end_of_document();
      if (scanner->block_ends()) {
        if (!sink->next_block()) return false;
        // The new block starts with the rest of the word at the previous window's last
        // byte skipped, and no check follows the separator that ends it.
        scanner->restart_block();
        int skipped;
        do scanner->skip_word();
        while ((skipped = scanner->next_character()) > 0);
        if (skipped < 0) return false;
      }
    }
    scanner->scan_run(&c1, &c2, seen);
    const int c3 = scanner->next_character();
    if (c3 < 0) return false;
    separated = c3 == 0;
    if (c1 != 0 && c2 != 0 && c3 != 0) seen[(100 * c1 + 10 * c2 + c3) & 0xFF] = 0xFF;
    c1 = c2;
    c2 = static_cast<uint32_t>(c3);
  }
}

// Blocks straight into the content signature, on the thread that owns it.
class SignatureSink {
 public:
  SignatureSink(BlockHashes* hashes, ContentSignature* content)
      : hashes_(hashes), content_(content) {}
  uint8_t* seen() { return hashes_->seen(); }
  bool next_block() {
    hashes_->before_next_block();
    return content_->next_block();
  }
  bool end_of_document() {
    hashes_->before_end();
    return content_->end_of_document();
  }

 private:
  BlockHashes* hashes_;
  ContentSignature* content_;
};

// The set in seen (a byte 0 or 0xFF for each hash) as bits, and seen cleared for the next block.
void pack_set(uint8_t* seen, uint8_t set[BLOCK_SET_SIZE]) {
#if KT9_SCANNER_SSE2
  for (int h = 0; h < END_ROW; h += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + h));
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(v));
    set[h / 8] = static_cast<uint8_t>(bits);
    set[h / 8 + 1] = static_cast<uint8_t>(bits >> 8);
  }
#else
  for (int j = 0; j < BLOCK_SET_SIZE; ++j) {
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) byte |= static_cast<uint8_t>((seen[8 * j + k] & 1) << k);
    set[j] = byte;
  }
#endif
  std::memset(seen, 0, END_ROW);
}

// Blocks handed out as sets of bits, away from the content signature.
class OutputSink {
 public:
  explicit OutputSink(BlockOutput* out) : out_(out) { std::memset(seen_, 0, sizeof seen_); }
  uint8_t* seen() { return seen_; }
  bool next_block() { return hand_over(BlockEnd::NEXT); }
  bool end_of_document() { return hand_over(BlockEnd::LAST); }
  bool hand_over(BlockEnd end) {
    uint8_t set[BLOCK_SET_SIZE];
    pack_set(seen_, set);
    if (out_->block(set, end)) return true;
    stopped_ = true;
    return false;
  }
  bool stopped() const { return stopped_; }

 private:
  BlockOutput* out_;
  bool stopped_ = false;
  uint8_t seen_[HASH_SET_SIZE];  // the upper half counts for nothing, as in BlockHashes
};

}  // namespace

bool index_document(int16_t handle, ScannerMode mode, ContentSignature* content, bool* abandon) {
  if (!content->start_document()) return false;
  g_reader.start(handle);
  DocumentScanner scanner(&g_reader, mode, content->host, abandon);
  BlockHashes hashes(content);
  SignatureSink sink(&hashes, content);
  if (scan_document(&scanner, &sink)) return true;
  // A failed document leaves its bits in the buffer, as each trigram would have.
  hashes.before_end();
  return false;
}

ScanOutcome scan_blocks(DocumentReader* reader, ScannerMode mode, BlockOutput* out) {
  DocumentScanner scanner(reader, mode, nullptr, nullptr);
  OutputSink sink(out);
  if (scan_document(&scanner, &sink)) return ScanOutcome::DONE;
  if (sink.stopped()) return ScanOutcome::STOPPED;
  // The block the read error cut goes out too, so that the failed document leaves its bits
  // as index_document leaves them.
  return sink.hand_over(BlockEnd::CUT) ? ScanOutcome::READ_FAILED : ScanOutcome::STOPPED;
}

class BlockPlacer::Hashes : public BlockHashes {
 public:
  using BlockHashes::BlockHashes;
};

BlockPlacer::BlockPlacer(ContentSignature* content)
    : content_(content), hashes_(std::make_unique<Hashes>(content)) {}

BlockPlacer::~BlockPlacer() = default;

bool BlockPlacer::place(const uint8_t set[BLOCK_SET_SIZE], BlockEnd end) {
  hashes_->take_set(set);
  switch (end) {
    case BlockEnd::NEXT:
      hashes_->before_next_block();
      return content_->next_block();
    case BlockEnd::LAST:
      hashes_->before_end();
      return content_->end_of_document();
    case BlockEnd::CUT:
      hashes_->before_end();
      return true;
  }
  return true;
}

void BlockPlacer::abandon_document() {
  hashes_->before_end();
}

int text_character(const uint8_t* text, uint32_t length, uint32_t* pos, ScannerMode mode) {
  // The character's byte and the cells the scanner may look at after it, as in its window.
  uint8_t cell[1 + LOOKAHEAD_CELLS];
  for (uint32_t k = 0; k < sizeof cell; ++k) cell[k] = *pos + k < length ? text[*pos + k] : BLANK;
  const ByteRules* rules = mode == ScannerMode::PLAIN ? &PLAIN_RULES : &DOCUMENT_RULES;
  int at = 0;
  int ch = 0;
  uint8_t b = cell[0];
  if (rules->kind[b] == KIND_ESCAPE) {
    if (cell[2] == 0x1C) {
      b = cell[1];
      at = 2;
      rules = &DOCUMENT_RULES;
    } else {
      b = 0;
      rules = &DOCUMENT_RULES;
    }
  }
  switch (rules->kind[b]) {
    case KIND_WORD:
      ch = rules->ch[b];
      break;
    case KIND_PUNCTUATION:
      ch = (CLASSES[cell[at + 1]] & CLASS_SPACE) == 0 ? rules->ch[b] : 0;
      break;
    case KIND_HYPHEN:
      if (cell[at + 1] == 0x0D) {
        at += cell[at + 2] == 0x0A ? 2 : 1;
        ch = -1;
      } else if (cell[at + 1] == 0x7F && cell[at + 2] == 0x03) {
        at += 3;
        ch = -1;
      }
      break;
    default:
      break;
  }
  *pos += static_cast<uint32_t>(at) + 1;
  return ch;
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
