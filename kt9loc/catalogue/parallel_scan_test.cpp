#include "kt9loc/catalogue/parallel_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "kt9loc/catalogue/update_run.h"

namespace kt9loc {
namespace {

TEST(ScanThreads, SettingOrTheMachinesCores) {
  const int cores = scan_threads(nullptr);
  EXPECT_GE(cores, 1);
  EXPECT_LE(cores, SCAN_THREADS_MAX);
  const struct {
    const char* setting;
    int threads;
  } cases[] = {{"1", 1},      {"2", 2},      {"64", 64},    {"0", cores},
               {"65", cores}, {"-3", cores}, {"4x", cores}, {"", cores}};
  for (const auto& c : cases) EXPECT_EQ(scan_threads(c.setting), c.threads) << c.setting;
}

// Random documents of words, with the bytes the scanner treats apart: hyphens at line ends,
// escapes, upper-half bytes, the suite's own head.
class Documents {
 public:
  explicit Documents(uint32_t seed) : seed_(seed) {}
  uint32_t next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }
  std::string make() {
    static const uint32_t sizes[] = {0, 1, 2, 255, 256, 257, 600, 3000, 20000, 70000, 300000};
    const uint32_t size = sizes[next() % (sizeof sizes / sizeof sizes[0])];
    std::string doc = next() % 5 == 0 ? std::string("\x7F\x20KT9000", 8) : "";
    while (doc.size() < size) {
      switch (next() % 12) {
        case 0:
          doc += "-\r\n";
          break;
        case 1:
          doc += "\x1B\x84\x1C";
          break;
        case 2:
          doc += static_cast<char>(0x80 + next() % 128);
          break;
        case 3:
          doc += "O'CLOCK e.g. 3.5, ";
          break;
        default:
          for (uint32_t k = 2 + next() % 9; k > 0; --k) doc += static_cast<char>('a' + next() % 26);
          doc += ' ';
      }
    }
    doc.resize(size);
    return doc;
  }

 private:
  uint32_t seed_;
};

class ParallelScanTest : public RunTest {
 protected:
  // One update run over the catalogue in dir, as the shell's Enter runs it, with threads
  // scanning; the result of the indexing driver.
  IndexResult update(
      const char* dir, int threads, uint32_t row_bytes,
      const std::function<void()>& before_indexing = [] {}) {
    std::snprintf(dir_, sizeof dir_, "%s", dir);
    bitmap_.assign(SIGNATURE_ROWS * row_bytes, 0);
    attach();
    Catalogue& cat = catalogue();
    cat.scan_threads = threads;
    EXPECT_NE(read_control_file(), ControlState::INCONSISTENT);
    EXPECT_EQ(scan_directory(), ScanResult::LISTED);
    before_indexing();
    if (cat.new_catalogue)
      cat.control_file = dos::file_create((std::string(dir) + "/kt9loc.ctl").c_str());
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    const IndexResult result = index_work_list(cat.work_count);
    bool compaction = false;
    if (result == IndexResult::DONE) {
      EXPECT_TRUE(finish_catalogue(cat.work_count, &compaction));
    }
    close_catalogue_files();
    return result;
  }
  // The catalogue's files in dir, by name.
  std::map<std::string, std::string> catalogue_files(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& path : fs_.files()) {
      if (path.rfind(dir + "/kt9loc", 0) != 0) continue;
      out[path.substr(dir.size() + 1)] = file(path);
    }
    return out;
  }
  void add_everywhere(const std::vector<std::string>& dirs, const std::string& name,
                      const std::string& bytes, uint16_t time) {
    for (const std::string& dir : dirs) fs_.add_file(dir + "/" + name, bytes, 0x5A21, time);
  }
};

