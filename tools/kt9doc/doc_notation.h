// The kt9doc notation: a readable, diff-friendly text form of a document that turns back
// into exactly the same bytes. Text stays text, CR LF is a line end, each well-formed
// command is written {code:parameters} or {code}, and every other byte is an escape.
// docs/kt9doc-notation.md describes the notation.
#pragma once

#include <string>

/// The notation of a document's bytes. Every byte sequence has one, and doc_from_text of it
/// gives the bytes back.
std::string doc_to_text(const std::string& bytes);

/// The bytes a notation stands for; false with *err (line number and reason) when the text is
/// not well-formed notation.
bool doc_from_text(const std::string& text, std::string* bytes, std::string* err);
