/*
 * Reads a whole file in 4096-byte pieces into a string, and writes a byte vector by way of a
 * temporary file beside the target. Both report failure as false, with a message that begins with
 * the path given.
 */
#include "tools/common/tool_file.h"

#include <cstdio>

namespace tool_file {

bool read_whole(const std::string& path, long limit, const char* what, const char* limit_text,
                std::string* bytes, std::string* err) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *err = path + ": cannot open the " + what;
    return false;
  }
  bytes->clear();
  char buffer[4096];
  size_t got;
  bool too_large = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Tested before the append, so *bytes never grows past limit; a file of exactly limit bytes
    // still passes.
    if (static_cast<long>(bytes->size() + got) > limit) {
      too_large = true;
      break;
    }
    bytes->append(buffer, got);
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (too_large) {
    *err = path + ": " + what + " larger than " + limit_text;
    return false;
  }
  if (failed) {
    *err = path + ": cannot read the " + what;
    return false;
  }
  return true;
}

bool write_replacing(const std::string& path, const std::vector<uint8_t>& bytes, const char* what,
                     std::string* err) {
  std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    *err = path + ": cannot create " + temporary;
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short fwrite; it flushes the buffer, so a
  // write error may show only here.
  written = std::fclose(f) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    *err = path + ": cannot write the " + what;
    return false;
  }
  return true;
}

}  // namespace tool_file