// Random directories, catalogued new and then continued after changes, by one thread and by
// several, for bitmap rows from one byte (a flush every eight blocks) to a whole file row: the
// catalogue files and every call to the host agree byte for byte.
TEST_F(ParallelScanTest, CatalogueIsTheSameForEveryThreadCount) {
  const std::vector<std::string> dirs = {"ONE", "TWO", "FIVE"};
  const int threads[] = {1, 2, 5};
  Documents docs(20261225);
  int directory = 0;
  for (uint32_t row_bytes : {1u, 3u, 64u, 10240u}) {
    for (int round = 0; round < 2; ++round, ++directory) {
      for (const std::string& dir : dirs) fs_.add_dir(dir);
      std::vector<std::string> names;
      for (int step = 0; step < 3; ++step) {
        // New documents, and some of the earlier ones changed.
        const int added = 1 + static_cast<int>(docs.next() % 12);
        for (int k = 0; k < added; ++k) {
          char name[32];
          std::snprintf(name, sizeof name, "D%d_%02d.TXT", directory,
                        static_cast<int>(names.size()));
          names.push_back(name);
          add_everywhere(dirs, name, docs.make(), 0x6000);
        }
        for (const std::string& name : names)
          if (docs.next() % 4 == 0) add_everywhere(dirs, name, docs.make(), 0x6002 + step);
        std::vector<std::string> calls[3];
        for (int t = 0; t < 3; ++t) {
          host_.forget();
          ASSERT_EQ(update(dirs[t].c_str(), threads[t], row_bytes), IndexResult::DONE);
          calls[t] = host_.calls;
        }
        const std::string what = "rows of " + std::to_string(row_bytes) + ", directory " +
                                 std::to_string(directory) + ", step " + std::to_string(step);
        const auto one = catalogue_files("ONE");
        ASSERT_FALSE(one.empty()) << what;
        for (int t = 1; t < 3; ++t) {
          EXPECT_TRUE(catalogue_files(dirs[t]) == one) << what << ", threads " << threads[t];
          EXPECT_EQ(calls[t], calls[0]) << what << ", threads " << threads[t];
        }
        if (HasFailure()) return;
      }
      for (const std::string& path : fs_.files()) fs_.remove(path.c_str());
    }
  }
  EXPECT_EQ(fs_.open_handles(), 0);
}

// Documents that cannot be read or changed at their turn (left out of the run), a failed merge
// (the end of the run) and Escape: the driver meets each where the one-thread intake does, with
// the same calls to the host and the same files. (The keyboard is looked at in other
// places, so an Escape is taken at the first look, which both make while indexing A.TXT.)
TEST_F(ParallelScanTest, FailuresAndEscapeAtTheSameTurn) {
  struct Case {
    const char* name;
    void (*fault)(ReadFaultFs* fs, FakeHost* host, const std::string& dir);
    IndexResult result;
  };
  const Case cases[] = {
      {"document gone",
       [](ReadFaultFs* fs, FakeHost*, const std::string& dir) {
         fs->remove((dir + "/C.TXT").c_str());
       },
       IndexResult::DONE},
      {"head unreadable",
       [](ReadFaultFs* fs, FakeHost*, const std::string& dir) {
         fs->fail_reads_of(dir + "/C.TXT");
       },
       IndexResult::DONE},
      {"read fails in the middle",
       [](ReadFaultFs* fs, FakeHost*, const std::string& dir) {
         fs->cut_reads_of(dir + "\\C.TXT", 5000);
       },
       IndexResult::DONE},
      {"document rewritten since the scan",
       [](ReadFaultFs* fs, FakeHost*, const std::string& dir) {
         fs->add_file(dir + "/C.TXT", "another text");
       },
       IndexResult::DONE},
      {"merge file cannot be made",
       [](ReadFaultFs* fs, FakeHost*, const std::string& dir) {
         fs->fail_creates_of(dir + "/kt9loc.@@@");
       },
       IndexResult::FAILED},
      {"Escape, answered no",
       [](ReadFaultFs*, FakeHost* host, const std::string&) {
         host->escape_at_poll = 0;
         host->abandon_answers = {false};
       },
       IndexResult::DONE},
      {"Escape, answered yes",
       [](ReadFaultFs*, FakeHost* host, const std::string&) {
         host->escape_at_poll = 0;
         host->abandon_answers = {true};
       },
       IndexResult::ABANDONED},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls[2];
    IndexResult results[2];
    std::map<std::string, std::string> lists[2];
    for (int t = 0; t < 2; ++t) {
      const std::string dir = t == 0 ? "ONE" : "MANY";
      fs_.add_dir(dir);
      // Some 160 blocks each, ten merges of the buffer in all.
      std::string text;
      while (text.size() < 40000) text += "lorem ipsum dolor sit amet ";
      for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"})
        fs_.add_file(dir + "/" + name, text + name);
      host_ = FakeHost{};
      results[t] = update(dir.c_str(), t == 0 ? 1 : 4, 16, [&] { c.fault(&fs_, &host_, dir); });
      calls[t] = host_.calls;
      lists[t] = catalogue_files(dir);
      lists[t]["list"] = file("kt9loc.###");
      fs_.clear_faults();
      fs_.cut_reads_of("", 0);
      for (const std::string& path : fs_.files()) fs_.remove(path.c_str());
    }
    EXPECT_EQ(results[0], c.result) << c.name;
    EXPECT_EQ(results[1], results[0]) << c.name;
    EXPECT_EQ(calls[1], calls[0]) << c.name;
    EXPECT_TRUE(lists[1] == lists[0]) << c.name;
  }
  EXPECT_EQ(fs_.open_handles(), 0);
}

}  // namespace
}  // namespace kt9loc
