// Numbers of the generator's messages, as the message file holds them.
#pragma once

constexpr int MSG_USAGE = 1;               ///< too few arguments
constexpr int MSG_CANNOT_OPEN = 2;         ///< %s: a file cannot be opened
constexpr int MSG_DOCUMENT_PROMPT = 3;     ///< prompt for the document name
constexpr int MSG_NOT_DOCUMENT = 4;        ///< %s: not a document
constexpr int MSG_DOCUMENT_OK = 5;         ///< %s: document accepted
constexpr int MSG_STYLE_PROMPT = 6;        ///< prompt for the style library name
constexpr int MSG_STYLE_CANNOT_OPEN = 7;   ///< %s: style library cannot be opened
constexpr int MSG_NOT_STYLE = 8;           ///< %s: not a style library
constexpr int MSG_STYLE_OK = 9;            ///< %s: style library accepted
constexpr int MSG_BODY_PASS = 10;          ///< %s: the body pass begins
constexpr int MSG_NO_LABEL = 11;           ///< %s: a reference to a label never defined
constexpr int MSG_NOT_CLOSED = 12;         ///< code: plain command not closed
constexpr int MSG_END_IN_PARAMS = 13;      ///< code: file ends inside parameters
constexpr int MSG_NO_CLOSING = 14;         ///< code: region without closing command
constexpr int MSG_NO_MEMORY_INCLUDE = 15;  ///< no memory to include a document
constexpr int MSG_INCLUDE_FAILED = 16;     ///< %s: included document cannot be opened
constexpr int MSG_NO_MEMORY_LABEL = 17;    ///< no memory for a label or reference
constexpr int MSG_INDEX_PASS = 19;         ///< %s: the index pass begins
constexpr int MSG_ERROR_LABEL = 20;        ///< label before an error text
constexpr int MSG_PRESS_ESCAPE = 21;       ///< press Escape
constexpr int MSG_WARNING_LABEL = 22;      ///< label before a warning text
constexpr int MSG_AREA_FULL = 23;          ///< warning area full: press Enter
constexpr int MSG_TOC_PASS = 25;           ///< %s: the TOC pass begins
constexpr int MSG_HEADING_ORDER = 26;      ///< heading without its parent level
constexpr int MSG_WRITE_FAILED = 102;      ///< a write wrote fewer bytes than asked
constexpr int MSG_NO_MEMORY_TOC = 103;     ///< no memory for a TOC entry
constexpr int MSG_TOC_LINE_EARLY = 104;    ///< a TOC-only line before any level-1 heading
constexpr int MSG_OUTPUT_NAME = 105;       ///< %s: the document has an output extension
constexpr int MSG_STYLE_IS_OUTPUT = 106;   ///< %s: the style library is a file the run writes
constexpr int MSG_NO_INDEX_STORE = 107;    ///< the index work files cannot be created
constexpr int MSG_READ_FAILED = 108;       ///< a read of a file failed (not its end)
constexpr int MSG_INDEX_ENTRY_CUT = 120;   ///< %s: an index entry too long, cut to fit
constexpr int MSG_INDEX_STORE_HELD = 121;  ///< %s: every letter of the index work files held
constexpr int MSG_FILE_TOO_LARGE = 130;    ///< a file the run reads or writes passes 2 GiB
constexpr int MSG_BASE_BUSY = 131;         ///< %s: another run is writing the files of <base>
