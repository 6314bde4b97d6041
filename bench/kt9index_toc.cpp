// Writes the documents of the headings benchmark: kt9index_toc_gen headings OUT [COUNT] writes
// a document of COUNT (20 000) headings, as many labels and as many page references (half of
// them forward); kt9index_toc_gen plain OUT BYTES writes text alone of about that many bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int HEADINGS = 20000;  // without COUNT
const char kHead[] = "\x7F Bench Generator      0 \x7F\x7Fv\x7F";
const char kText[] = "Some words of running text between the headings of the document.\r\n";

std::string command(char code, const std::string& params) {
  return std::string("\x7F") + code + params + code + "\x7F";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "headings") != 0 && strcmp(argv[1], "plain") != 0) ||
      (strcmp(argv[1], "plain") == 0 && argc < 4)) {
    fprintf(stderr, "usage: kt9index_toc_gen headings OUT [COUNT] | plain OUT BYTES\n");
    return 2;
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out) return 1;
  std::string doc = kHead;
  if (strcmp(argv[1], "headings") == 0) {
    const std::string params = "  1   0   0    0    0";
    const long headings = argc > 3 ? strtol(argv[3], nullptr, 10) : HEADINGS;
    for (long i = 0; i < headings; ++i) {
      char code = "klmk"[i % 4];
      std::string heading =
          command(code, params) + "Heading " + std::to_string(i) + "\r\n" + command(code, params);
      std::string label = command('\x0B', "L" + std::to_string(i) + " ");
      // Even headings refer forward to the next label, odd ones back to the one before.
      long target = i % 2 == 0 ? i + 1 : i - 1;
      std::string reference = command('\x0C', "L" + std::to_string(target) + " ");
      doc += heading + label + kText + "See page" + reference + "for more.\r\n";
      if (i % 50 == 49) doc += command('G', " 1");
    }
  } else {
    long bytes = strtol(argv[3], nullptr, 10);
    while (static_cast<long>(doc.size()) < bytes) doc += kText;
    doc.resize(static_cast<size_t>(bytes));
  }
  doc += "\x7F\x01\x7F";
  fwrite(doc.data(), 1, doc.size(), out);
  return fclose(out) == 0 ? 0 : 1;
}
