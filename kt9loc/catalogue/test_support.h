// Helpers of the catalogue's tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/memory_fs.h"

namespace kt9loc {

/// Puts control as "CAT/kt9loc.ctl" and beside it content files that agree with its header
/// (when it holds records): every file before the one of the last block B full, that one of
/// (B mod 81920 + 1) blocks, all bits zero.
inline void add_control(dos::MemoryFileSystem* fs, const std::string& control) {
  fs->add_file("CAT/kt9loc.ctl", control);
  if (control.size() < 10 || (control[0] == 0 && control[1] == 0)) return;
  uint32_t last = 0;
  for (int i = 3; i >= 0; --i) last = last << 8 | static_cast<uint8_t>(control[6 + i]);
  constexpr uint32_t file_blocks = 81920;
  for (uint32_t f = 0; f <= last / file_blocks && f < 10; ++f) {
    const uint32_t blocks = f < last / file_blocks ? file_blocks : last % file_blocks + 1;
    fs->add_file("CAT/kt9loc" + std::to_string(f) + ".tdx",
                 std::string(257 * ((blocks + 7) / 8), '\0'));
  }
}

/// A message file with one line for each message the catalogue shows (17, 26, 27, 28, 31,
/// 32, 43, 44, 62, 67, 68 and 70), each on the row its role gives it.
std::string catalogue_messages();

}  // namespace kt9loc
