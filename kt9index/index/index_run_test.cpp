// Whole runs of kt9index on an in-memory disk: a document with a heading, a label and its
// reference, an include, a page break and index entries, with the index off and on and
// chapter paging off and on; every output file checked byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kt9index/shell/run_driver.h"
#include "kt9index/shell/test_support.h"

namespace {

using kt9test::notation;

const std::string H = "\x7F T A      0 \x7F";
const std::string V = "\x7Fv\x7F";
const std::string K = "\x7Fk  1   0   0    0    0k\x7F";
const std::string K0 = "\x7Fk  0   0   0    0    0k\x7F";
const std::string G = "\x7FGxG\x7F";
const std::string E = "\x7F\x05\x7F";
const std::string I3 = "\x7FI3I\x7F";

std::string index_command(const std::string& main, const std::string& sub, char flag) {
  return "\x7F\x12" + main + " " + sub + " " + flag + " \x12\x7F";
}

std::string ruler(int a, int b, int c, int d) {
  return std::string("\x7F[") + static_cast<char>(a) + static_cast<char>(b) +
         std::string(62, '\xFF') + static_cast<char>(c) + static_cast<char>(d) +
         std::string(62, '\xFF') + "[\x7F";
}

const std::string kDocument =
    H + "Book &%page&\r\n" + V + "Intro" + index_command("apple", "x", '0') + "\r\n" + K + "Fruit" +
    K + "\r\n" + "\x7F\x0Blab \x0B\x7F" + "Ref" + "\x7F\x0Clab \x0C\x7F" + G + "Two" +
    index_command("apple", "x", '\x01') + index_command("pear\xFFtree", "\xFF", '0') +
    "\x7FQINC.DOC Q\x7F" + "End" + "\x7F\x01\x7F" + "after the end";
const std::string kIncluded = "\x7F I A      0 \x7F" + V + "Inc" + index_command("inc", "", '0');

class IndexRun : public kt9test::RunFixture {
 protected:
  // The style library: TOC width 30, the contents and index titles, level 1 numbered in
  // decimal with the suffix "." and indexed, letter headings, the index prefix "Ix".
  void write_style(int index_enabled, int chapter_paging) {
    std::string s = kt9test::style_library({{0x23C, 30},
                                            {0x474, static_cast<uint8_t>(chapter_paging)},
                                            {0x6AA, static_cast<uint8_t>(index_enabled)},
                                            {0x6AB, 60},
                                            {0x6AD, 1},
                                            {0xAED + 0x21, 1},
                                            {0xAED + 0x25, 1}});
    auto put = [&](int at, const char* text) { memcpy(&s[at], text, strlen(text)); };
    put(0x6AE, "Ix");
    put(0x903, "Contents");
    put(0x9C7, "Index");
    put(0xAED + 0x22, ".");
    fs.add_file("S.STY", s);
  }

  void run_document(int index_enabled, int chapter_paging) {
    fs.add_file("DOC.DOC", kDocument);
    fs.add_file("INC.DOC", kIncluded);
    write_style(index_enabled, chapter_paging);
    ASSERT_EQ(run({"DOC.DOC", "S.STY"}), 0);
  }

  void expect_file(const char* path, const std::string& bytes) {
    EXPECT_EQ(notation(file(path)), notation(bytes)) << path;
  }

