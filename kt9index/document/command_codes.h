// The command codes of documents: one name for every code the programs and tools treat by
// name, each byte value named once. docs/documents.md lists the same codes with what each
// command is; the command table gives every code's syntax.
#pragma once

#include <cstdint>

/// The command marker that opens every command.
constexpr uint8_t COMMAND_MARKER = 0x7F;

constexpr uint8_t CODE_COPY = 0x00;             ///< copied whole (also codes 0x80 to 0xFF)
constexpr uint8_t CODE_END_OF_TEXT = 0x01;      ///< ends the text of a document
constexpr uint8_t CODE_NEW_LINE = 0x03;         ///< a line break inside a heading's text
constexpr uint8_t CODE_FRAME = 0x05;            ///< around a heading line, a letter, a page
constexpr uint8_t CODE_EMPHASIS = 0x06;         ///< around a heading's or a title's text
constexpr uint8_t CODE_LABEL = 0x0B;            ///< label definition
constexpr uint8_t CODE_PAGE_REFERENCE = 0x0C;   ///< page reference to a label
constexpr uint8_t CODE_HARD_SPACE = 0x10;       ///< counts as one column in a TOC entry
constexpr uint8_t CODE_COUNT_RESTART = 0x11;    ///< restarts the column count of a TOC entry
constexpr uint8_t CODE_INDEX_ENTRY = 0x12;      ///< index command, and an entry record
constexpr uint8_t CODE_LINE_BREAK = 0x13;       ///< before a heading or title line
constexpr uint8_t CODE_SUB_BLOCK = 0x14;        ///< opens a block of index sub-entries
constexpr uint8_t CODE_SUB_BLOCK_END = 0x17;    ///< closes a block of index sub-entries
constexpr uint8_t CODE_HEADER = 0x20;           ///< the document header
constexpr uint8_t CODE_W_WRITER = 0x21;         ///< the row that writes a W command
constexpr uint8_t CODE_NEW_PAGE = 0x47;         ///< G: new page
constexpr uint8_t CODE_NEW_PAGE_2 = 0x48;       ///< H: new page
constexpr uint8_t CODE_GROUP = 0x49;            ///< I: an index letter group
constexpr uint8_t CODE_PAGE_NUMBER = 0x4A;      ///< J: set page number
constexpr uint8_t CODE_PREFIX = 0x4D;           ///< M: the chapter prefix of page numbers
constexpr uint8_t CODE_INCLUDE = 0x51;          ///< Q: include a document
constexpr uint8_t CODE_COLUMNS = 0x5A;          ///< Z: the columns of the index
constexpr uint8_t CODE_RULER = 0x5B;            ///< [: ruler
constexpr uint8_t CODE_ACCENT = 0x60;           ///< `: its second field is the accent value
constexpr uint8_t CODE_LEVEL_1 = 0x6B;          ///< k: chapter heading
constexpr uint8_t CODE_LEVEL_2 = 0x6C;          ///< l: level-2 heading
constexpr uint8_t CODE_LEVEL_3 = 0x6D;          ///< m: level-3 heading
constexpr uint8_t CODE_LEVEL_4 = 0x6E;          ///< n: level-4 heading
constexpr uint8_t CODE_APPENDIX = 0x6F;         ///< o: appendix heading
constexpr uint8_t CODE_TOC_LINE = 0x70;         ///< p: a line of the TOC alone
constexpr uint8_t CODE_CAPTION_Q = 0x71;        ///< q: caption of the q series
constexpr uint8_t CODE_CAPTION_R = 0x72;        ///< r: caption of the r series
constexpr uint8_t CODE_CHAPTER_RESTART = 0x74;  ///< t: restart value of the chapter counter
constexpr uint8_t CODE_END_OF_HEADER = 0x76;    ///< v: end of the document header
