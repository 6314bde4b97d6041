// Verification of candidate documents: each document read through the scanner's own
// normalisation, each query word looked for inside the words of the text, and the lines
// that hold one kept with the places of the words, for showing them highlighted. Several
// documents are verified at once on worker threads; their results come back in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kt9loc/catalogue/scanner.h"
#include "tools/kt9find/folded_text.h"
#include "tools/kt9find/query.h"

namespace kt9find {

/// Most lines kept for one document; further lines are only counted.
constexpr int SHOWN_LINES_MAX = 20;
/// Bytes of a line kept for showing it; the rest of a longer line is left out.
constexpr uint32_t LINE_KEPT_MAX = 1024;
/// Most threads that verify at once.
constexpr int VERIFY_THREADS_MAX = 32;

/// A byte range of a kept line that holds a query word.
struct Mark {
  uint32_t from = 0, to = 0;
};

/// A line of the document that holds at least one query word.
struct FoundLine {
  uint32_t number = 0;      ///< counted from 1
  std::string bytes;        ///< the line's bytes, up to LINE_KEPT_MAX, without its line end
  bool cut = false;         ///< the line was longer than LINE_KEPT_MAX
  std::vector<Mark> marks;  ///< where the words are, in ascending order
};

/// What the scan of one document found.
struct Verification {
  kt9loc::ScannerMode mode = kt9loc::ScannerMode::PLAIN;
  std::vector<bool> found;       ///< per query word: it occurs in the document
  uint32_t lines_found = 0;      ///< lines that hold a word
  std::vector<FoundLine> lines;  ///< the first SHOWN_LINES_MAX of them
  /// True when every word occurs.
  bool all_found() const;
};

/// Verifies documents one after another with buffers of its own, kept between documents.
class Verifier {
 public:
  Verifier();
  /// Scans the document at path (a DOS path) for the words. False with *err set when it
  /// cannot be opened or read. With host the document is read through the host itself
  /// rather than the file service, as worker threads on the disk do.
  bool verify(const std::string& path, const std::vector<Term>& terms, Verification* v,
              std::string* err, bool host = false);

 private:
  std::vector<uint8_t> bytes_;  // TEXT_CHUNK bytes of the document and 32 after them
  std::vector<uint8_t> again_;  // bytes before the first match, read again for their lines
  FoldedText text_;
  std::vector<uint32_t> ends_;
  std::vector<uint64_t> matches_;  // end character << 8 | word, of one chunk
};

/// Scans the document at path (a DOS path) for the words. False with *err set when it cannot
/// be opened or read.
bool verify_document(const std::string& path, const std::vector<Term>& terms, Verification* v,
                     std::string* err);

/// What verify_documents hands back for document i: ok false with err set when it could not
/// be read.
using VerifiedFn =
    std::function<void(size_t i, bool ok, const Verification& v, const std::string& err)>;

/// Verifies the documents at paths on up to threads worker threads and calls done for each
/// on the calling thread, in the order of paths. Documents ahead of the one handed back are
/// verified only within a bound of documents and of the bytes of lines waiting, so memory
/// stays bounded. With one thread, or a file service other than the disk's, everything runs
/// on the calling thread.
void verify_documents(const std::vector<std::string>& paths, const std::vector<Term>& terms,
                      int threads, const VerifiedFn& done);

/// Threads for verify_documents: KT9FIND_THREADS when it is a number from 1 to
/// VERIFY_THREADS_MAX, else the machine's cores (at most VERIFY_THREADS_MAX).
int verify_threads();

/// The line as UTF-8 text read as the scanner reads it (plain documents without their top
/// bits and with escaped characters resolved); control bytes show as ".". With highlight the
/// words are set off by the terminal's reverse video.
std::string render_line(const FoundLine& line, kt9loc::ScannerMode mode, bool highlight);

}  // namespace kt9find
