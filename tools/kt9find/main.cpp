// kt9find: lists the records of a locator catalogue and finds documents in it by words.
//   kt9find list DIR
//   kt9find query [--verify] DIR WORD...
// Options may stand anywhere on the line; "--" ends them. Exit status 0 when something was
// listed or found, 1 when no document was found, 2 on an error (no catalogue, an inconsistent
// catalogue, a bad query).
// KT9FIND_THREADS=n chooses how many threads verify (the machine's cores by default).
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

constexpr const char* USAGE =
    "usage: kt9find list DIR\n"
    "       kt9find query [--verify] DIR WORD...\n";

constexpr const char* HELP =
    "Lists the catalogue that kt9loc keeps in DIR, or finds its documents by words.\n"
    "  list DIR        the records, and the files never catalogued (names not DOS names)\n"
    "  query DIR WORD  the documents whose text blocks may hold every word: candidates,\n"
    "                  best first\n"
    "  --verify        read the candidates and show the lines that hold the words\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "  --              what follows is a word, even when it begins with --\n"
    "Options may stand anywhere. Exit status 0 found, 1 nothing found, 2 error.\n";

int usage() {
  std::fputs(USAGE, stderr);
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
  // The counts in the words of kt9loc's screen: active documents (among them those whose
  // document changed since it was indexed) and superseded versions.
  int changed = 0;
  for (const kt9find::Record& r : cat.records) changed += r.state == 'I';
  std::printf(
      "%s: %d records: %d active documents (%d changed since indexed), %d superseded "
      "versions",
      dir.c_str(), cat.record_count, cat.record_count - cat.dead_count, changed, cat.dead_count);
  if (cat.record_count > 0)
    std::printf("; last block %u in %d content file%s", cat.last_block, cat.content_files,
                cat.content_files == 1 ? "" : "s");
  std::printf("\n");
  if (!cat.records.empty()) {
    std::printf("%5s  %-12s  %10s  %-10s  %-8s  %-12s  %-9s  %s\n", "#", "NAME", "SIZE", "DATE",
                "TIME", "STATE", "KIND", "BLOCKS");
    for (size_t i = 0; i < cat.records.size(); ++i) {
      const kt9find::Record& r = cat.records[i];
      const std::string state =
          std::string(1, static_cast<char>(r.state)) + " " + kt9find::state_name(r.state);
      std::printf("%5zu  %-12s  %10u  %04d-%02d-%02d  %02d:%02d:%02d  %-12s  %-9s  %u-%u\n", i,
                  r.name, r.size, 1980 + (r.date >> 9), (r.date >> 5) & 15, r.date & 31,
                  r.time >> 11, (r.time >> 5) & 63, 2 * (r.time & 31), state.c_str(),
                  kind_name(r.kind), r.first, r.last);
    }
  }
  // kt9loc skips these without a record: they are named so that none goes unnoticed.
  std::vector<std::string> unlisted;
  if (kt9find::unlisted_names(dir, &unlisted) && !unlisted.empty()) {
    std::printf("%zu file%s not catalogued: %s not DOS (8.3) names\n", unlisted.size(),
                unlisted.size() == 1 ? "" : "s",
                unlisted.size() == 1 ? "its name is" : "their names are");
    for (const std::string& name : unlisted) std::printf("       %s\n", name.c_str());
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
  // The signature only rules documents out: what it leaves are candidates.
  if (!verify && !candidates.empty())
    std::printf(
        "Candidates, not matches: documents with blocks that may hold %s (--verify "
        "reads them)\n",
        terms.size() == 1 ? "the word" : "every word");
  int found = 0;
  std::vector<std::string> paths;
  for (const kt9find::Candidate& c : candidates) {
    const kt9find::Record& r = cat.records[static_cast<size_t>(c.record)];
    if (!verify) {
      std::printf("%-12s  %u of %u blocks\n", r.name, c.all_blocks, c.blocks);
      ++found;
      continue;
    }
    paths.push_back(kt9find::catalogue_path(dir, r.name));
  }
  // The candidates are verified in parallel and shown in their order.
  kt9find::verify_documents(
      paths, terms, kt9find::verify_threads(),
      [&](size_t i, bool ok, const kt9find::Verification& v, const std::string& why) {
        if (!ok) {
          std::fprintf(stderr, "kt9find: %s\n", why.c_str());
          return;
        }
        if (!v.all_found()) return;
        ++found;
        std::printf("%s\n", cat.records[static_cast<size_t>(candidates[i].record)].name);
        for (const kt9find::FoundLine& line : v.lines)
          std::printf("%6u: %s\n", line.number,
                      kt9find::render_line(line, v.mode, highlight).c_str());
        if (v.lines_found > v.lines.size())
          std::printf("        (%zu more lines)\n", v.lines_found - v.lines.size());
      });
  return found > 0 ? EXIT_FOUND : EXIT_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  // Options anywhere on the line, up to a "--"; everything else is the command, DIR and words.
  std::vector<std::string> args;
  bool verify = false, options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--verify") {
      verify = true;
    } else if (options && arg == "--help") {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return EXIT_FOUND;
    } else if (options && arg == "--version") {
      std::printf("kt9find %s\n", KT9_VERSION);
      return EXIT_FOUND;
    } else if (options && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::fprintf(stderr, "kt9find: unknown option %s\n", arg.c_str());
      return usage();
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() == 2 && args[0] == "list" && !verify) return list(args[1]);
  if (args.size() >= 3 && args[0] == "query")
    return query(args[1], std::vector<std::string>(args.begin() + 2, args.end()), verify);
  return usage();
}
