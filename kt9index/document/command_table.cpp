/*
 * Gives the syntax of a document's commands as a table indexed by code, and uses a shared scanner
 * to find where a command held in memory ends. A row holds two flags, a format in the style of
 * scanf and printf, and a short name that may be empty. The second flag is set just for 0x1A, 0x40
 * to 0x46 and 0x6B to 0x72. match_command checks the two opening bytes itself, then lets
 * find_command_end read the rest through a MemorySource, whose position afterwards is the length
 * of the command.
 */
#include "kt9index/document/command_table.h"

#include <cstring>

namespace {

// Rows in code order.
const CommandRow kRows[COMMAND_ROWS] = {
    {0, 0, "", "copy"},                                           // 0x00
    {0, 0, "\x01", "end of text"},                                // 0x01
    {1, 0, "H%3d %4d %4d %2d %5d %5d %5d %3d %1d %5dH", ""},      // 0x02
    {0, 0, "\x03", "new line"},                                   // 0x03
    {0, 0, "\x04", ""},                                           // 0x04
    {0, 0, "\x05", "frame"},                                      // 0x05
    {0, 0, "\x06", "emphasis"},                                   // 0x06
    {0, 0, "\x07", ""},                                           // 0x07
    {0, 0, "\x08", ""},                                           // 0x08
    {0, 0, "\x09", ""},                                           // 0x09
    {0, 0, "\x0A", ""},                                           // 0x0A
    {1, 0, "\x0B%s \x0B", "label"},                               // 0x0B
    {1, 0, "\x0C%s \x0C", "page reference"},                      // 0x0C
    {0, 0, "", ""},                                               // 0x0D
    {0, 0, "\x0E", ""},                                           // 0x0E
    {0, 0, "", ""},                                               // 0x0F
    {0, 0, "\x10", "hard space"},                                 // 0x10
    {0, 0, "\x11", "count restart"},                              // 0x11
    {1, 0, "\x12%s %s %s \x12", "index entry"},                   // 0x12
    {0, 0, "\x13", "line break"},                                 // 0x13
    {0, 0, "\x14", "sub-entry block"},                            // 0x14
    {0, 0, "\x15", ""},                                           // 0x15
    {0, 0, "\x16", ""},                                           // 0x16
    {1, 0, "\x17%2d %2d %2d %2d\x17", "end of sub-entry block"},  // 0x17
    {0, 0, "\x18", ""},                                           // 0x18
    {0, 0, "", ""},                                               // 0x19
    {1, 1, "\x1A%1d %5d %5d %5d %5d\x1A", ""},                    // 0x1A
    {0, 0, "", ""},                                               // 0x1B
    {1, 0, "\x1C%2d %2d\x1C", ""},                                // 0x1C
    {1, 0, "\x1D%2d %2d\x1D", ""},                                // 0x1D
    {0, 0, "\x1E", ""},                                           // 0x1E
    {0, 0, "\x1F", ""},                                           // 0x1F
    {1, 0, " %s %s %6ld ", "header"},                             // 0x20
    {1, 0, "W%d W", "W writer"},                                  // 0x21
    {0, 0, "", ""},                                               // 0x22
    {0, 0, "", ""},                                               // 0x23
    {0, 0, "", ""},                                               // 0x24
    {0, 0, "", ""},                                               // 0x25
    {0, 0, "", ""},                                               // 0x26
    {0, 0, "", ""},                                               // 0x27
    {0, 0, "(", ""},                                              // 0x28
    {0, 0, ")", ""},                                              // 0x29
    {1, 0, "*%4d %2d %2d*", ""},                                  // 0x2A
    {1, 0, "+%4d %2d %2d+", ""},                                  // 0x2B
    {1, 0, ",%8ld %8ld,", ""},                                    // 0x2C
    {1, 0, "-%s -", ""},                                          // 0x2D
    {1, 0, ".%s .", ""},                                          // 0x2E
    {1, 0, "/%s /", ""},                                          // 0x2F
    {1, 0, "0%s %s %s %s %s 0", ""},                              // 0x30
    {1, 0, "1%s %s %s %s %s 1", ""},                              // 0x31
    {1, 0, "2%s 2", ""},                                          // 0x32
    {1, 0, "3 %2d 3", ""},                                        // 0x33
    {1, 0, "4%1d%1d4", ""},                                       // 0x34
    {1, 0, "5%1d%1d5", ""},                                       // 0x35
    {1, 0, "6%3d %3d %7d %3d %1d %6ld %3d 6", ""},                // 0x36
    {1, 0, "7%s %5d %5d %3d %1d %2d %1d %1d 7", ""},              // 0x37
    {1, 0, "8%1d%1d8", ""},                                       // 0x38
    {1, 0, "9%1d%1d9", ""},                                       // 0x39
    {1, 0, ":%1d%1d%1d:", ""},                                    // 0x3A
    {1, 0, "s%1d%1d%1d%1d%1d%1ds", ""},                           // 0x3B
    {0, 0, "", ""},                                               // 0x3C
    {0, 0, "", ""},                                               // 0x3D
    {0, 0, "", ""},                                               // 0x3E
    {0, 0, "", ""},                                               // 0x3F
    {1, 1, "@%1d %5d %5d %5d %5d@", ""},                          // 0x40
    {1, 1, "A%1d %5d %5d %5d %5dA", ""},                          // 0x41
    {1, 1, "B%1d %5d %5d %5d %5dB", ""},                          // 0x42
    {1, 1, "C%1d %5d %5d %5d %5dC", ""},                          // 0x43
    {1, 1, "D%1d %5d %5d %5d %5dD", ""},                          // 0x44
    {1, 1, "E%1d %5d %5d %5d %5dE", ""},                          // 0x45
    {1, 1, "F%1d %5d %3d %5d %5dF", ""},                          // 0x46
    {1, 0, "G%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dG",
     "new page"},  // 0x47
    {1, 0, "H%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dH",
     "new page 2"},                                                                   // 0x48
    {1, 0, "I%dI", "letter group"},                                                   // 0x49
    {1, 0, "J%dJ", "page number"},                                                    // 0x4A
    {1, 0, "K%s K", ""},                                                              // 0x4B
    {1, 0, "L%s L", ""},                                                              // 0x4C
    {1, 0, "M%s %s M", "prefix"},                                                     // 0x4D
    {1, 0, "N%s N", ""},                                                              // 0x4E
    {1, 0, "O%s %s %dO", ""},                                                         // 0x4F
    {1, 0, "P%s P", ""},                                                              // 0x50
    {1, 0, "Q%s Q", "include"},                                                       // 0x51
    {1, 0, "R%s R", ""},                                                              // 0x52
    {0, 0, "S", ""},                                                                  // 0x53
    {0, 0, "T", ""},                                                                  // 0x54
    {0, 0, "U", ""},                                                                  // 0x55
    {0, 0, "V%s %s %s V", ""},                                                        // 0x56
    {1, 0, "", ""},                                                                   // 0x57
    {1, 0, "X%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dX", ""},  // 0x58
    {1, 0, "Y%4d %5d %5d %2d %5d %5d %5d %3d %1d %5d %5d %5d %5d %5d %5d %5dY", ""},  // 0x59
    {1, 0, "Z%1d %1d %5d %3d %5d %5d %3d %1d %1dZ", "columns"},                       // 0x5A
    {1, 0, "[", "ruler"},                                                             // 0x5B
    {1, 0, "\\%3d\\", ""},                                                            // 0x5C
    {1, 0, "]%3d]", ""},                                                              // 0x5D
    {1, 0, "^%3d^", ""},                                                              // 0x5E
    {1, 0, "_%3d_", ""},                                                              // 0x5F
    {1, 0, "`%1d %2d %2d`", "accent"},                                                // 0x60
    {1, 0, "a%3da", ""},                                                              // 0x61
    {1, 0, "b%1d%1db", ""},                                                           // 0x62
    {1, 0, "c%1d%1dc", ""},                                                           // 0x63
    {1, 0, "", ""},                                                                   // 0x64
    {1, 0, "e%1de", ""},                                                              // 0x65
    {1, 0, "f%1df", ""},                                                              // 0x66
    {1, 0, "g%dg", ""},                                                               // 0x67
    {1, 0, "h%1d%1dh", ""},                                                           // 0x68
    {1, 0, "i%2d %2di", ""},                                                          // 0x69
    {1, 0, "j%2d %2dj", ""},                                                          // 0x6A
    {1, 1, "k%3d %3d %3d %4d %4dk", "level 1"},                                       // 0x6B
    {1, 1, "l%3d %3d %3d %4d %4dl", "level 2"},                                       // 0x6C
    {1, 1, "m%3d %3d %3d %4d %4dm", "level 3"},                                       // 0x6D
    {1, 1, "n%3d %3d %3d %4d %4dn", "level 4"},                                       // 0x6E
    {1, 1, "o%3d %3d %3d %4d %4do", "appendix"},                                      // 0x6F
    {1, 1, "p%3d %3d %3d %4d %4dp", "TOC line"},                                      // 0x70
    {1, 1, "q%3d %3d %3d %4d %4dq", "caption q"},                                     // 0x71
    {1, 1, "r%3d %3d %3d %4d %4dr", "caption r"},                                     // 0x72
    {1, 0, "", ""},                                                                   // 0x73
    {1, 0, "t%dt", "chapter restart"},                                                // 0x74
    {0, 0, "u", ""},                                                                  // 0x75
    {0, 0, "v", "end of header"},                                                     // 0x76
    {1, 0, "w%3d %3dw", ""},                                                          // 0x77
    {1, 0, "x%3d %3dx", ""},                                                          // 0x78
    {1, 0, "y%3d %3dy", ""},                                                          // 0x79
    {1, 0, "z%3d %3dz", ""},                                                          // 0x7A
    {1, 0, "{%3d %3d{", ""},                                                          // 0x7B
    {0, 0, "", ""},                                                                   // 0x7C
    {0, 0, "", ""},                                                                   // 0x7D
    {0, 0, "", ""},                                                                   // 0x7E
    {0, 0, "", ""},                                                                   // 0x7F
};

}  // namespace

