// kt9doc dump FILE       writes the notation of a document to standard output
// kt9doc make TEXT OUT   writes the document that a notation file stands for
// kt9doc text FILE       writes the text of a document as a reader sees it, in UTF-8
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/kt9doc/doc_notation.h"
#include "tools/kt9doc/doc_plain.h"

namespace {

bool read_file(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

int usage() {
  std::cerr << "usage: kt9doc dump FILE\n       kt9doc make TEXT OUT\n       kt9doc text FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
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
