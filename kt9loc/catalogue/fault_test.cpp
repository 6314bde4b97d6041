// Faults of the host's file service in whole update runs: every write of a run failed or cut
// short in turn, failed reads, a document gone between the scan and the intake, failed creates
// and renames. Whatever fails, the run shows its error line, leaves the catalogue as it was
// (a failed scan) or deletes it whole (a failed run), and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "kt9loc/catalogue/update_run.h"

namespace kt9loc {
namespace {

enum class Outcome { DONE, DAMAGED, NO_WORK_LIST, SCAN_FAILED, NO_CONTROL_FILE, CLEANED };

// Words of text: a block is about 256 bytes, so a document of s bytes has s / 256 + 1 blocks.
std::string text(size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "some words of text ";
  out.resize(bytes);
  return out;
}

class FaultTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // One byte a row: a merge after every eight blocks, so that a run merges in its middle.
    bitmap_.assign(257, 0);
    attach();
    fs_.add_file("CAT/A.TXT", text(600));
    fs_.add_file("CAT/B.TXT", text(300));
    ASSERT_EQ(update(), Outcome::DONE);
    // The catalogue of the first run, and the changes the run under test takes in.
    for (const char* name : {"CAT/kt9loc.ctl", "CAT/kt9loc0.tdx"}) before_[name] = file(name);
    fs_.add_file("CAT/B.TXT", text(310), 0x5A21, 0x6001);
    fs_.add_file("CAT/D.TXT", text(1000));
    documents_ = {{"CAT/A.TXT", file("CAT/A.TXT")},
                  {"CAT/B.TXT", file("CAT/B.TXT")},
                  {"CAT/D.TXT", file("CAT/D.TXT")}};
  }

  // One cycle that starts the update run at once, as Enter on the review screen does; the
  // failure clean-up deletes and returns here instead of ending the program.
  Outcome update() {
    Catalogue& cat = catalogue();
    Outcome outcome = Outcome::DONE;
    if (read_control_file() == ControlState::INCONSISTENT) return Outcome::DAMAGED;
    const ScanResult scan = scan_directory();
    if (scan == ScanResult::NO_WORK_LIST) return Outcome::NO_WORK_LIST;
    if (scan == ScanResult::WRITE_FAILED) {
      outcome = Outcome::SCAN_FAILED;
    } else if (cat.new_catalogue &&
               (cat.control_file = dos::file_create("CAT/kt9loc.ctl")) == dos::CLOSED) {
      host_.error_line(25);
      outcome = Outcome::NO_CONTROL_FILE;
    } else {
      std::fill(bitmap_.begin(), bitmap_.end(), 0);
      bool compaction;
      if (index_work_list(cat.work_count) != IndexResult::DONE ||
          !finish_catalogue(cat.work_count, &compaction)) {
        delete_catalogue();
        return Outcome::CLEANED;
      }
    }
    end_cycle();
    return outcome;
  }

  // The end of a cycle: the files closed, the temporary ones deleted.
  void end_cycle() {
    close_catalogue_files();
    fs_.remove("kt9loc.###");
    fs_.remove("CAT/kt9loc.@@@");
  }

  // Puts the catalogue of the first run back, with the documents as changed.
  void restore() {
    for (const std::string& f : fs_.files())
      if (f.rfind("CAT/kt9loc", 0) == 0) fs_.remove(f.c_str());
    for (const auto& [name, bytes] : before_) fs_.add_file(name, bytes);
    fs_.add_file("CAT/B.TXT", documents_["CAT/B.TXT"], 0x5A21, 0x6001);
    catalogue() = Catalogue{};
    attach();
  }

  // What every outcome leaves: the documents as they were, no temporary file, no handle open; the
  // catalogue as before (a failed scan may leave B.TXT's record marked superseded) or none at all.
  void check_left(Outcome outcome, const std::string& what) {
    for (const auto& [name, bytes] : documents_) EXPECT_EQ(file(name), bytes) << what;
    EXPECT_FALSE(fs_.exists("kt9loc.###")) << what;
    EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@")) << what;
    EXPECT_EQ(fs_.open_handles(), 0) << what;
    if (outcome == Outcome::CLEANED) {
      for (const char* name : {"CAT/kt9loc.ctl", "CAT/kt9loc0.tdx", "CAT/kt9loc1.tdx"})
        EXPECT_FALSE(fs_.exists(name)) << what << ": " << name;
      return;
    }
    std::string control = before_["CAT/kt9loc.ctl"];
    const size_t b_state = 210 + 31 * 1 + 29;  // B.TXT is record 1
    if (file("CAT/kt9loc.ctl")[b_state] == 'I') control[b_state] = 'I';
    EXPECT_EQ(file("CAT/kt9loc.ctl"), control) << what;
    EXPECT_EQ(file("CAT/kt9loc0.tdx"), before_["CAT/kt9loc0.tdx"]) << what;
    EXPECT_EQ(read_control_file(), ControlState::LOADED) << what;
    close_catalogue_files();
  }

