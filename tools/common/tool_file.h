// Whole-file reading and writing for the build tools (msgc, kt9sty): a source is read whole up
// to a size limit, and an output replaces its file only once it is complete, so a failed run
// never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_file {

/// Reads the file at path into *bytes; fails with "PATH: cannot open the WHAT" or "PATH: WHAT
/// larger than LIMIT_TEXT" in *err.
bool read_whole(const std::string& path, long limit, const char* what, const char* limit_text,
                std::string* bytes, std::string* err);

/// Writes bytes to PATH.tmp and renames it over path; on failure removes PATH.tmp and sets *err
/// to "PATH: cannot create PATH.tmp" or "PATH: cannot write the WHAT".
bool write_replacing(const std::string& path, const std::vector<uint8_t>& bytes, const char* what,
                     std::string* err);

}  // namespace tool_file
