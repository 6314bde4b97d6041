// kt9sty: the style library tool.
//   kt9sty make TEXT OUT   writes a style library from the text form
//   kt9sty dump FILE       prints the settings of a style library in the text form
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kt9sty/style_text.h"

int main(int argc, char** argv) {
  bool make = argc == 4 && std::strcmp(argv[1], "make") == 0;
  bool dump = argc == 3 && std::strcmp(argv[1], "dump") == 0;
  if (!make && !dump) {
    std::fprintf(stderr, "usage: kt9sty make TEXT OUT\n       kt9sty dump FILE\n");
    return 2;
  }
  std::string err;
  if (make) {
    if (!kt9sty::make_file(argv[2], argv[3], &err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 1;
    }
    return 0;
  }
  std::string text;
  if (!kt9sty::dump_file(argv[2], &text, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kt9sty: cannot write the dump\n");
    return 1;
  }
  return 0;
}
