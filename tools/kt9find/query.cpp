#include "tools/kt9find/query.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kt9loc/catalogue/scanner.h"
#include "kt9loc/catalogue/signature_file.h"
#include "platform/pc/cp437.h"

namespace kt9find {

namespace {

// Longest query argument in bytes of the PC character set.
constexpr size_t ARGUMENT_MAX = 1024;
// Hash rows of the signature (the end row is not searched).
constexpr int HASH_ROWS = 256;

// Decodes one UTF-8 sequence at text[*i]; a byte that starts no valid sequence is taken as
// a byte of the PC character set. Returns the byte, or -1 for a character it cannot hold.
int next_pc_byte(const std::string& text, size_t* i) {
  const uint8_t b = static_cast<uint8_t>(text[*i]);
  const int extra = b >= 0xF0 && b < 0xF5   ? 3
                    : b >= 0xE0 && b < 0xF0 ? 2
                    : b >= 0xC2 && b < 0xE0 ? 1
                                            : 0;
  if (extra == 0) {
    ++*i;
    return b;
  }
  uint32_t code = b & (0x3Fu >> extra);
  for (int k = 1; k <= extra; ++k) {
    const size_t at = *i + static_cast<size_t>(k);
    if (at >= text.size() || (static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) {
      ++*i;
      return b;
    }
    code = code << 6 | (static_cast<uint8_t>(text[at]) & 0x3Fu);
  }
  *i += static_cast<size_t>(extra) + 1;
  if (code < 0x80) return static_cast<int>(code);
  return pc::unicode_to_cp437_high(code);
}

// Counts the set bits of row in the bit range [from, to) (bits of the file's blocks).
uint32_t count_bits(const uint8_t* row, uint32_t from, uint32_t to) {
  uint32_t count = 0;
  uint32_t j = from;
  while (j < to && (j & 7) != 0) {
    count += (row[j >> 3] >> (7 - (j & 7))) & 1;
    ++j;
  }
  while (j + 64 <= to) {
    uint64_t word;
    std::memcpy(&word, row + (j >> 3), sizeof word);
    count += static_cast<uint32_t>(std::popcount(word));
    j += 64;
  }
  while (j + 8 <= to) {
    count += static_cast<uint32_t>(std::popcount(static_cast<unsigned>(row[j >> 3])));
    j += 8;
  }
  while (j < to) {
    count += (row[j >> 3] >> (7 - (j & 7))) & 1;
    ++j;
  }
  return count;
}

// acc &= row over n bytes, eight at a time.
void and_into(uint8_t* acc, const uint8_t* row, uint32_t n) {
  uint32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    uint64_t a, r;
    std::memcpy(&a, acc + j, 8);
    std::memcpy(&r, row + j, 8);
    a &= r;
    std::memcpy(acc + j, &a, 8);
  }
  for (; j < n; ++j) acc[j] &= row[j];
}

// The distinct hash rows of an indexed word.
std::vector<int> term_rows(const Term& t) {
  std::vector<int> rows;
  for (int i = 0; i + 2 < t.length; ++i)
    rows.push_back(kt9loc::trigram_hash(t.chars[i], t.chars[i + 1], t.chars[i + 2]));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// True when the term holds a letter or a digit, not only punctuation.
bool has_word_character(const Term& t) {
  constexpr uint8_t WORD_CLASSES =
      kt9loc::CLASS_LETTER | kt9loc::CLASS_DIGIT | kt9loc::CLASS_EXTENDED;
  for (int i = 0; i < t.length; ++i)
    if ((kt9loc::char_class(t.chars[i]) & WORD_CLASSES) != 0) return true;
  return false;
}

}  // namespace

bool parse_query(const std::vector<std::string>& words, std::vector<Term>* terms,
                 std::string* err) {
  terms->clear();
  for (const std::string& word : words) {
    std::vector<uint8_t> text;
    for (size_t i = 0; i < word.size();) {
      const int b = next_pc_byte(word, &i);
      if (b < 0) {
        *err = "\"" + word + "\": holds a character outside the PC character set";
        return false;
      }
      if (text.size() == ARGUMENT_MAX) {
        *err = "\"" + word + "\": longer than " + std::to_string(ARGUMENT_MAX) + " bytes";
        return false;
      }
      text.push_back(static_cast<uint8_t>(b));
    }
    // The query is read with every byte as it stands, as the suite's own documents are; a
    // blank after it ends its last word.
    text.push_back(' ');
    const size_t before = terms->size();
    Term term;
    const uint32_t length = static_cast<uint32_t>(text.size());
    for (uint32_t pos = 0; pos < length;) {
      const int ch =
          kt9loc::text_character(text.data(), length, &pos, kt9loc::ScannerMode::DOCUMENT);
      if (ch < 0) continue;
      if (ch > 0) {
        if (term.length == TERM_MAX) {
          *err = "\"" + word + "\": a word longer than " + std::to_string(TERM_MAX) + " characters";
          return false;
        }
        term.chars[term.length++] = static_cast<uint8_t>(ch);
        continue;
      }
      if (term.length == 0) continue;
      // Punctuation alone ("..." reads as "..") is no word: nothing to search for.
      if (!has_word_character(term)) {
        term = Term();
        continue;
      }
      if (terms->size() == TERMS_MAX) {
        *err = "more than " + std::to_string(TERMS_MAX) + " words";
        return false;
      }
      term.shown = word;
      terms->push_back(term);
      term = Term();
    }
    if (terms->size() == before) {
      *err = "\"" + word + "\": holds no word characters";
      return false;
    }
  }
  return true;
}

bool find_candidates(const Catalogue& cat, const std::vector<Term>& terms,
                     std::vector<Candidate>* out, std::string* err) {
  out->clear();
  std::vector<std::vector<int>> rows_of;
  for (const Term& t : terms)
    if (t.indexed()) rows_of.push_back(term_rows(t));
  const size_t indexed = rows_of.size();

  const size_t n = cat.records.size();
  std::vector<uint32_t> word_hits(n * indexed, 0);
  std::vector<uint32_t> all_hits(n, 0);
  if (indexed != 0) {
    std::vector<uint8_t> row, word_acc, all_acc;
    std::vector<std::vector<uint8_t>> cache(HASH_ROWS);
    for (int f = 0; f < cat.content_files; ++f) {
      const uint32_t l = cat.row_bytes[static_cast<size_t>(f)];
      for (auto& c : cache) c.clear();
      ContentFile file(cat, f);
      const auto hash_row = [&](int h) -> const uint8_t* {
        std::vector<uint8_t>& c = cache[static_cast<size_t>(h)];
        if (c.empty()) {
          c.resize(l);
          if (!file.read_row(h, c.data())) return nullptr;
        }
        return c.data();
      };
      // Padded by 8 bytes so that the word-wise count never reads past the end.
      word_acc.assign(static_cast<size_t>(l) * indexed + 8, 0);
      all_acc.assign(static_cast<size_t>(l) + 8, 0xFF);
      for (size_t t = 0; t < indexed; ++t) {
        uint8_t* acc = word_acc.data() + l * t;
        std::memset(acc, 0xFF, l);
        for (int h : rows_of[t]) {
          const uint8_t* r = hash_row(h);
          if (r == nullptr) {
            char name[kt9loc::CONTENT_FILE_NAME_SIZE];
            kt9loc::content_file_name(f, name);
            *err = catalogue_path(cat.dir, name) + ": cannot be read";
            return false;
          }
          and_into(acc, r, l);
        }
        and_into(all_acc.data(), acc, l);
      }
      const uint32_t base = kt9loc::FILE_BLOCKS * static_cast<uint32_t>(f);
      const uint32_t end = base + 8 * l;
      for (size_t i = 0; i < n; ++i) {
        const Record& r = cat.records[i];
        if (!record_live(r) || r.last < base || r.first >= end) continue;
        const uint32_t from = std::max(r.first, base) - base;
        const uint32_t to = std::min(r.last + 1, end) - base;
        for (size_t t = 0; t < indexed; ++t)
          word_hits[i * indexed + t] += count_bits(word_acc.data() + l * t, from, to);
        all_hits[i] += count_bits(all_acc.data(), from, to);
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Record& r = cat.records[i];
    if (!record_live(r)) continue;
    Candidate c;
    c.record = static_cast<int>(i);
    c.blocks = r.last - r.first + 1;
    bool every = true;
    for (size_t t = 0; t < indexed; ++t) {
      every = every && word_hits[i * indexed + t] > 0;
      c.word_blocks += word_hits[i * indexed + t];
    }
    if (!every) continue;
    c.all_blocks = indexed != 0 ? all_hits[i] : c.blocks;
    out->push_back(c);
  }
  // Without an indexed word every document is a candidate, in catalogue order.
  if (indexed == 0) return true;
  std::stable_sort(out->begin(), out->end(), [](const Candidate& a, const Candidate& b) {
    // The share of a document's blocks that hold every word, then their number.
    const uint64_t share_a = uint64_t{a.all_blocks} * b.blocks;
    const uint64_t share_b = uint64_t{b.all_blocks} * a.blocks;
    if (share_a != share_b) return share_a > share_b;
    if (a.all_blocks != b.all_blocks) return a.all_blocks > b.all_blocks;
    return a.word_blocks > b.word_blocks;
  });
  return true;
}

}  // namespace kt9find
