// kt9doc dump FILE       writes the notation of a document to standard output
// kt9doc make TEXT OUT   writes the document that a notation file stands for
// kt9doc text FILE       writes the text of a document as a reader sees it, in UTF-8
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/kt9doc/doc_notation.h"
#include "tools/kt9doc/doc_plain.h"

namespace {

// False for a folder as for a file that cannot be read: a folder has no document in it.
bool read_file(const char* path, std::string* out) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

const char USAGE[] =
    "usage: kt9doc dump FILE       the notation of a document, on standard output\n"
    "       kt9doc make TEXT OUT   the document that a notation file stands for\n"
    "       kt9doc text FILE       the text of a document as a reader sees it, in UTF-8\n";

int usage() {
  std::cerr << USAGE;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "--help" && argc == 2) {
    std::cout << USAGE;
    return std::cout.good() ? 0 : 1;
  }
  if (command == "--version" && argc == 2) {
    std::cout << "kt9doc " << KT9_VERSION << "\n";
    return std::cout.good() ? 0 : 1;
  }
  if ((command == "dump" || command == "text") && argc == 3) {
    std::string bytes;
    if (!read_file(argv[2], &bytes)) {
      std::cerr << "kt9doc: cannot read " << argv[2] << "\n";
      return 1;
    }
    std::cout << (command == "dump" ? doc_to_text(bytes) : doc_to_plain(bytes));
    return std::cout.good() ? 0 : 1;
  }
  if (command == "make" && argc == 4) {
    std::string text, bytes, err;
    if (!read_file(argv[2], &text)) {
      std::cerr << "kt9doc: cannot read " << argv[2] << "\n";
      return 1;
    }
    if (!doc_from_text(text, &bytes, &err)) {
      std::cerr << "kt9doc: " << argv[2] << ": " << err << "\n";
      return 1;
    }
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "kt9doc: cannot write " << argv[3] << "\n";
      return 1;
    }
    return 0;
  }
  return usage();
}
