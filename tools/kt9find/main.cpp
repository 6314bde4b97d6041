// kt9find: lists the records of a locator catalogue and finds documents in it by words.
//   kt9find list DIR
//   kt9find query [--verify] DIR WORD...
// Exit status 0 when something was listed or found, 1 when no document was found, 2 on an
// error (no catalogue, an inconsistent catalogue, a bad query).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/kt9find/catalogue_reader.h"
#include "tools/kt9find/query.h"
#include "tools/kt9find/verify.h"

namespace {

constexpr int EXIT_FOUND = 0;
constexpr int EXIT_NONE = 1;
constexpr int EXIT_ERROR = 2;

int usage() {
  std::fprintf(stderr,
               "usage: kt9find list DIR\n"
               "       kt9find query [--verify] DIR WORD...\n");
  return EXIT_ERROR;
}

int fail(const std::string& err) {
  std::fprintf(stderr, "kt9find: %s\n", err.c_str());
  return EXIT_ERROR;
}

const char* kind_name(uint8_t kind) {
  return kind == 1 ? "database" : kind == 2 ? "worksheet" : "text";
}

int list(const std::string& dir) {
  kt9find::Catalogue cat;
  std::string err;
  if (!kt9find::read_catalogue(dir, &cat, &err)) return fail(err);
  if (!cat.notice.empty()) std::fprintf(stderr, "kt9find: %s\n", cat.notice.c_str());
  int superseded = 0;
  for (const kt9find::Record& r : cat.records) superseded += r.state == 'I';
  std::printf("%s: %d records (%d active, %d superseded, %d dead)", dir.c_str(), cat.record_count,
              cat.record_count - superseded - cat.dead_count, superseded, cat.dead_count);
  if (cat.record_count > 0)
    std::printf(", last block %u in %d content file%s", cat.last_block, cat.content_files,
                cat.content_files == 1 ? "" : "s");
  std::printf("\n");
  if (cat.records.empty()) return EXIT_FOUND;
  std::printf("%5s  %-12s  %10s  %-10s  %-8s  %s  %-9s  %s\n", "#", "NAME", "SIZE", "DATE", "TIME",
              "STATE", "KIND", "BLOCKS");
  for (size_t i = 0; i < cat.records.size(); ++i) {
    const kt9find::Record& r = cat.records[i];
    std::printf("%5zu  %-12s  %10u  %04d-%02d-%02d  %02d:%02d:%02d  %-5c  %-9s  %u-%u\n", i, r.name,
                r.size, 1980 + (r.date >> 9), (r.date >> 5) & 15, r.date & 31, r.time >> 11,
                (r.time >> 5) & 63, 2 * (r.time & 31), r.state, kind_name(r.kind), r.first, r.last);
  }
  return EXIT_FOUND;
}

int query(const std::string& dir, const std::vector<std::string>& words, bool verify) {
  std::vector<kt9find::Term> terms;
  std::string err;
  if (!kt9find::parse_query(words, &terms, &err)) return fail(err);
  kt9find::Catalogue cat;
  if (!kt9find::read_catalogue(dir, &cat, &err)) return fail(err);
  if (!cat.notice.empty()) std::fprintf(stderr, "kt9find: %s\n", cat.notice.c_str());
  for (const kt9find::Term& t : terms) {
    if (t.indexed()) continue;
    std::fprintf(stderr,
                 "kt9find: \"%s\" gives a word shorter than three characters, which the "
                 "signature cannot find: verifying by scanning\n",
                 t.shown.c_str());
    verify = true;
  }
  std::vector<kt9find::Candidate> candidates;
  if (!kt9find::find_candidates(cat, terms, &candidates, &err)) return fail(err);
  const bool highlight = isatty(1) == 1;
  int found = 0;
  for (const kt9find::Candidate& c : candidates) {
    const kt9find::Record& r = cat.records[static_cast<size_t>(c.record)];
    if (!verify) {
      std::printf("%-12s  %u of %u blocks\n", r.name, c.all_blocks, c.blocks);
      ++found;
      continue;
    }
    kt9find::Verification v;
    if (!kt9find::verify_document(kt9find::catalogue_path(dir, r.name), terms, &v, &err)) {
      std::fprintf(stderr, "kt9find: %s\n", err.c_str());
      continue;
    }
    if (!v.all_found()) continue;
    ++found;
    std::printf("%s\n", r.name);
    for (const kt9find::FoundLine& line : v.lines)
      std::printf("%6u: %s\n", line.number, kt9find::render_line(line, v.mode, highlight).c_str());
    if (v.lines_found > v.lines.size())
      std::printf("        (%zu more lines)\n", v.lines_found - v.lines.size());
  }
  return found > 0 ? EXIT_FOUND : EXIT_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "list") return list(args[1]);
  if (args.size() >= 3 && args[0] == "query") {
    size_t at = 1;
    const bool verify = args[at] == "--verify";
    if (verify) ++at;
    if (args.size() < at + 2) return usage();
    return query(args[at],
                 std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()),
                 verify);
  }
  return usage();
}