  std::map<std::string, std::string> before_, documents_;
};

TEST_F(FaultTest, EveryWriteOfARunFailsOrComesUpShort) {
  // A clean run first, to count its writes and see where its phases begin.
  restore();
  const int start = fs_.write_calls();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  ASSERT_EQ(catalogue().work_count, 2);
  const int scan_writes = fs_.write_calls() - start;
  ASSERT_EQ(index_work_list(2), IndexResult::DONE);
  bool compaction;
  ASSERT_TRUE(finish_catalogue(2, &compaction));
  const int writes = fs_.write_calls() - start;
  // A.TXT: its name (unchanged, so the slot is used again); B.TXT: name, 'I' mark, rest;
  // D.TXT: name, rest.
  EXPECT_EQ(scan_writes, 6);
  // The new control file: its place-holder header, the two old records, the two new ones,
  // the name signature, the header; the merges before it write one call a row.
  const int control_writes = 5;
  const int merge_writes = writes - scan_writes - control_writes - 2;  // 2: the intakes
  EXPECT_EQ(merge_writes % 257, 0) << writes;
  EXPECT_GE(merge_writes / 257, 2) << "a merge in the middle of the run and one at its end";
  end_cycle();

  for (int n = 0; n < writes; ++n) {
    for (int32_t keep : {0, -1}) {
      const std::string what = "write " + std::to_string(n) + " keeping " + std::to_string(keep);
      restore();
      const int errors = static_cast<int>(host_.errors.size());
      fs_.fail_writes_from(n, keep);
      const Outcome outcome = update();
      fs_.clear_faults();
      EXPECT_EQ(static_cast<int>(host_.errors.size()) - errors, 1) << what;
      if (n < scan_writes) {
        EXPECT_EQ(outcome, Outcome::SCAN_FAILED) << what;
        EXPECT_EQ(host_.last_error(), 67) << what;
      } else {
        EXPECT_EQ(outcome, Outcome::CLEANED) << what;
        EXPECT_EQ(host_.last_error(), n < writes - control_writes ? 67 : 68) << what;
      }
      check_left(outcome, what);
    }
  }
}

TEST_F(FaultTest, EveryReadAfterTheScanFails) {
  // A clean run first, to count the reads of its indexing and finishing step: the work-list
  // entries, the documents, the content file during the merges, the old records and the
  // work list again when the new control file is written.
  restore();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  const int start = fs_.read_calls();
  bool compaction;
  ASSERT_EQ(index_work_list(2), IndexResult::DONE);
  const int indexing_reads = fs_.read_calls() - start;
  ASSERT_TRUE(finish_catalogue(2, &compaction));
  const int reads = fs_.read_calls() - start;
  end_cycle();
  ASSERT_GT(indexing_reads, 2);
  ASSERT_GT(reads - indexing_reads, 2) << "the last merge, the old records, the work list";

  std::map<int, int> shown;  // runs that ended with each message
  for (int n = 0; n < reads; ++n) {
    const std::string what = "read " + std::to_string(n);
    restore();
    ASSERT_EQ(read_control_file(), ControlState::LOADED) << what;
    ASSERT_EQ(scan_directory(), ScanResult::LISTED) << what;
    // The scan marked B.TXT's record superseded; that stays until the finishing step.
    const std::string control = file("CAT/kt9loc.ctl");
    host_.forget();
    fs_.fail_reads_from(n);
    const bool finished =
        index_work_list(2) == IndexResult::DONE && finish_catalogue(2, &compaction);
    fs_.clear_read_faults();
    EXPECT_FALSE(finished) << what;
    ASSERT_EQ(host_.errors.size(), 1u) << what;
    // A read of the indexing fails its document or a merge; one of the finishing step fails
    // the step, or the merge at its start.
    const std::set<int> messages =
        n < indexing_reads ? std::set<int>{MSG_DOCUMENT_UNREADABLE, MSG_NO_CONTENT_FILE}
                           : std::set<int>{MSG_CONTROL_WRITE_FAILED, MSG_NO_CONTENT_FILE};
    EXPECT_EQ(messages.count(host_.last_error()), 1u) << what << ": " << host_.last_error();
    ++shown[host_.last_error()];
    // Nothing half read reached the catalogue: the old control file stands until the clean-up.
    EXPECT_EQ(file("CAT/kt9loc.ctl"), control) << what;
    delete_catalogue();
    check_left(Outcome::CLEANED, what);
  }
  for (int message : {MSG_DOCUMENT_UNREADABLE, MSG_NO_CONTENT_FILE, MSG_CONTROL_WRITE_FAILED})
    EXPECT_GT(shown[message], 0) << message;
}

