// The locator's run state for the catalogue targets: the real message file, the headless
// screen, the two buffers as start-up sizes them for a given row length, and the catalogue
// directory CAT on an in-memory disk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos/memory_fs.h"

namespace kt9fuzz {

/// Catalogue directory of the targets.
constexpr const char* CATALOGUE_DIR = "CAT";

class LocatorFixture {
 public:
  /// Installs fs, opens the message file and sizes the buffers for row_bytes (1 to 10240).
  LocatorFixture(dos::MemoryFileSystem* fs, uint32_t row_bytes);
  /// Closes what is open and puts the real disk back.
  ~LocatorFixture();

 private:
  std::vector<uint8_t> bitmap_, copy_;
};

}  // namespace kt9fuzz
