/*
 * Folds document bytes, chunk by chunk, into an array of searchable characters: capitals, digits
 * and some punctuation, with 0 where a run of plain bytes holds a separator. FoldedText::start
 * resets the state for a document, each read carries over the last characters of the chunk before,
 * and origin leads a character back to the bytes it came from. find_word then searches such an
 * array, while the line end functions work on the raw bytes. The 32-byte, 16-byte and single-byte
 * paths have to give the same results, so a change to one rule of folding or counting belongs in
 * all of them.
 */
#include "tools/kt9find/folded_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KT9FIND_SSE2 1
#else
#define KT9FIND_SSE2 0
#endif
// Where the compiler builds single functions for AVX2, 32 bytes are taken at a time on the
// processors that have it.
#if KT9FIND_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KT9FIND_AVX2 1
// Lets one function use these instructions while the rest of the file is built without them. Call
// such a function only after wide_available() has said yes; another processor would stop at an
// illegal instruction.
#define WIDE __attribute__((target("avx2,popcnt")))
#else
#define KT9FIND_AVX2 0
#endif

namespace kt9find {

namespace {

// Bytes taken sixteen at a time, or 32 where the processor can, and the zero bytes after the
// last character, enough for find_word's loads past it.
constexpr uint32_t LANES = 16;
constexpr uint32_t WIDE_LANES = 32;
// find_word loads up to 32 bytes starting at the last character, so it reaches at most 31 bytes
// past it.
constexpr uint32_t CHARS_PAD = 96;
// Most bytes one read takes: a chunk and what the chunk before left.
constexpr uint32_t TAKEN_MAX = TEXT_CHUNK + 64;
constexpr uint32_t CHARS_MAX = TEXT_CARRY + TAKEN_MAX;
constexpr uint32_t NONE = UINT32_MAX;

#if KT9FIND_SSE2
// v in lo to hi, as one wrapping add and one signed compare.
inline __m128i in_range(__m128i v, int lo, int hi) {
  // Adding 128 - lo moves lo to -128, the smallest signed byte, so one compare checks both bounds.
  // For '0' to '9', '0' becomes -128 and '9' becomes -119, both below the limit of -118; ':' lands
  // on -118 and '/' wraps to 127, so both fail.
  return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi - lo - 127)),
                        _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - lo))));
}
#endif

#if KT9FIND_AVX2
WIDE inline __m256i in_range_wide(__m256i v, int lo, int hi) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi - lo - 127)),
                           _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(128 - lo))));
}

// The whole blocks of 32 bytes from p on (up to stop) that hold none of the bytes the run
// of FoldedText::read stops at, folded into out as that run folds them; returns the bytes
// taken.
WIDE uint32_t fold_wide(const uint8_t* bytes, uint32_t p, uint32_t stop, bool plain, uint8_t* out) {
  const uint32_t start = p;
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  for (; stop - p >= WIDE_LANES; p += WIDE_LANES) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p));
    // The same block one byte further on, so each lane sees the byte that follows its own. This
    // reads one byte past the block.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p + 1));
    const __m256i x = plain ? _mm256_and_si256(raw, low7) : raw;
    const __m256i hyphen = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('-'));
    __m256i stops =
        _mm256_and_si256(hyphen, _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8(0x0D)),
                                                 _mm256_cmpeq_epi8(next, low7)));
    // As signed bytes, 0x80 to 0xFF are negative, so the compare with zero finds the upper half.
    stops = _mm256_or_si256(stops, plain ? _mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x1B))
                                         : _mm256_cmpgt_epi8(_mm256_setzero_si256(), raw));
    // One stop anywhere gives up the whole block; the 16-byte path in read then takes the bytes
    // before it.
    if (_mm256_movemask_epi8(stops) != 0) break;
    // Clearing bit 0x20 puts 'a' to 'z' onto 'A' to 'Z', so one range check covers both cases.
    const __m256i letter =
        in_range_wide(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xDF))), 'A', 'Z');
    const __m256i word = _mm256_or_si256(letter, in_range_wide(x, '0', '9'));
    const __m256i punctuation =
        _mm256_andnot_si256(_mm256_or_si256(word, hyphen), in_range_wide(x, 0x21, 0x7E));
    const __m256i n7 = _mm256_and_si256(next, low7);
    const __m256i spaced = _mm256_or_si256(in_range_wide(n7, 0x09, 0x0D),
                                           _mm256_cmpeq_epi8(n7, _mm256_set1_epi8(0x20)));
    // Lanes that are not valid become 0. In "3.5 end. Go" the first '.' stays because '5' follows,
    // the second becomes 0 because a blank follows; blanks and hyphens become 0 too.
    const __m256i valid = _mm256_or_si256(word, _mm256_andnot_si256(spaced, punctuation));
    const __m256i ch = _mm256_and_si256(
        _mm256_andnot_si256(_mm256_and_si256(letter, _mm256_set1_epi8(0x20)), x), valid);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (p - start)), ch);
  }
  return p - start;
}