TEST_F(FaultTest, ControlFileUnreadableInTheFinishingStep) {
  // The old records cannot be read once the documents are indexed: the step fails rather
  // than write records of zeros (an empty name for record 0) and report success.
  restore();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  ASSERT_EQ(index_work_list(2), IndexResult::DONE);
  const std::string control = file("CAT/kt9loc.ctl");
  fs_.fail_reads_of("CAT/kt9loc.ctl");
  bool compaction;
  EXPECT_FALSE(finish_catalogue(2, &compaction));
  fs_.clear_faults();
  EXPECT_EQ(host_.errors, std::vector<int>{MSG_CONTROL_WRITE_FAILED});
  EXPECT_EQ(host_.calls.back(), "clear long");
  EXPECT_EQ(file("CAT/kt9loc.ctl"), control);
  delete_catalogue();
  check_left(Outcome::CLEANED, "finishing step");
}

TEST_F(FaultTest, FailedReadsCreatesRenamesAndAVanishedDocument) {
  struct Case {
    const char* what;
    void (*fault)(dos::MemoryFileSystem*);
    Outcome outcome;
    int message;  // on the error line; 31 is the damaged-catalogue question
  } cases[] = {
      {"control file unreadable",
       [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/kt9loc.ctl"); }, Outcome::DAMAGED, 0},
      {"content file unreadable",
       [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/kt9loc0.tdx"); }, Outcome::DAMAGED,
       0},
      {"document unreadable", [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/D.TXT"); },
       Outcome::CLEANED, 27},
      {"document gone", [](dos::MemoryFileSystem* fs) { fs->remove("CAT/D.TXT"); },
       Outcome::CLEANED, 27},
      {"work list unreadable", [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("kt9loc.###"); },
       Outcome::CLEANED, 27},
      {"no merge file", [](dos::MemoryFileSystem* fs) { fs->fail_creates_of("CAT/kt9loc.@@@"); },
       Outcome::CLEANED, 17},
      {"no rename", [](dos::MemoryFileSystem* fs) { fs->fail_renames(true); }, Outcome::CLEANED,
       67},
  };
  for (const Case& c : cases) {
    restore();
    const int errors = static_cast<int>(host_.errors.size());
    const int writes = fs_.write_calls();
    // Faults of the documents and of the work list come after the scan.
    const bool after_scan = c.outcome == Outcome::CLEANED && c.message == 27;
    if (!after_scan) c.fault(&fs_);
    Outcome outcome;
    if (after_scan) {
      ASSERT_EQ(read_control_file(), ControlState::LOADED);
      ASSERT_EQ(scan_directory(), ScanResult::LISTED);
      c.fault(&fs_);
      outcome = index_work_list(catalogue().work_count) == IndexResult::DONE ? Outcome::DONE
                                                                             : Outcome::CLEANED;
      delete_catalogue();
      close_catalogue_files();
      if (std::string(c.what) == "document gone")
        fs_.add_file("CAT/D.TXT", documents_["CAT/D.TXT"]);
    } else {
      outcome = update();
    }
    fs_.clear_faults();
    EXPECT_EQ(outcome, c.outcome) << c.what;
    if (c.message != 0) {
      EXPECT_EQ(static_cast<int>(host_.errors.size()) - errors, 1) << c.what;
      EXPECT_EQ(host_.last_error(), c.message) << c.what;
    }
    if (outcome == Outcome::DAMAGED) {
      // Nothing was written: the catalogue loads again once the file can be read.
      EXPECT_EQ(fs_.write_calls(), writes) << c.what;
      check_left(Outcome::DONE, c.what);
    } else {
      check_left(outcome, c.what);
    }
  }
}

TEST_F(FaultTest, RunWithNothingToIndexWhoseControlFileCannotBeReplaced) {
  // Nothing new, so no merge: the failed rename is the new control file's.
  restore();
  fs_.add_file("CAT/B.TXT", text(300));
  fs_.remove("CAT/D.TXT");
  documents_ = {{"CAT/A.TXT", file("CAT/A.TXT")}, {"CAT/B.TXT", file("CAT/B.TXT")}};
  fs_.fail_renames(true);
  EXPECT_EQ(update(), Outcome::CLEANED);
  fs_.clear_faults();
  EXPECT_EQ(catalogue().work_count, 0);
  EXPECT_EQ(host_.last_error(), 68);
  check_left(Outcome::CLEANED, "rename");
}

TEST_F(FaultTest, NewCatalogueWhoseControlFileCannotBeCreated) {
  for (const std::string& f : fs_.files())
    if (f.rfind("CAT/kt9loc", 0) == 0) fs_.remove(f.c_str());
  fs_.fail_creates_of("CAT/kt9loc.ctl");
  EXPECT_EQ(update(), Outcome::NO_CONTROL_FILE);
  fs_.clear_faults();
  EXPECT_EQ(host_.last_error(), 25);
  EXPECT_FALSE(fs_.exists("CAT/kt9loc.ctl"));
  EXPECT_FALSE(fs_.exists("kt9loc.###"));
}

}  // namespace
}  // namespace kt9loc