  // Only the inputs and the outputs are left.
  void expect_files(std::vector<std::string> outputs) {
    std::vector<std::string> expected = {"DOC.DOC", "INC.DOC", "S.STY", "kt9index.ovr"};
    expected.insert(expected.end(), outputs.begin(), outputs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fs.files(), expected);
  }
};

// The header as the body, the TOC temporary and the index store receive it.
const std::string kHeader = H + "Book &%page&\r\n" + V;
const std::string kBodyAfterHeader = "Intro\r\n";
const std::string kBodyEnd = G + "TwoIncEnd";

std::string toc_head() {
  return kHeader + "\x7FW0 W\x7F" + "Contents\n";
}

// The contents line of the heading "1." "Fruit", indented by one column (a one-digit number).
std::string fruit_line(const std::string& page) {
  int dots = 30 - 1 - static_cast<int>(page.size()) - 2 - 7 + 2;
  return "\n" + ruler(0, 30, 1, 30) + "\n1.Fruit" + std::string(dots, '.') + page;
}

std::string index_line(const std::string& page) {
  int dots = 30 - 0 - static_cast<int>(page.size()) - 2 - 5 + 2;
  return "\n" + ruler(1, 30, 0, 30) + "\nIndex" + std::string(dots, '.') + page;
}

std::string index_entries(const std::string& p1, const std::string& p2, const std::string& fruit,
                          const std::string& later) {
  return "\n\n" + I3 + E + "A" + E + "\nApple\n\x7F\x14\x7Fx, " + p1 + ", " + E + p2 + E +
         "\x7F\x17 0  0  0  0\x17\x7F" + "\n\n" + I3 + E + "F" + E + "\nFruit, " + fruit + "\n\n" +
         I3 + E + "I" + E + "\nInc, " + later + "\n\n" + I3 + E + "P" + E + "\nPear tree, " + later;
}

TEST_F(IndexRun, WithoutIndex) {
  run_document(0, 0);
  expect_file("DOC.BOD", kHeader + kBodyAfterHeader + "1.Fruit\n\r\nRef 1 " + kBodyEnd);
  expect_file("DOC.TOC", toc_head() + fruit_line("1") + "\n\n\n");
  expect_files({"DOC.BOD", "DOC.TOC"});
}

TEST_F(IndexRun, WithIndex) {
  run_document(1, 0);
  expect_file("DOC.BOD", kHeader + kBodyAfterHeader + "1.Fruit\n\r\nRef 1 " + kBodyEnd);
  expect_file("DOC.TOC", toc_head() + fruit_line("1") + index_line("3") + "\n\n\n");
  expect_file("DOC.IDX", kHeader + "\x7FJ3J\x7F" + "Index\r\n" + index_entries("1", "2", "1", "2"));
  expect_files({"DOC.BOD", "DOC.IDX", "DOC.TOC"});
  bool shown = false;
  for (int row = 0; row < 25; ++row) shown = shown || kt9test::screen_row(row) == "19|DOC";
  EXPECT_TRUE(shown) << "the index pass shows its progress line";

  // A second run keeps the first index as the backup.
  std::string first = file("DOC.IDX");
  fs.add_file("DOC.BAK", "older");
  ASSERT_EQ(run({"DOC.DOC", "S.STY"}), 0);
  EXPECT_EQ(file("DOC.BAK"), first);
  EXPECT_EQ(file("DOC.IDX"), first);
}

TEST_F(IndexRun, WithIndexAndChapterPaging) {
  run_document(1, 1);
  // The body's page variable is matched exactly, the index stream's in any case.
  expect_file("DOC.BOD", kHeader + kBodyAfterHeader + "\x7FM1- PREFIX M\x7F\x7FJ1J\x7F" +
                             "1.Fruit\n\r\nRef 1-1 " + kBodyEnd);
  expect_file("DOC.TOC", toc_head() + fruit_line("1-1") + index_line("Ix-1") + "\n\n\n");
  expect_file("DOC.IDX", H + "Book &PREFIX&&%PAGE&\r\n" + V + "\x7FMIx- PREFIX M\x7F" +
                             "\x7FJ1J\x7F" + "Index\r\n" +
                             index_entries("0-1", "1-2", "1-1", "1-2"));
  expect_files({"DOC.BOD", "DOC.IDX", "DOC.TOC"});
}

// Everything the body pass sends to the index stream outside index entries makes the head of
// the index document, in the order met, and the records follow it: the header's text after an
// entry filed inside it, its v, a command of code 0x60 after the header and a later v (each v
// with a heading of its own, the last one giving the page the contents show).
TEST_F(IndexRun, TheHeadTakesWhatTheBodyPassSendsOutsideEntries) {
  const std::string accent = "\x7F`1 22 33`\x7F";
  const std::string apple = "\n\n" + I3 + E + "A" + E + "\nApple\n\x7F\x14\x7Fx, ";
  fs.add_file("DOC.DOC", H + "Title" + index_command("apple", "x", '0') + " more header" + V +
                             "Body" + accent + "More" + V + "End\x7F\x01\x7F");
  write_style(1, 0);
  ASSERT_EQ(run({"DOC.DOC", "S.STY"}), 0);
  expect_file("DOC.BOD", H + "Title more header" + V + "Body" + accent + "More" + V + "End");
  expect_file("DOC.IDX", H + "Title more header" + V + "\x7FJ2J\x7F" + "Index\r\n" + accent + V +
                             "\x7FJ3J\x7F" + "Index\r\n" + apple + "1");
  std::string toc = file("DOC.TOC");
  // The index's line of the contents (no ruler before it: no heading list is written).
  std::string tail = "\nIndex" + std::string(24, '.') + "3\n\n\n";
  EXPECT_EQ(notation(toc.substr(toc.size() > tail.size() ? toc.size() - tail.size() : 0)),
            notation(tail));

  // With chapter paging the index stream's watch for the page variable runs on over an entry.
  fs.add_file("DOC.DOC",
              H + "Book &%pa" + index_command("apple", "x", '0') + "ge&" + V + "\x7F\x01\x7F");
  write_style(1, 1);
  ASSERT_EQ(run({"DOC.DOC", "S.STY"}), 0);
  expect_file("DOC.IDX", H + "Book &PREFIX&&%PAGE&" + V + "\x7FMIx- PREFIX M\x7F" + "\x7FJ1J\x7F" +
                             "Index\r\n" + apple + "0-1");
}

// Fault walks over a whole run with previous outputs beside the document. The document is big
// enough that every stream flushes more than once, the index store spills to its work files
// and reads them back, and a forward reference sends the body through the second reading.
// After any fault the inputs are as they were, each previous output is either the previous
// file or the one a clean run writes, the backup follows the index, and no work file is left.
class FaultRun : public IndexRun {
 protected:
  void SetUp() override {
    IndexRun::SetUp();
    // Blanks inside an entry's texts are written 0xFF, as a blank ends a field.
    auto field = [](std::string text) {
      std::replace(text.begin(), text.end(), ' ', '\xFF');
      return text;
    };
    const std::string reference =
        "\x7F\x0C"
        "fwd \x0C\x7F";
    const std::string label =
        "\x7F\x0B"
        "fwd \x0B\x7F";
    std::string body = reference;
    for (int i = 0; i < 1500; ++i) {
      body += "Paragraph " + std::to_string(i) + " of the fault walk, long enough for pages.\r\n";
      body += index_command(field("entry " + std::to_string(1000 + i) + " of a long main text"),
                            field("sub " + std::to_string(i % 7)), '0');
    }
    std::string document = kDocument;
    document.insert(document.find("End"), body + label);
    inputs_ = {{"DOC.DOC", document}, {"INC.DOC", kIncluded}};
    write_style(1, 0);
    inputs_["S.STY"] = file("S.STY");
    inputs_["kt9index.ovr"] = file("kt9index.ovr");
    previous_ = {{"DOC.BOD", "old body"},
                 {"DOC.TOC", "old contents"},
                 {"DOC.IDX", "old index"},
                 {"DOC.BAK", "old backup"}};
    lay_out();
    ASSERT_EQ(run({"DOC.DOC", "S.STY"}), 0);
    for (const auto& [name, bytes] : previous_) complete_[name] = file(name);
    ASSERT_EQ(complete_["DOC.BAK"], "old index");
    writes_ = fs.write_calls();
    lay_out();
    end_check = check_at_end;
    end_check_context = this;
  }
  void TearDown() override {
    end_check = nullptr;
    end_check_context = nullptr;
    IndexRun::TearDown();
  }

