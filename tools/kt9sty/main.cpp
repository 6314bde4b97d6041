// kt9sty: the style library tool.
//   kt9sty make TEXT OUT   writes a style library from the text form
//   kt9sty dump FILE       prints the settings of a style library in the text form
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kt9sty/style_text.h"

namespace {

const char USAGE[] =
    "usage: kt9sty make TEXT OUT   writes a style library from its text form\n"
    "       kt9sty dump FILE       prints the settings of a style library as text\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kt9sty %s\n", KT9_VERSION);
    return 0;
  }
  bool make = argc == 4 && std::strcmp(argv[1], "make") == 0;
  bool dump = argc == 3 && std::strcmp(argv[1], "dump") == 0;
  if (!make && !dump) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::string err;
  if (make) {
    if (!kt9sty::make_file(argv[2], argv[3], &err)) {
      std::fprintf(stderr, "kt9sty: %s\n", err.c_str());
      return 1;
    }
    return 0;
  }
  std::string text;
  if (!kt9sty::dump_file(argv[2], &text, &err)) {
    std::fprintf(stderr, "kt9sty: %s\n", err.c_str());
    return 1;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kt9sty: cannot write the dump\n");
    return 1;
  }
  return 0;
}
