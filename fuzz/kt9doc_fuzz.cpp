// kt9doc's notation both ways: the notation of any bytes gives the same bytes back, and any
// text that parses stands for bytes whose own notation parses to them again.
#include <string>

#include "fuzz/targets.h"
#include "tools/kt9doc/doc_notation.h"

namespace kt9fuzz {

int kt9doc(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string bytes, err;
  if (!doc_from_text(doc_to_text(input), &bytes, &err) || bytes != input) __builtin_trap();

  if (doc_from_text(input, &bytes, &err)) {
    std::string again;
    if (!doc_from_text(doc_to_text(bytes), &again, &err) || again != bytes) __builtin_trap();
  }
  return 0;
}

}  // namespace kt9fuzz
