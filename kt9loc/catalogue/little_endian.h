// Little-endian fields of the catalogue's files (control file, work list), read and written
// byte by byte so that neither the host's byte order nor alignment matters.
#pragma once

#include <cstdint>

namespace kt9loc {

/// The 16-bit field at at.
inline uint16_t get_le16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}
/// The 32-bit field at at.
inline uint32_t get_le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}
/// Stores a 16-bit field at at.
inline void put_le16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
/// Stores a 32-bit field at at.
inline void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace kt9loc
