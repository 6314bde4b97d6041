// Writes a document of text and copied commands of about the given size (default 50 MB):
// kt9index_bench_gen OUT [MEGABYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kt9index_bench_gen OUT [MEGABYTES]\n");
    return 2;
  }
  long megabytes = argc > 2 ? strtol(argv[2], nullptr, 10) : 50;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  const long target = megabytes * 1024 * 1024;
  // The header and its end, after which text goes to the body stream alone.
  std::string head = "\x7F Bench Generator      0 \x7F\x7Fv\x7F";
  fwrite(head.data(), 1, head.size(), out);
  long written = static_cast<long>(head.size());
  // Lines of text with commands that the body pass copies whole: a plain one, parameter
  // ones, a region and a code above 0x7F.
  const std::string lines[] = {
      "The quick brown fox jumps over the lazy dog, again and again. \x7FS\x7F\r\n",
      "Numbers \x7FI12I\x7F and \x7F"
      "a  5a\x7F stand between words of the text.\r\n",
      "\x7F"
      "A1     0     0     0     0A\x7F"
      "boxed text\x7F"
      "A1     0     0     0     0A\x7F\r\n",
      "An accented \x7F\xE9"
      " letter and a plain line that runs on to its end.\r\n",
  };
  for (long i = 0; written < target; ++i) {
    const std::string& line = lines[i % 4];
    fwrite(line.data(), 1, line.size(), out);
    written += static_cast<long>(line.size());
  }
  fwrite("\x7F\x01\x7F", 1, 3, out);
  return fclose(out) == 0 ? 0 : 1;
}
