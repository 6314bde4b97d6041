// msgc: compiles a wording source into a message file.
//   msgc generator SOURCE OUT   builds kt9index.ovr
//   msgc locator SOURCE OUT     builds vazaz.ovr
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/msgc/message_compiler.h"

int main(int argc, char** argv) {
  if (argc != 4 ||
      (std::strcmp(argv[1], "generator") != 0 && std::strcmp(argv[1], "locator") != 0)) {
    std::fprintf(stderr, "usage: msgc generator|locator SOURCE OUT\n");
    return 2;
  }
  msgc::Layout layout =
      std::strcmp(argv[1], "generator") == 0 ? msgc::Layout::generator : msgc::Layout::locator;
  std::string err;
  if (!msgc::compile_file(layout, argv[2], argv[3], &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  return 0;
}
