// Writes a document with 20 000 index commands (4 000 main entries, sub-entries, repeats,
// emphasized references, a page break every ten commands) and the same entries as the
// \indexentry lines of a .idx file: kt9index_index_gen DOC IDX [COMMANDS]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Draws one entry at a time and writes it twice, as a command in the document and as a line of the
// index file, so both hold the same entries in the same order. The page counter advances together
// with the page breaks, which keeps the page numbers in the index file true to the document.
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: kt9index_index_gen DOC IDX [COMMANDS]\n");
    return 2;
  }
  long commands = argc > 3 ? strtol(argv[3], nullptr, 10) : 20000;
  // With 20000 commands there are 4000 possible main entries, so each is drawn about five times on
  // average.
  const long mains = commands / 5;
  FILE* doc = fopen(argv[1], "wb");
  FILE* idx = fopen(argv[2], "wb");
  if (!doc || !idx) return 1;
  std::string head =
      "\x7F Bench Index      0 \x7F"
      "Index bench\r\n\x7Fv\x7F";
  fwrite(head.data(), 1, head.size(), doc);
  const std::string page_break =
      "\x7FG   1     0     0  0     0     0     0   0 0     0     0     0     0     0     0     0"
      "G\x7F";
  const char* words[] = {"alpha", "Beta", "gamma", "delta", "Epsilon", "zeta", "eta", "theta"};
  // The fixed seed makes every run write the same two files; adding or reordering draws below
  // changes all later entries.
  std::mt19937 rng(20000);
  long page = 1;
  for (long i = 0; i < commands; ++i) {
    // The break comes before entries 10, 20 and so on, so entries 0 to 9 are on page 1 and entry
    // 10 is the first on page 2.
    if (i > 0 && i % 10 == 0) {
      fwrite(page_break.data(), 1, page_break.size(), doc);
      ++page;
    }
    long m = static_cast<long>(rng() % static_cast<unsigned long>(mains));
    // The word depends on the number alone, so a repeated number gives the same entry: 11 is
    // always "delta 11".
    std::string main = std::string(words[m % 8]) + " " + std::to_string(m);
    std::string sub = rng() % 3 == 0 ? "part " + std::to_string(rng() % 4) : "";
    bool emphasized = rng() % 8 == 0;
    std::string text = "Some words about " + main + " on this page.\r\n";
    std::string command = "\x7F\x12";
    // A space ends a field of the command, so a space inside an entry is written as 0xFF.
    for (char c : main) command += c == ' ' ? '\xFF' : c;
    command += ' ';
    // A lone 0xFF holds the place of an absent sub-entry, so the field is never empty.
    if (sub.empty()) command += '\xFF';
    for (char c : sub) command += c == ' ' ? '\xFF' : c;
    command += ' ';
    command += emphasized ? '\x01' : '0';
    command += " \x12\x7F";
    fwrite(text.data(), 1, text.size(), doc);
    fwrite(command.data(), 1, command.size(), doc);
    fprintf(idx, "\\indexentry{%s%s%s%s}{%ld}\n", main.c_str(), sub.empty() ? "" : "!", sub.c_str(),
            emphasized ? "|textbf" : "", page);
  }
  fwrite("\x7F\x01\x7F", 1, 3, doc);
  return fclose(doc) == 0 && fclose(idx) == 0 ? 0 : 1;
}