// The row is found by position alone, so the order of kRows is the meaning of its entries. Leaving
// out the row of 0x0D, for instance, would give that code the syntax of 0x0E and shift the later
// ones as well, and the compiler would accept it, because missing elements at the end are filled
// with zeros and null pointers. The returned reference points into the constant table and stays
// valid for the whole program.
const CommandRow& command_row(int code) {
  // Both bounds are needed because code is a signed int. A byte 0xC1 that went through a signed
  // char arrives as -63 and, like other codes outside the table, gets the row of 0x00 instead of
  // an access outside the array.
  return code >= 0 && code < COMMAND_ROWS ? kRows[code] : kRows[CODE_COPY];
}

namespace {

// Bytes held in memory, as a source of find_command_end.
struct MemorySource {
  // Borrowed from the caller: the source neither copies nor frees the bytes, so they have to stay
  // in place while it is in use.
  const uint8_t* p;
  // Number of bytes at p; the byte at p[n] is not read, so the data needs no terminator.
  int64_t n;
  // Offset of the next unread byte. It only moves forward and stays between 0 and n, with n
  // meaning that the source is used up.
  int64_t i;
  // Yields 0 to 255 for a byte and -1 at the end. As p is unsigned, a byte 0xFF comes out as 255
  // and cannot be taken for the end. At the end i stays put, so further calls keep returning -1.
  int next() { return i < n ? p[i++] : -1; }
  // Moves to just behind the next byte equal to b and tells whether there was one. With the bytes
  // 7F 0B 41 7F, i at 2 and b 0x7F, the match is at offset 3, so i becomes 4 and the result is
  // true. It gives the same result as calling next until b turns up, but with a single search.
  bool skip_past(int b) {
    // The search includes the byte at i, which has not been read yet. When i equals n the length
    // passed is 0.
    const void* q = find_byte(p + i, static_cast<size_t>(n - i), b);
    if (q == nullptr) {
      // Without a match the source counts as read to its end: next then returns -1, and count
      // reports the full n bytes.
      i = n;
      return false;
    }
    // The added 1 steps over b itself; without it a second search for the same byte would find
    // this one again and make no progress.
    i = static_cast<const uint8_t*>(q) - p + 1;
    return true;
  }
  // Counted from p, not from where reading began, so a source started at offset 2 already includes
  // those two bytes and nothing has to be added to get a command's length.
  int64_t count() const { return i; }
};

}  // namespace

