#include "kt9index/document/command_table.h"

#include <cstring>

#include "kt9index/body/body_handlers.h"
#include "kt9index/body/body_pass.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/toc/heading_handlers.h"

namespace {

// Rows in code order; a row without a handler of its own copies its command whole.
const CommandRow kRows[COMMAND_ROWS] = {
    {body_copy, 0, 0, ""},                                                                   // 0x00
    {body_copy, 0, 0, "\x01"},                                                               // 0x01
    {body_copy, 1, 0, "H%3d %4d %4d %2d %5d %5d %5d %3d %1d %5dH"},                          // 0x02
    {body_copy, 0, 0, "\x03"},                                                               // 0x03
    {body_copy, 0, 0, "\x04"},                                                               // 0x04
    {body_copy, 0, 0, "\x05"},                                                               // 0x05
    {body_copy, 0, 0, "\x06"},                                                               // 0x06
    {body_copy, 0, 0, "\x07"},                                                               // 0x07
    {body_copy, 0, 0, "\x08"},                                                               // 0x08
    {body_copy, 0, 0, "\x09"},                                                               // 0x09
    {body_copy, 0, 0, "\x0A"},                                                               // 0x0A
    {label_definition, 1, 0, "\x0B%s \x0B"},                                                 // 0x0B
    {page_reference, 1, 0, "\x0C%s \x0C"},                                                   // 0x0C
    {body_copy, 0, 0, ""},                                                                   // 0x0D
    {body_copy, 0, 0, "\x0E"},                                                               // 0x0E
    {body_copy, 0, 0, ""},                                                                   // 0x0F
    {body_copy, 0, 0, "\x10"},                                                               // 0x10
    {body_copy, 0, 0, "\x11"},                                                               // 0x11
    {index_entry_handler, 1, 0, "\x12%s %s %s \x12"},                                        // 0x12
    {body_copy, 0, 0, "\x13"},                                                               // 0x13
    {body_copy, 0, 0, "\x14"},                                                               // 0x14
    {body_copy, 0, 0, "\x15"},                                                               // 0x15
    {body_copy, 0, 0, "\x16"},                                                               // 0x16
    {body_copy, 1, 0, "\x17%2d %2d %2d %2d\x17"},                                            // 0x17
    {body_copy, 0, 0, "\x18"},                                                               // 0x18
    {body_copy, 0, 0, ""},                                                                   // 0x19
    {body_copy, 1, 1, "\x1A%1d %5d %5d %5d %5d\x1A"},                                        // 0x1A
    {body_copy, 0, 0, ""},                                                                   // 0x1B
    {body_copy, 1, 0, "\x1C%2d %2d\x1C"},                                                    // 0x1C
    {body_copy, 1, 0, "\x1D%2d %2d\x1D"},                                                    // 0x1D
    {body_copy, 0, 0, "\x1E"},                                                               // 0x1E
    {body_copy, 0, 0, "\x1F"},                                                               // 0x1F
    {body_copy, 1, 0, " %s %s %6ld "},                                                       // 0x20
    {body_copy, 1, 0, "W%d W"},                                                              // 0x21
    {body_copy, 0, 0, ""},                                                                   // 0x22
    {body_copy, 0, 0, ""},                                                                   // 0x23
    {body_copy, 0, 0, ""},                                                                   // 0x24
    {body_copy, 0, 0, ""},                                                                   // 0x25
    {body_copy, 0, 0, ""},                                                                   // 0x26
    {body_copy, 0, 0, ""},                                                                   // 0x27
    {body_copy, 0, 0, "("},                                                                  // 0x28
    {body_copy, 0, 0, ")"},                                                                  // 0x29
    {body_copy, 1, 0, "*%4d %2d %2d*"},                                                      // 0x2A
    {body_copy, 1, 0, "+%4d %2d %2d+"},                                                      // 0x2B
    {body_copy, 1, 0, ",%8ld %8ld,"},                                                        // 0x2C
    {body_copy, 1, 0, "-%s -"},                                                              // 0x2D
    {body_copy, 1, 0, ".%s ."},                                                              // 0x2E
    {body_copy, 1, 0, "/%s /"},                                                              // 0x2F
    {body_copy, 1, 0, "0%s %s %s %s %s 0"},                                                  // 0x30
    {body_copy, 1, 0, "1%s %s %s %s %s 1"},                                                  // 0x31
    {body_copy, 1, 0, "2%s 2"},                                                              // 0x32
    {body_copy, 1, 0, "3 %2d 3"},                                                            // 0x33
    {body_copy, 1, 0, "4%1d%1d4"},                                                           // 0x34
    {body_copy, 1, 0, "5%1d%1d5"},                                                           // 0x35
    {body_copy, 1, 0, "6%3d %3d %7d %3d %1d %6ld %3d 6"},                                    // 0x36
    {body_copy, 1, 0, "7%s %5d %5d %3d %1d %2d %1d %1d 7"},                                  // 0x37
    {body_copy, 1, 0, "8%1d%1d8"},                                                           // 0x38
    {body_copy, 1, 0, "9%1d%1d9"},                                                           // 0x39
    {body_copy, 1, 0, ":%1d%1d%1d:"},                                                        // 0x3A
    {body_copy, 1, 0, "s%1d%1d%1d%1d%1d%1ds"},                                               // 0x3B
    {body_copy, 0, 0, ""},                                                                   // 0x3C
    {body_copy, 0, 0, ""},                                                                   // 0x3D
    {body_copy, 0, 0, ""},                                                                   // 0x3E
    {body_copy, 0, 0, ""},                                                                   // 0x3F
    {body_copy, 1, 1, "@%1d %5d %5d %5d %5d@"},                                              // 0x40
    {body_copy, 1, 1, "A%1d %5d %5d %5d %5dA"},                                              // 0x41
    {body_copy, 1, 1, "B%1d %5d %5d %5d %5dB"},                                              // 0x42
    {body_copy, 1, 1, "C%1d %5d %5d %5d %5dC"},                                              // 0x43
    {body_copy, 1, 1, "D%1d %5d %5d %5d %5dD"},                                              // 0x44
    {body_copy, 1, 1, "E%1d %5d %5d %5d %5dE"},                                              // 0x45
    {body_copy, 1, 1, "F%1d %5d %3d %5d %5dF"},                                              // 0x46
    {new_page, 1, 0, "G%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dG"},   // 0x47
    {new_page, 1, 0, "H%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dH"},   // 0x48
    {body_copy, 1, 0, "I%dI"},                                                               // 0x49
    {set_page_number, 1, 0, "J%dJ"},                                                         // 0x4A
    {body_copy, 1, 0, "K%s K"},                                                              // 0x4B
    {body_copy, 1, 0, "L%s L"},                                                              // 0x4C
    {body_copy, 1, 0, "M%s %s M"},                                                           // 0x4D
    {body_copy, 1, 0, "N%s N"},                                                              // 0x4E
    {body_copy, 1, 0, "O%s %s %dO"},                                                         // 0x4F
    {body_copy, 1, 0, "P%s P"},                                                              // 0x50
    {include_document, 1, 0, "Q%s Q"},                                                       // 0x51
    {body_copy, 1, 0, "R%s R"},                                                              // 0x52
    {body_copy, 0, 0, "S"},                                                                  // 0x53
    {body_copy, 0, 0, "T"},                                                                  // 0x54
    {body_copy, 0, 0, "U"},                                                                  // 0x55
    {body_copy, 0, 0, "V%s %s %s V"},                                                        // 0x56
    {body_copy, 1, 0, ""},                                                                   // 0x57
    {body_copy, 1, 0, "X%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dX"},  // 0x58
    {body_copy, 1, 0, "Y%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dY"},  // 0x59
    {body_copy, 1, 0, "Z%1d %1d %5d %3d %5d %5d %3d %1d %1dZ"},                              // 0x5A
    {ruler_command, 1, 0, "["},                                                              // 0x5B
    {body_copy, 1, 0, "\\%3d\\"},                                                            // 0x5C
    {body_copy, 1, 0, "]%3d]"},                                                              // 0x5D
    {body_copy, 1, 0, "^%3d^"},                                                              // 0x5E
    {body_copy, 1, 0, "_%3d_"},                                                              // 0x5F
    {accent_command, 1, 0, "`%1d %2d %2d`"},                                                 // 0x60
    {body_copy, 1, 0, "a%3da"},                                                              // 0x61
    {body_copy, 1, 0, "b%1d%1db"},                                                           // 0x62
    {body_copy, 1, 0, "c%1d%1dc"},                                                           // 0x63
    {body_copy, 1, 0, ""},                                                                   // 0x64
    {body_copy, 1, 0, "e%1de"},                                                              // 0x65
    {body_copy, 1, 0, "f%1df"},                                                              // 0x66
    {body_copy, 1, 0, "g%dg"},                                                               // 0x67
    {body_copy, 1, 0, "h%1d%1dh"},                                                           // 0x68
    {body_copy, 1, 0, "i%2d %2di"},                                                          // 0x69
    {body_copy, 1, 0, "j%2d %2dj"},                                                          // 0x6A
    {level_heading, 1, 1, "k%3d %3d %3d %4d %4dk"},                                          // 0x6B
    {level_heading, 1, 1, "l%3d %3d %3d %4d %4dl"},                                          // 0x6C
    {level_heading, 1, 1, "m%3d %3d %3d %4d %4dm"},                                          // 0x6D
    {level_heading, 1, 1, "n%3d %3d %3d %4d %4dn"},                                          // 0x6E
    {appendix_heading, 1, 1, "o%3d %3d %3d %4d %4do"},                                       // 0x6F
    {toc_line, 1, 1, "p%3d %3d %3d %4d %4dp"},                                               // 0x70
    {caption_heading, 1, 1, "q%3d %3d %3d %4d %4dq"},                                        // 0x71
    {caption_heading, 1, 1, "r%3d %3d %3d %4d %4dr"},                                        // 0x72
    {body_copy, 1, 0, ""},                                                                   // 0x73
    {chapter_restart_command, 1, 0, "t%dt"},                                                 // 0x74
    {body_copy, 0, 0, "u"},                                                                  // 0x75
    {end_of_header, 0, 0, "v"},                                                              // 0x76
    {body_copy, 1, 0, "w%3d %3dw"},                                                          // 0x77
    {body_copy, 1, 0, "x%3d %3dx"},                                                          // 0x78
    {body_copy, 1, 0, "y%3d %3dy"},                                                          // 0x79
    {body_copy, 1, 0, "z%3d %3dz"},                                                          // 0x7A
    {body_copy, 1, 0, "{%3d %3d{"},                                                          // 0x7B
    {body_copy, 0, 0, ""},                                                                   // 0x7C
    {body_copy, 0, 0, ""},                                                                   // 0x7D
    {body_copy, 0, 0, ""},                                                                   // 0x7E
    {body_copy, 0, 0, ""},                                                                   // 0x7F
};

}  // namespace

const CommandRow& command_row(int code) {
  return code >= 0 && code < COMMAND_ROWS ? kRows[code] : kRows[CODE_COPY];
}

namespace {

// Bytes held in memory, as a source of find_command_end.
struct MemorySource {
  const uint8_t* p;
  int64_t n;
  int64_t i;
  int next() { return i < n ? p[i++] : -1; }
  bool skip_past(int b) {
    const void* q = find_byte(p + i, static_cast<size_t>(n - i), b);
    if (q == nullptr) {
      i = n;
      return false;
    }
    i = static_cast<const uint8_t*>(q) - p + 1;
    return true;
  }
  int64_t count() const { return i; }
};

}  // namespace

CommandEnd match_command(const uint8_t* p, int64_t n, bool regions, int64_t* length,
                         int64_t* opening_end, int64_t* closing_at) {
  if (n < 2 || p[0] != COMMAND_MARKER || p[1] > 0x7F) return CommandEnd::NOT_COMMAND;
  MemorySource in{p, n, 2};
  int64_t start = 0, end = 0;
  CommandEnd result = find_command_end(p[1], in, regions, &start, &end);
  *length = in.count();
  if (opening_end) *opening_end = start;
  if (closing_at) *closing_at = end;
  return result;
}
