// msgc: compiles a wording source into a message file.
//   msgc generator SOURCE OUT   builds kt9index.ovr
//   msgc locator SOURCE OUT     builds vazaz.ovr
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/msgc/message_compiler.h"

namespace {

const char USAGE[] =
    "usage: msgc generator|locator SOURCE OUT\n"
    "  generator  compiles the wording source of kt9index.ovr\n"
    "  locator    compiles the wording source of vazaz.ovr\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("msgc %s\n", KT9_VERSION);
    return 0;
  }
  if (argc != 4 ||
      (std::strcmp(argv[1], "generator") != 0 && std::strcmp(argv[1], "locator") != 0)) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  msgc::Layout layout =
      std::strcmp(argv[1], "generator") == 0 ? msgc::Layout::generator : msgc::Layout::locator;
  std::string err;
  if (!msgc::compile_file(layout, argv[2], argv[3], &err)) {
    std::fprintf(stderr, "msgc: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
