// Writes a directory of documents of words for the catalogue benchmark:
// kt9loc_bench_gen DIR [FILES [BYTES_PER_FILE]]   (default 2000 files of 100000 bytes)
// The words come from a fixed vocabulary in a fixed pseudo-random order, so every run
// indexes the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kt9loc_bench_gen DIR [FILES [BYTES_PER_FILE]]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long files = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
  const long bytes = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 100000;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // A vocabulary of 4096 words of 2 to 11 letters.
  std::vector<std::string> words(4096);
  for (std::string& w : words) {
    const int length = 2 + static_cast<int>(next() % 10);
    for (int i = 0; i < length; ++i) w.push_back(static_cast<char>('a' + next() % 26));
  }
  std::string text;
  for (long f = 0; f < files; ++f) {
    text.clear();
    int column = 0;
    while (static_cast<long>(text.size()) < bytes) {
      const std::string& w = words[next() % words.size()];
      text += w;
      column += static_cast<int>(w.size()) + 1;
      if (column > 70) {
        text += "\r\n";
        column = 0;
      } else {
        text += ' ';
      }
    }
    text.resize(static_cast<size_t>(bytes));
    char name[32];
    std::snprintf(name, sizeof name, "/W%04ld.TXT", f);
    FILE* out = std::fopen((dir + name).c_str(), "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      std::perror(name);
      return 1;
    }
    std::fclose(out);
  }
  return 0;
}