  void lay_out() {
    for (const std::string& name : fs.files()) fs.remove(name.c_str());
    for (const auto& [name, bytes] : inputs_) fs.add_file(name, bytes);
    for (const auto& [name, bytes] : previous_) fs.add_file(name, bytes);
  }

  // What is wrong with the disk now; empty when nothing.
  std::string damage() {
    std::string out;
    std::vector<std::string> allowed;
    for (const auto& [name, bytes] : inputs_) {
      allowed.push_back(name);
      if (file(name) != bytes) out += name + " changed; ";
    }
    for (const auto& [name, bytes] : previous_) {
      allowed.push_back(name);
      std::string now = file(name);
      if (name == "DOC.BAK") {
        bool index_new = file("DOC.IDX") == complete_["DOC.IDX"];
        if (index_new ? now != previous_["DOC.IDX"] : now != bytes && now != previous_["DOC.IDX"])
          out += "DOC.BAK does not follow DOC.IDX; ";
      } else if (now != bytes && now != complete_[name]) {
        out += name + " is neither the previous nor a complete one (" + std::to_string(now.size()) +
               " bytes); ";
      }
    }
    for (const std::string& name : fs.files()) {
      if (name != may_stay_ && std::find(allowed.begin(), allowed.end(), name) == allowed.end())
        out += name + " left behind; ";
    }
    return out;
  }

  // Runs in the program's exit (a death test's child): tells the parent through stderr.
  static void check_at_end(void* context) {
    std::string d = static_cast<FaultRun*>(context)->damage();
    fprintf(stderr, "%s\n", d.empty() ? "FILES OK" : d.c_str());
  }