// Tells whether the n bytes at p begin with a command, and how far it reaches. length must not be
// null, while opening_end and closing_at may be. When the answer is NOT_COMMAND none of the three
// is written, so a caller must look at the result before using them. For other results length is
// set, whatever the scanner found.
CommandEnd match_command(const uint8_t* p, int64_t n, bool regions, int64_t* length,
                         int64_t* opening_end, int64_t* closing_at) {
  // The size test has to come first, since the other two read p[0] and p[1]. A marker followed by
  // a byte above 0x7F, such as 7F C1, is refused here, although command_row would give that code
  // the row of 0x00. The pair 7F 7F passes, because 0x7F is still within the range of codes.
  if (n < 2 || p[0] != COMMAND_MARKER || p[1] > 0x7F) return CommandEnd::NOT_COMMAND;
  // Starts at offset 2, behind the marker and the code, because the code is handed to the scanner
  // separately as p[1]. Starting at 0 would make it read the opening marker again as part of the
  // command's contents.
  MemorySource in{p, n, 2};
  // Zeroed so that the optional results have a defined value even where the scanner has no such
  // place to report.
  int64_t start = 0, end = 0;
  // The scanner advances in itself, and the length below depends on that. It gets the addresses of
  // the locals, so a null from the caller does not reach it.
  CommandEnd result = find_command_end(p[1], in, regions, &start, &end);
  *length = in.count();
  // Written only on request; a caller interested in the length alone passes null for both places.
  if (opening_end) *opening_end = start;
  if (closing_at) *closing_at = end;
  // Handed on unchanged, including a result for a command that the n bytes do not hold completely.
  // If a search ran off the end in that case, the length equals n and says how much was looked at,
  // not where the command ends.
  return result;
}