WIDE void find_word_wide(const uint8_t* chars, uint32_t s, uint32_t last, const uint8_t* word,
                         uint32_t length, std::vector<uint32_t>* ends) {
  const __m256i head = _mm256_set1_epi8(static_cast<char>(word[0]));
  const __m256i tail = _mm256_set1_epi8(static_cast<char>(word[length - 1]));
  for (; s <= last; s += WIDE_LANES) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + s));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + s + length - 1));
    uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, head), _mm256_cmpeq_epi8(b, tail))));
    while (m != 0) {
      const uint32_t t = s + static_cast<uint32_t>(std::countr_zero(m));
      m &= m - 1;
      if (t > last) break;
      // Head and tail already match, so only the middle is compared. The length test comes first
      // because length - 2 would wrap for a word of one character.
      if (length <= 2 || std::memcmp(chars + t + 1, word + 1, length - 2) == 0)
        ends->push_back(t + length - 1);
    }
  }
}

// count_line_ends over the whole blocks of 32 bytes from *i on; moves *i past them.
WIDE uint32_t count_line_ends_wide(const uint8_t* bytes, uint32_t* i, uint32_t to, bool* cr,
                                   uint32_t* last) {
  uint32_t count = 0;
  uint32_t at = *i;
  uint32_t carry = *cr ? 1 : 0;
  for (; at + WIDE_LANES <= to; at += WIDE_LANES) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const uint32_t crs =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
    const uint32_t lfs =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'))));
    const uint32_t ends = crs | lfs;
    if (ends != 0) {
      // An LF right after a CR is the second half of one line end and is not counted. For
      // "a\r\nb\n" the CR is bit 1 and the LFs are bits 2 and 4; bit 2 drops out, which leaves 2
      // line ends, and *last is the offset of bit 4.
      count += static_cast<uint32_t>(std::popcount(ends & ~(lfs & (crs << 1 | carry))));
      *last = at + 31 - static_cast<uint32_t>(std::countl_zero(ends));
    }
    carry = crs >> 31;
  }
  *i = at;
  *cr = carry != 0;
  return count;
}
#endif

bool wide_available() {
#if KT9FIND_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace

FoldedText::FoldedText() : chars_(CHARS_MAX + WIDE_LANES + CHARS_PAD, 0), wide_(wide_available()) {
  entries_.reserve(1024);
}

// Dropping the carried characters keeps a word from matching across two documents.
void FoldedText::start(kt9loc::ScannerMode mode) {
  mode_ = mode;
  size_ = carried_ = 0;
  entries_.clear();
  expected_ = NONE;
}

// Only characters that break the pattern of one byte each, one after another, have an entry; the
// others are counted on from the nearest entry before them. With an entry for character 10 at
// offset 200 and length 3, character 12 is the byte at 200 + 3 + (12 - 10 - 1) = 204. k must be a
// character now held, since the search relies on an entry at or before it.
void FoldedText::origin(uint32_t k, uint32_t* from, uint32_t* to) const {
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), k,
                                      [](uint32_t key, const Entry& e) { return key < e.k; });
  const Entry& e = *(after - 1);
  if (e.k == k) {
    *from = e.at;
    *to = e.at + e.length;
    return;
  }
  *from = e.at + e.length + (k - e.k - 1);
  *to = *from + 1;
}

void FoldedText::put(uint8_t ch, uint32_t at, uint32_t length) {
  if (at != expected_ || length != 1) entries_.push_back(Entry{size_, at, length});
  chars_[size_++] = ch;
  expected_ = at + length;
}

