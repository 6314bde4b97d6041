// Faults of the host's file service in whole update runs: every write of a run failed or cut
// short in turn, failed reads, a document gone between the scan and the intake, failed creates
// and renames. Whatever fails, the run shows its error line; a document that cannot be read is
// left out and the run goes on; a failure of the catalogue's own files takes the run back, so
// that the catalogue is the one before it (a catalogue begun in the run is deleted); no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/catalogue/restore.h"
#include "kt9loc/catalogue/run_test_support.h"
#include "kt9loc/catalogue/update_run.h"

namespace kt9loc {
namespace {

enum class Outcome { DONE, DAMAGED, NO_WORK_LIST, SCAN_FAILED, NO_CONTROL_FILE, TAKEN_BACK };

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
  // way back of the shell's failure clean-up runs and returns here instead of ending the
  // program.
  Outcome update() {
    Catalogue& cat = catalogue();
    Outcome outcome = Outcome::DONE;
    if (read_control_file() == ControlState::INCONSISTENT) return Outcome::DAMAGED;
    const ScanResult scan = scan_directory();
    if (scan == ScanResult::NO_WORK_LIST) return Outcome::NO_WORK_LIST;
    if (scan == ScanResult::WRITE_FAILED) {
      restore_catalogue();
      outcome = Outcome::SCAN_FAILED;
    } else if (cat.new_catalogue &&
               (cat.control_file = dos::file_create("CAT/kt9loc.ctl")) == dos::CLOSED) {
      host_.error_line(25);
      outcome = Outcome::NO_CONTROL_FILE;
    } else {
      cat.run_active = true;
      std::fill(bitmap_.begin(), bitmap_.end(), 0);
      bool compaction;
      if (index_work_list(cat.work_count) != IndexResult::DONE ||
          !finish_catalogue(cat.work_count, &compaction)) {
        restore_catalogue();
        outcome = Outcome::TAKEN_BACK;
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

  // What every outcome leaves: the documents as they were, no temporary file, no handle open,
  // and the catalogue as before. When the way back could write (exact), it left it byte for
  // byte; when the disk failed it as well, the next load finishes it, cutting back what the run
  // merged past B (B.TXT's record may then keep the 'I' mark of the scan, which the next scan
  // handles).
  void check_left(const std::string& what, bool exact = true) {
    for (const auto& [name, bytes] : documents_) EXPECT_EQ(file(name), bytes) << what;
    EXPECT_FALSE(fs_.exists("kt9loc.###")) << what;
    EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@")) << what;
    EXPECT_EQ(fs_.open_handles(), 0) << what;
    EXPECT_FALSE(fs_.exists("CAT/kt9loc1.tdx")) << what;
    if (!exact) {
      EXPECT_EQ(read_control_file(), ControlState::LOADED) << what;
      close_catalogue_files();
    }
    std::string control = before_["CAT/kt9loc.ctl"];
    const size_t b_state = 210 + 31 * 1 + 29;  // B.TXT is record 1
    if (!exact && file("CAT/kt9loc.ctl")[b_state] == 'I') control[b_state] = 'I';
    EXPECT_EQ(file("CAT/kt9loc.ctl"), control) << what;
    EXPECT_EQ(file("CAT/kt9loc0.tdx"), before_["CAT/kt9loc0.tdx"]) << what;
    EXPECT_EQ(read_control_file(), ControlState::LOADED) << what;
    close_catalogue_files();
    EXPECT_FALSE(fs_.exists("CAT/kt9loc.@@@")) << what;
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
        EXPECT_EQ(outcome, Outcome::TAKEN_BACK) << what;
        EXPECT_EQ(host_.last_error(), n < writes - control_writes ? 67 : 68) << what;
      }
      // The disk fails the way back's writes as well.
      check_left(what, false);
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
  std::fill(bitmap_.begin(), bitmap_.end(), 0);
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
    // The run starts on a clear buffer, as the shell's does: it held the name signature.
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    catalogue().run_active = true;
    fs_.fail_reads_from(n);
    const bool finished =
        index_work_list(2) == IndexResult::DONE && finish_catalogue(2, &compaction);
    EXPECT_FALSE(finished) << what;
    // A document whose read fails is left out (message 27) and the run goes on, to a read of
    // the work list, a merge or the finishing step, which fails the run.
    ASSERT_FALSE(host_.errors.empty()) << what;
    for (size_t e = 0; e + 1 < host_.errors.size(); ++e)
      EXPECT_EQ(host_.errors[e], MSG_DOCUMENT_UNREADABLE) << what;
    const std::set<int> messages = {MSG_WORK_LIST_UNREADABLE, MSG_NO_CONTENT_FILE,
                                    MSG_CONTROL_WRITE_FAILED};
    EXPECT_EQ(messages.count(host_.last_error()), 1u)
        << what << ": " << testing::PrintToString(host_.errors);
    ++shown[host_.last_error()];
    if (host_.errors.size() > 1) ++shown[MSG_DOCUMENT_UNREADABLE];
    // Nothing half read reached the catalogue: the old control file stands until the way back
    // (B.TXT's record gets 'A' back when its document is left out).
    std::string now = file("CAT/kt9loc.ctl");
    const size_t b_state = 210 + 31 * 1 + 29;
    if (host_.errors.size() > 1) now[b_state] = control[b_state];
    EXPECT_EQ(now, control) << what;
    // The way back reads the records again: the disk works again by then.
    fs_.clear_read_faults();
    EXPECT_TRUE(restore_catalogue()) << what;
    end_cycle();
    check_left(what);
  }
  for (int message : {MSG_DOCUMENT_UNREADABLE, MSG_NO_CONTENT_FILE, MSG_CONTROL_WRITE_FAILED,
                      MSG_WORK_LIST_UNREADABLE})
    EXPECT_GT(shown[message], 0) << message;
}

TEST_F(FaultTest, ControlFileUnreadableInTheFinishingStep) {
  // The old records cannot be read once the documents are indexed: the step fails rather
  // than write records of zeros (an empty name for record 0) and report success.
  restore();
  ASSERT_EQ(read_control_file(), ControlState::LOADED);
  ASSERT_EQ(scan_directory(), ScanResult::LISTED);
  std::fill(bitmap_.begin(), bitmap_.end(), 0);
  ASSERT_EQ(index_work_list(2), IndexResult::DONE);
  const std::string control = file("CAT/kt9loc.ctl");
  fs_.fail_reads_of("CAT/kt9loc.ctl");
  bool compaction;
  EXPECT_FALSE(finish_catalogue(2, &compaction));
  fs_.clear_faults();
  EXPECT_EQ(host_.errors, std::vector<int>{MSG_CONTROL_WRITE_FAILED});
  EXPECT_EQ(host_.calls.back(), "clear long");
  EXPECT_EQ(file("CAT/kt9loc.ctl"), control);
  fs_.clear_faults();
  catalogue().run_active = true;
  EXPECT_TRUE(restore_catalogue());
  end_cycle();
  check_left("finishing step");
}

TEST_F(FaultTest, FailedReadsCreatesRenamesAndAVanishedDocument) {
  struct Case {
    const char* what;
    void (*fault)(dos::MemoryFileSystem*);
    bool after_scan;  // the fault comes between the scan and the run
    Outcome outcome;
    int message;  // on the error line; 31 is the damaged-catalogue question
  } cases[] = {
      {"control file unreadable",
       [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/kt9loc.ctl"); }, false,
       Outcome::DAMAGED, 0},
      {"content file unreadable",
       [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("CAT/kt9loc0.tdx"); }, false,
       Outcome::DAMAGED, 0},
      {"work list unreadable", [](dos::MemoryFileSystem* fs) { fs->fail_reads_of("kt9loc.###"); },
       true, Outcome::TAKEN_BACK, MSG_WORK_LIST_UNREADABLE},
      {"no merge file", [](dos::MemoryFileSystem* fs) { fs->fail_creates_of("CAT/kt9loc.@@@"); },
       false, Outcome::TAKEN_BACK, 17},
      {"no rename", [](dos::MemoryFileSystem* fs) { fs->fail_renames(true); }, false,
       Outcome::TAKEN_BACK, 67},
  };
  for (const Case& c : cases) {
    restore();
    const int errors = static_cast<int>(host_.errors.size());
    const int writes = fs_.write_calls();
    if (!c.after_scan) c.fault(&fs_);
    Outcome outcome;
    if (c.after_scan) {
      ASSERT_EQ(read_control_file(), ControlState::LOADED);
      ASSERT_EQ(scan_directory(), ScanResult::LISTED);
      c.fault(&fs_);
      outcome = index_work_list(catalogue().work_count) == IndexResult::DONE ? Outcome::DONE
                                                                             : Outcome::TAKEN_BACK;
      fs_.clear_faults();
      restore_catalogue();
      end_cycle();
    } else {
      outcome = update();
    }
    fs_.clear_faults();
    EXPECT_EQ(outcome, c.outcome) << c.what;
    if (c.message != 0) {
      EXPECT_EQ(static_cast<int>(host_.errors.size()) - errors, 1) << c.what;
      EXPECT_EQ(host_.last_error(), c.message) << c.what;
    }
    // Nothing was written for a damaged catalogue: it loads again once the file can be read.
    if (outcome == Outcome::DAMAGED) {
      EXPECT_EQ(fs_.write_calls(), writes) << c.what;
    }
    check_left(c.what);
  }
}

TEST_F(FaultTest, ADocumentThatCannotBeReadIsLeftOutAndTheRunGoesOn) {
  // D.TXT (1000 bytes, more blocks than the buffer holds) cannot be read, or is gone or
  // rewritten between the scan and its intake. B.TXT is catalogued anew; D.TXT leaves nothing,
  // and the next run takes it in.
  struct Case {
    const char* what;
    void (*fault)(ReadFaultFs*);
  } cases[] = {
      {"unreadable", [](ReadFaultFs* fs) { fs->fail_reads_of("CAT/D.TXT"); }},
      {"gone", [](ReadFaultFs* fs) { fs->remove("CAT/D.TXT"); }},
      {"rewritten", [](ReadFaultFs* fs) { fs->add_file("CAT/D.TXT", text(900)); }},
  };
  // The catalogue a run gives when D.TXT is not there, for comparison.
  restore();
  fs_.remove("CAT/D.TXT");
  ASSERT_EQ(update(), Outcome::DONE);
  const std::string without_d[] = {file("CAT/kt9loc.ctl"), file("CAT/kt9loc0.tdx")};
  for (const Case& c : cases) {
    restore();
    fs_.add_file("CAT/D.TXT", documents_["CAT/D.TXT"]);
    host_.forget();
    ASSERT_EQ(read_control_file(), ControlState::LOADED);
    ASSERT_EQ(scan_directory(), ScanResult::LISTED);
    ASSERT_EQ(catalogue().work_count, 2);
    c.fault(&fs_);
    catalogue().run_active = true;
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    bool compaction;
    const bool done = index_work_list(2) == IndexResult::DONE;
    fs_.clear_faults();
    ASSERT_TRUE(done) << c.what;
    EXPECT_EQ(host_.errors, std::vector<int>{MSG_DOCUMENT_UNREADABLE}) << c.what;
    EXPECT_EQ(catalogue().work_count, 1) << c.what;
    ASSERT_TRUE(finish_catalogue(catalogue().work_count, &compaction)) << c.what;
    end_cycle();
    EXPECT_EQ(file("CAT/kt9loc.ctl"), without_d[0]) << c.what;
    EXPECT_EQ(file("CAT/kt9loc0.tdx"), without_d[1]) << c.what;
    fs_.add_file("CAT/D.TXT", documents_["CAT/D.TXT"]);
    ASSERT_EQ(read_control_file(), ControlState::LOADED) << c.what;
    ASSERT_EQ(scan_directory(), ScanResult::LISTED) << c.what;
    EXPECT_EQ(catalogue().work_count, 1) << c.what;
    end_cycle();
  }
}

TEST_F(FaultTest, ACatalogueBegunInTheRunIsDeletedWhenTheRunFails) {
  for (const std::string& f : fs_.files())
    if (f.rfind("CAT/kt9loc", 0) == 0) fs_.remove(f.c_str());
  fs_.fail_renames(true);
  EXPECT_EQ(update(), Outcome::TAKEN_BACK);
  fs_.clear_faults();
  EXPECT_EQ(host_.last_error(), 67);
  for (const std::string& f : fs_.files()) EXPECT_EQ(f.find("kt9loc"), std::string::npos) << f;
}

TEST_F(FaultTest, RunWithNothingToIndexWhoseControlFileCannotBeReplaced) {
  // Nothing new, so no merge: the failed rename is the new control file's.
  restore();
  fs_.add_file("CAT/B.TXT", text(300));
  fs_.remove("CAT/D.TXT");
  documents_ = {{"CAT/A.TXT", file("CAT/A.TXT")}, {"CAT/B.TXT", file("CAT/B.TXT")}};
  fs_.fail_renames(true);
  EXPECT_EQ(update(), Outcome::TAKEN_BACK);
  fs_.clear_faults();
  EXPECT_EQ(catalogue().work_count, 0);
  EXPECT_EQ(host_.last_error(), 68);
  check_left("rename");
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
