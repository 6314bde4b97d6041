// A query of words against a catalogue: each word normalised as the document scanner reads
// text, its trigrams looked up in the content signature rows, the rows ANDed within each
// block, and the documents that hold a candidate block for every word ranked best first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kt9find/catalogue_reader.h"

namespace kt9find {

/// Longest word of a query, in normalised characters.
constexpr int TERM_MAX = 64;
/// Most words of one query.
constexpr int TERMS_MAX = 16;
/// Words shorter than this give no trigram: the signature cannot find them.
constexpr int TRIGRAM = 3;

/// One normalised word of the query.
struct Term {
  uint8_t chars[TERM_MAX] = {};  ///< folded word characters
  int length = 0;
  std::string shown;  ///< the word as the user gave it
  /// True when the content signature can narrow the search for this word.
  bool indexed() const { return length >= TRIGRAM; }
};

/// Turns the query arguments (UTF-8, or bytes of the PC character set) into normalised words,
/// as the scanner reads a document: "well-known" gives WELL and KNOWN. False with *err set
/// when an argument holds no word character, a character outside the PC character set, a
/// word longer than TERM_MAX, or the words are more than TERMS_MAX.
bool parse_query(const std::vector<std::string>& words, std::vector<Term>* terms, std::string* err);

/// A document that the signature leaves as a candidate.
struct Candidate {
  int record = 0;            ///< index in the catalogue
  uint32_t blocks = 0;       ///< blocks of the document
  uint32_t all_blocks = 0;   ///< blocks that are candidates for every indexed word
  uint32_t word_blocks = 0;  ///< candidate blocks summed over the indexed words
};

/// The live documents that have a candidate block for every indexed word (all live documents
/// when no word is indexed, in catalogue order), best first: the largest share of blocks
/// that are candidates for every word, then the most such blocks, then the most candidate
/// blocks summed over the words, then catalogue order. False with *err set when a content file
/// cannot be read.
bool find_candidates(const Catalogue& cat, const std::vector<Term>& terms,
                     std::vector<Candidate>* out, std::string* err);

}  // namespace kt9find