// Returns the position in bytes where the next read has to go on. It can lie past the stop worked
// out below, because a character that starts before the stop is taken whole. Offsets given by
// origin are positions in bytes plus base.
uint32_t FoldedText::read(const uint8_t* bytes, uint32_t from, uint32_t held, uint32_t base,
                          bool at_end) {
  // The last characters of the chunk before lead this one, with their offsets.
  const uint32_t keep = std::min(size_, TEXT_CARRY);
  Entry kept[TEXT_CARRY];
  for (uint32_t i = 0; i < keep; ++i) {
    // Has to run before entries_ and size_ are replaced, because origin works from the old ones.
    uint32_t f, t;
    origin(size_ - keep + i, &f, &t);
    kept[i] = Entry{i, f, t - f};
  }
  std::memmove(chars_.data(), chars_.data() + size_ - keep, keep);
  entries_.assign(kept, kept + keep);
  size_ = carried_ = keep;
  // Forces an entry for the first new character, so it is never counted on from a carried one.
  expected_ = NONE;

  // Before the end of the document the read stops short of held, so that a character needing the
  // bytes after it is not judged on half of them. With no more than the margin held, nothing is
  // taken.
  uint32_t stop = at_end ? held : held > TEXT_LOOK_MARGIN ? held - TEXT_LOOK_MARGIN : 0;
  stop = std::min(stop, from + TAKEN_MAX);
  const bool plain = mode_ == kt9loc::ScannerMode::PLAIN;
  uint32_t p = from;
  while (p < stop) {
#if KT9FIND_AVX2
    if (wide_ && stop - p >= WIDE_LANES) {
      const uint32_t run = fold_wide(bytes, p, stop, plain, chars_.data() + size_);
      if (run > 0) {
        if (base + p != expected_) entries_.push_back(Entry{size_, base + p, 1});
        size_ += run;
        p += run;
        expected_ = base + p;
        if (p >= stop) break;
      }
    }
#endif
#if KT9FIND_SSE2
    // A run of bytes that each read as one character or separator by themselves: letters
    // and digits fold to capitals, punctuation stays unless white space follows, everything
    // else separates. It ends before an escape, a hyphen before CR or 0x7F, and in the
    // suite's documents a byte of the upper half.
    const uint32_t n = std::min(LANES, stop - p);
    // These loads can reach 16 bytes from the last byte held, so the buffer must be readable that
    // far.
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p + 1));
    const __m128i low7 = _mm_set1_epi8(0x7F);
    const __m128i x = plain ? _mm_and_si128(raw, low7) : raw;
    const __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    __m128i stops = _mm_and_si128(hyphen, _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(0x0D)),
                                                       _mm_cmpeq_epi8(next, low7)));
    stops = _mm_or_si128(stops, plain ? _mm_cmpeq_epi8(x, _mm_set1_epi8(0x1B))
                                      : _mm_cmplt_epi8(raw, _mm_setzero_si128()));
    // The extra bit at n ends the run at the stop limit when no lane stops it: a stop in lane 5
    // gives 5, none with n = 3 gives 3.
    const uint32_t run = static_cast<uint32_t>(
        std::countr_zero(static_cast<uint32_t>(_mm_movemask_epi8(stops)) | (1u << n)));
    if (run > 0) {
      const __m128i letter =
          in_range(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xDF))), 'A', 'Z');
      const __m128i word = _mm_or_si128(letter, in_range(x, '0', '9'));
      const __m128i punctuation =
          _mm_andnot_si128(_mm_or_si128(word, hyphen), in_range(x, 0x21, 0x7E));
      const __m128i n7 = _mm_and_si128(next, low7);
      const __m128i spaced =
          _mm_or_si128(in_range(n7, 0x09, 0x0D), _mm_cmpeq_epi8(n7, _mm_set1_epi8(0x20)));
      const __m128i valid = _mm_or_si128(word, _mm_andnot_si128(spaced, punctuation));
      const __m128i ch =
          _mm_and_si128(_mm_andnot_si128(_mm_and_si128(letter, _mm_set1_epi8(0x20)), x), valid);
      // Writes 16 lanes though only run of them count; later characters or the final clearing
      // overwrite the rest, and the buffer has spare room for it.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chars_.data() + size_), ch);
      if (base + p != expected_) entries_.push_back(Entry{size_, base + p, 1});
      size_ += run;
      p += run;
      expected_ = base + p;
      if (run == n) continue;
    }
#endif
    uint32_t q = p;
    const int ch = kt9loc::text_character(bytes, held, &q, mode_);
    q = std::min(q, held);
    // A negative result stores nothing. The next character then does not start at expected_, so it
    // gets its own entry and the gap does not shift later offsets.
    if (ch >= 0) put(static_cast<uint8_t>(ch), base + p, q - p);
    p = q;
  }
  // Clears leftovers of a longer chunk or of a wide store, which find_word's loads would otherwise
  // see.
  std::memset(chars_.data() + size_, 0, CHARS_PAD);
  return p;
}

