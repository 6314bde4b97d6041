// Text normalisation for both signatures of the catalogue: the document scanner that turns
// the bytes of a document into word characters and separators in a 322-cell window, the
// indexer loop that cuts a document into blocks and reports its trigram hashes to the content
// signature, and the n-grams of a file name for the name signature.
//
// The indexer takes the plain runs of a window (letters, digits, punctuation, separators)
// sixteen or thirty-two bytes at a time and gathers each block's trigrams in a set of its own,
// merging them into the bitmap buffer a cache line of every row at a time; hyphens, escapes,
// window refills and block ends go the way of the rules, one character at a time.
//
// The same loop can run apart from the catalogue (scan_blocks, for worker threads), handing
// out each block's trigram set as bits; BlockPlacer then puts those sets into the buffer
// exactly as the loop itself would have.
#pragma once

#include <cstdint>
#include <memory>

#include "kt9loc/catalogue/signature_file.h"

namespace kt9loc {

/// How the scanner reads a document's bytes.
enum class ScannerMode {
  PLAIN,     ///< top bit dropped; ESC x FS is one escaped character x
  DOCUMENT,  ///< the suite's own documents: bytes as they are
};

/// Bytes the host reads from a document at a time; the scanner takes 256 of them per window.
constexpr uint32_t READ_BUFFER_SIZE = 65536;

/// A document read through a buffer of our own, so that the 256-byte windows cost no system
/// call each and the scanner can look at the bytes that follow the current window.
class DocumentReader {
 public:
  /// Reads handle from its current position on.
  void start(int16_t handle);
  /// Up to count bytes into out; fewer only at the end of the document. 0 at the end, -1 on
  /// a read error (after the bytes read before it have been handed out).
  int32_t read(uint8_t* out, uint32_t count);
  /// The next count bytes after those read so far into out, without taking them; blank in
  /// place of each byte past the end of the document.
  /// REQUIRES: count <= READ_BUFFER_SIZE.
  void look_ahead(uint8_t* out, uint32_t count, uint8_t blank);

 private:
  // Makes at least need bytes available unless the document ends first.
  void fill(uint32_t need);

  int16_t handle_ = -1;
  uint32_t next_ = 0;  // first byte not yet handed out
  uint32_t end_ = 0;   // one past the last byte held
  bool at_end_ = false;
  bool failed_ = false;
  uint8_t data_[READ_BUFFER_SIZE];
};

/// Character class bits of a byte (the upper half repeats the lower half).
enum : uint8_t {
  CLASS_LETTER = 1,
  CLASS_DIGIT = 2,
  CLASS_SPACE = 4,
  CLASS_PUNCTUATION = 8,
  CLASS_EXTENDED = 16,  ///< 0x80 to 0xA7 and 0xE1, letters by their byte value
};
/// The class bits of byte x.
uint8_t char_class(uint8_t x);

/// Indexes the document open on handle (read from its current position) into content:
/// its blocks and trigram hashes, then its end. Escape waiting at a window refill (as
/// content's host tells) sets *abandon. Returns false after a read error (message 27), a failed
/// flush or a full catalogue, each of which has shown its own error line.
bool index_document(int16_t handle, ScannerMode mode, ContentSignature* content, bool* abandon);

/// Bytes of the trigram set of one block: bit (h mod 8) of byte h / 8 is set when some trigram
/// of the block hashes to h.
constexpr int BLOCK_SET_SIZE = END_ROW / 8;

/// How a block scanned apart from the catalogue ends.
enum class BlockEnd : uint8_t {
  NEXT,  ///< the document goes on in the next block
  LAST,  ///< the document's last block
  CUT,   ///< the document could not be read further: the block holds what was read of it
};

/// Receives the blocks of a document scanned apart from the catalogue, in order.
class BlockOutput {
 public:
  virtual ~BlockOutput() = default;
  /// One block's trigram set; false stops the scan.
  virtual bool block(const uint8_t set[BLOCK_SET_SIZE], BlockEnd end) = 0;
};

/// What scan_blocks gives.
enum class ScanOutcome { DONE, READ_FAILED, STOPPED };
/// Scans the document that reader reads into its blocks, each handed to out as it completes:
/// the same blocks and sets as index_document puts into the content signature. Touches neither
/// the content signature nor any host, so that it can run on a thread of its own. A read error
/// hands over the block it cut (BlockEnd::CUT) and gives READ_FAILED; STOPPED when out refused
/// a block.
ScanOutcome scan_blocks(DocumentReader* reader, ScannerMode mode, BlockOutput* out);

/// Puts the blocks that scan_blocks made into the content signature, each as index_document
/// would have put it, so that the buffer and the content files come out the same.
class BlockPlacer {
 public:
  explicit BlockPlacer(ContentSignature* content);
  ~BlockPlacer();
  /// The next block of the document being placed. False after a failed flush or a full
  /// catalogue (their error lines shown); the caller then calls abandon_document().
  bool place(const uint8_t set[BLOCK_SET_SIZE], BlockEnd end);
  /// The document failed before its last block: what it gathered goes to the buffer, as when
  /// index_document fails.
  void abandon_document();

 private:
  class Hashes;
  ContentSignature* content_;
  std::unique_ptr<Hashes> hashes_;
};

/// The trigram hash of three consecutive word characters: its row of the content signature.
inline uint8_t trigram_hash(int c1, int c2, int c3) {
  return static_cast<uint8_t>((100 * c1 + 10 * c2 + c3) % 256);
}

/// The character of text that starts at *pos, read as the document scanner reads it, with
/// *pos moved past the bytes it took: a word character (1 to 255), 0 for a separator, or -1
/// when the bytes vanish (a hyphen that joins a word across a line end). It looks at most
/// four bytes beyond *pos; at or past length it sees a blank. For searches of the catalogue.
/// REQUIRES: *pos < length.
int text_character(const uint8_t* text, uint32_t length, uint32_t* pos, ScannerMode mode);

/// Lets the scanner take 32 bytes at a time where the processor can (the default), or keeps
/// it to the narrower ways, for tests of each; returns the setting before.
bool use_wide_scan(bool on);

/// Most n-grams a name part gives: one per character is more than enough.
constexpr int NAME_NGRAMS_MAX = 13;
/// The name-signature rows (0 to 63) of the first length characters of s (it stops earlier
/// at a NUL); returns how many were stored in rows.
/// REQUIRES: length <= NAME_NGRAMS_MAX.
int name_ngrams(const char* s, int length, uint8_t rows[NAME_NGRAMS_MAX]);

}  // namespace kt9loc
