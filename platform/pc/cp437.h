// Conversions between code page 437 and Unicode used by the screen and keyboard backends.
#pragma once

#include <cstdint>

namespace pc {

/// The byte 0x80 to 0xFF whose glyph is the code point, or -1.
int unicode_to_cp437_high(uint32_t code);
/// Writes the UTF-8 form of a code point below 0x10000 into out (room for 3 bytes);
/// returns its length.
int utf8_encode(uint32_t code, char* out);

}  // namespace pc