// Puts the index of the last character of each match into ends, in rising order and with overlaps:
// "AA" in "AAA" gives 1 and 2. The word must be folded like the characters and have at least one
// character, since its first and last are read without a check.
void find_word(const uint8_t* chars, uint32_t size, uint32_t first, const uint8_t* word,
               uint32_t length, bool wide, std::vector<uint32_t>* ends) {
  ends->clear();
  if (size < length) return;
  const uint32_t last = size - length;  // the last start
  // Starts early enough for a match to end exactly at first, but no earlier: with length 4 and
  // first 10 the search begins at 7. Matches that end before first are thus not reported.
  uint32_t s = first + 1 >= length ? first + 1 - length : 0;
#if KT9FIND_AVX2
  if (wide) {
    find_word_wide(chars, s, last, word, length, ends);
    return;
  }
#else
  (void)wide;
#endif
#if KT9FIND_SSE2
  // Sixteen starts at a time by the word's first and last character, then the rest compared.
  const __m128i head = _mm_set1_epi8(static_cast<char>(word[0]));
  const __m128i tail = _mm_set1_epi8(static_cast<char>(word[length - 1]));
  for (; s <= last; s += LANES) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + s + length - 1));
    uint32_t m = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, head), _mm_cmpeq_epi8(b, tail))));
    while (m != 0) {
      const uint32_t t = s + static_cast<uint32_t>(std::countr_zero(m));
      m &= m - 1;
      if (t > last) break;
      if (length <= 2 || std::memcmp(chars + t + 1, word + 1, length - 2) == 0)
        ends->push_back(t + length - 1);
    }
  }
#else
  for (; s <= last; ++s)
    if (std::memcmp(chars + s, word, length) == 0) ends->push_back(s + length - 1);
#endif
}

// Counts CR, LF and CR LF as one line end each. cr_before tells whether the byte before from was a
// CR, so a pair split between two calls counts once. *last moves to the last CR or LF seen, even
// an uncounted LF, and is left alone when there is none.
uint32_t count_line_ends(const uint8_t* bytes, uint32_t from, uint32_t to, bool cr_before,
                         bool wide, uint32_t* last) {
  uint32_t count = 0;
  uint32_t i = from;
  bool cr = cr_before;
#if KT9FIND_AVX2
  if (wide) count += count_line_ends_wide(bytes, &i, to, &cr, last);
#else
  (void)wide;
#endif
#if KT9FIND_SSE2
  // The line ends of sixteen bytes summed as bytes of 1, with no bit count instruction.
  __m128i sum = _mm_setzero_si128();
  for (; i + LANES <= to; i += LANES) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i crs = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    const __m128i lfs = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    const uint32_t ends = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(crs, lfs)));
    if (ends != 0) {
      // Marks the lanes that follow a CR; lane 0 takes its answer from the block before.
      const __m128i before = _mm_or_si128(_mm_slli_si128(crs, 1), _mm_cvtsi32_si128(cr ? 0xFF : 0));
      const __m128i fresh = _mm_or_si128(crs, _mm_andnot_si128(before, lfs));
      // Adds the ones of each eight-byte half into a 64-bit sum, so no byte counter can overflow
      // however long the range is.
      sum = _mm_add_epi64(
          sum, _mm_sad_epu8(_mm_and_si128(fresh, _mm_set1_epi8(1)), _mm_setzero_si128()));
      *last = i + 31 - static_cast<uint32_t>(std::countl_zero(ends));
    }
    cr = bytes[i + LANES - 1] == '\r';
  }
  count += static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) +
           static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum)));
#endif
  // Takes the bytes too few for a block, or the whole range where there is no SSE2.
  for (; i < to; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\r' || b == '\n') {
      if (b == '\r' || !cr) ++count;
      *last = i;
    }
    cr = b == '\r';
  }
  return count;
}

bool has_line_end(const uint8_t* bytes, uint32_t from, uint32_t to) {
  // Without this, to - from would wrap to a huge length.
  if (from >= to) return false;
  return std::memchr(bytes + from, '\n', to - from) != nullptr ||
         std::memchr(bytes + from, '\r', to - from) != nullptr;
}

}  // namespace kt9find