  // A run that ends normally is checked here and leaves with its status.
  void run_to_exit() {
    int status = run({"DOC.DOC", "S.STY"});
    check_at_end(this);
    std::_Exit(status);
  }

  std::map<std::string, std::string> inputs_, previous_, complete_;
  std::string may_stay_;  // a file the case leaves on purpose
  int writes_ = 0;
};

// Every write of the run fails, writes nothing, or comes up short: the run ends with the error
// and nothing it has finished before is damaged.
TEST_F(FaultRun, EveryWriteFailsOrComesUpShort) {
  ASSERT_GE(writes_, 10);  // flushes of the three streams, spilled blocks, the saved index
  for (int32_t keep : {0, 5, -1}) {
    for (int n = 0; n < writes_; ++n) {
      SCOPED_TRACE(testing::Message() << "write " << n << " keeps " << keep);
      fs.fail_writes_from(n, keep);
      EXPECT_EXIT(run_to_exit(), ::testing::ExitedWithCode(1), "FILES OK");
      fs.clear_faults();
    }
  }
}

// The same walk with a budget small enough that the filed entries go to the spill work file
// many times: a failed write of a run ends the run, and the spill work file goes with it.
class SpilledFaultRun : public FaultRun {
 protected:
  void SetUp() override {
    setenv("KT9INDEX_SPILL_BUDGET", "20000", 1);
    FaultRun::SetUp();
  }
  void TearDown() override {
    FaultRun::TearDown();
    unsetenv("KT9INDEX_SPILL_BUDGET");
  }
};

TEST_F(SpilledFaultRun, EveryWriteFailsOrComesUpShort) {
  for (int32_t keep : {0, -1}) {
    for (int n = 0; n < writes_; ++n) {
      SCOPED_TRACE(testing::Message() << "write " << n << " keeps " << keep);
      fs.fail_writes_from(n, keep);
      EXPECT_EXIT(run_to_exit(), ::testing::ExitedWithCode(1), "FILES OK");
      fs.clear_faults();
    }
  }
}

// Failed reads and renames, each with the status the run ends with.
// Failed reads, creates and renames, each with the status the run ends with.
// Failed reads, creates and renames, each with the status the run ends with and the
// temporary that the pass leaves on purpose (as the only copy of what it did).
TEST_F(FaultRun, FailedReadsCreatesAndRenames) {
  enum Fault { READ, CREATE, RENAME };
  struct Case {
    Fault fault;
    const char* path;
    int status;
    const char* stays;
  };
  const Case cases[] = {
      {READ, "DOC.DOC", 1, ""},         // not a document: the prompt, then Escape
      {READ, "S.STY", 1, ""},           // not a style library: the prompt, then Escape
      {READ, "OUTPUT.$$a", 1, ""},      // a spilled block cannot be read back: error 102
      {READ, "GOBACK.$$a", 1, ""},      //
      {READ, "kt9index.ovr", 255, ""},  //
      // A run that did not install all its outputs ends with status 1.
      {CREATE, "DOC.$tc", 1, ""},         // message 2: setup fails
      {CREATE, "OUTPUT.$$a", 1, ""},      // error 107
      {CREATE, "DOC.$bo", 1, "DOC.$bd"},  // message 2, the body pass ends
      {CREATE, "DOC.$to", 1, "DOC.$tc"},  // message 2, the TOC pass ends
      {RENAME, "", 1, ""},                // message 2 for each output: the previous ones stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.fault == READ) fs.fail_reads_of(c.path);
    if (c.fault == CREATE) fs.fail_creates_of(c.path);
    if (c.fault == RENAME) fs.fail_renames(true);
    may_stay_ = c.stays;
    EXPECT_EXIT(run_to_exit(), ::testing::ExitedWithCode(c.status), "FILES OK");
    fs.clear_faults();
  }
}

// A read error of a file the document reader reads (an include, the body temporary in the
// second reading, the TOC temporary) must end the run with message 108 rather than pass for the
// end of the file, which installs a cut output under a finished name. Enabled once the reader
// tells a failed read from the end of its file.
TEST_F(FaultRun, ReadErrorsOfTheReaderAreFatal) {
  for (const char* name : {"INC.DOC", "DOC.$bd", "DOC.$tc"}) {
    SCOPED_TRACE(name);
    fs.fail_reads_of(name);
    EXPECT_EXIT(run_to_exit(), ::testing::ExitedWithCode(1), "FILES OK");
    fs.clear_faults();
  }
}

}  // namespace
