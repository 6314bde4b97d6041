// Text normalisation for both signatures of the catalogue: the document scanner that turns
// the bytes of a document into word characters and separators in a 322-cell window, the
// indexer loop that cuts a document into blocks and reports its trigram hashes to the content
// signature, and the n-grams of a file name for the name signature.
#pragma once

#include <cstdint>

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
  /// The byte ahead bytes after those read so far (ahead is 0 or 1), or -1 past the end.
  int peek(uint32_t ahead);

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
/// its blocks and trigram hashes, then its end. Escape waiting at a window refill sets
/// *abandon. Returns false after a read error (message 27), a failed flush or a full
/// catalogue, each of which has shown its own error line.
bool index_document(int16_t handle, ScannerMode mode, ContentSignature* content, bool* abandon);

/// Most n-grams a name part gives: one per character is more than enough.
constexpr int NAME_NGRAMS_MAX = 13;
/// The name-signature rows (0 to 63) of the first length characters of s (it stops earlier
/// at a NUL); returns how many were stored in rows.
/// REQUIRES: length <= NAME_NGRAMS_MAX.
int name_ngrams(const char* s, int length, uint8_t rows[NAME_NGRAMS_MAX]);

}  // namespace kt9loc
