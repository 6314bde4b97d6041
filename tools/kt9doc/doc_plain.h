// The plain rendering of a document: its text as a reader sees it on the screen, in UTF-8,
// with the commands left out except where they change the layout (a page break, a forced line
// break, a ruler's left margin, the end of the text). It lets a generated table of contents or
// index be read in a terminal.
#pragma once

#include <string>

/// The line a page break is shown as (without its line end).
extern const char* const PLAIN_PAGE_RULE;

/// The text of a document's bytes as UTF-8 lines: code page 437 turned into Unicode, CR LF and
/// a lone LF each end a line, a lone CR is dropped, a TAB goes on to the next multiple of eight
/// columns. Commands are hidden, except that a page break (G, H) stands as PLAIN_PAGE_RULE on a
/// line of its own, command 0x03 ends a line, command 0x10 is one blank, a ruler's left margin
/// indents the text of the lines after it, and the end-of-text command ends the rendering. A marker
/// that opens no well-formed command is dropped and the bytes after it are text. The result ends
/// with a line end unless it is empty.
std::string doc_to_plain(const std::string& bytes);
