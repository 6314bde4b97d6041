#include "kt9index/document/document_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/stream_fixture.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using kt9test::screen_row;

class Reader : public StreamFixture {
 protected:
  // Scans the whole input with the default copy and returns the codes met.
  std::vector<int> scan() {
    std::vector<int> codes;
    for (int code; (code = next_command(*current_run)) != READ_END;) {
      codes.push_back(code);
      body_copy(*current_run, code);
    }
    return codes;
  }
};

TEST_F(Reader, CopiesTextAndCommandsAndWarnsAboutBrokenOnes) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<int> codes;
    std::string body;
    const char* warning;
  } cases[] = {
      {"text and commands", doc("a{J:12}b{v}c"), {'J', 'v'}, doc("a{J:12}b{v}c"), ""},
      {"stray byte after a plain code", "\x7F\x03\x41z", {0}, "\x7F\x03\x41z", "22|      12|3"},
      {"plain code at the end", "x\x7F\x03", {}, "x", "22|      12|3"},
      {"end inside parameters", "text\x7FJ12", {}, "text", "22|      13|74"},
      {"region never closed", doc("a{k:1}bc{J:1}"), {}, "a", "22|      14|107"},
      {"code above 0x7F", "\x7F\xC1\x7Fv\x7F", {0, 'v'}, "\x7F\xC1\x7Fv\x7F", ""},
      {"end of text", doc("a{#01}b{v}"), {}, "a", ""},
      {"marker at the very end", "ab\x7F", {}, "ab", ""},
      {"region whole", doc("{k:1}x{J:2}y{k:1}z"), {'k'}, doc("{k:1}x{J:2}y{k:1}z"), ""},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    input(c.input);
    EXPECT_EQ(scan(), c.codes) << c.what;
    EXPECT_EQ(notation(body()), notation(c.body)) << c.what;
    EXPECT_EQ(screen_row(2), c.warning) << c.what;
    TearDown();
  }
}

TEST_F(Reader, KeepsThePositionsOfTheCommand) {
  input(doc("ab{k:1}x{J:2}y{k:1}z"));
  ASSERT_EQ(next_command(*current_run), 'k');
  EXPECT_EQ(current_run->reader.copy_pos, 2);
  EXPECT_EQ(current_run->reader.region_start, 7);
  EXPECT_EQ(current_run->reader.region_end, 14);
  EXPECT_EQ(current_run->reader.scan_pos, 19);
  body_copy(*current_run, 'k');
  EXPECT_EQ(current_run->reader.copy_pos, 19);
  EXPECT_EQ(next_command(*current_run), READ_END);
  input(doc("{J:12}"));
  ASSERT_EQ(next_command(*current_run), 'J');
  EXPECT_EQ(current_run->reader.region_start, 6);
  EXPECT_EQ(current_run->reader.region_end, 6);
}

TEST_F(Reader, TextGoesToAllStreamsWhileTheHeaderLasts) {
  input("head" + doc("{J:1}") + "tail");
  ASSERT_EQ(next_command(*current_run), 'J');
  body_copy(*current_run, 'J');
  current_run->pass_state.header_done = 1;
  EXPECT_EQ(next_command(*current_run), READ_END);
  EXPECT_EQ(toc(), "head" + doc("{J:1}"));
  EXPECT_EQ(body(), "head" + doc("{J:1}") + "tail");
}

TEST_F(Reader, ReadsTheFirstNumberOfTheParameters) {
  struct Case {
    std::string command;
    int value;
  } cases[] = {
      {"\x7FJ12J\x7F", 12},
      {"\x7FJ 12J\x7F", 12},
      {"\x7FJ-3J\x7F", 3},
      {"\x7FJ abcJ\x7F", 0},
      {"\x7FJJ\x7F", 0},
      {"\x7F"
       "5125\x7F",
       12},
      {"\x7FJ70000J\x7F", 4464},  // the value wraps as a 16-bit word
      {"\x7FJ1 2J\x7F", 1},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    input(c.command + "after");
    ASSERT_NE(next_command(*current_run), READ_END);
    // As the page-number handler does: marker and code, the number, the rest.
    copy_out(*current_run, MASK_BODY, 2);
    EXPECT_EQ(read_number(*current_run, MASK_BODY), c.value) << notation(c.command);
    copy_out(*current_run, MASK_BODY, current_run->reader.scan_pos - current_run->reader.copy_pos);
    EXPECT_EQ(next_command(*current_run), READ_END);
    // Every byte of the command reaches the stream exactly once.
    EXPECT_EQ(notation(body()), notation(c.command + "after"));
    TearDown();
  }
}

TEST_F(Reader, ReturnsToTheIncludingDocumentAtTheEndOfAnIncludedOne) {
  struct Case {
    std::string included;
    std::string body;
    int depth = 1;  // include_depth once entered
  } cases[] = {
      {"inc", "[inc]after"},
      {doc("inc{#01}ignored"), "[inc]after"},
      {doc("in{v}c"), "[in" + doc("{v}") + "c]after"},
      // A header is skipped up to and including its end; one that never ends is left at once.
      {doc("{#20:T A      0}head{v}inc"), "[inc]after"},
      {doc("{#20:T A      0}head without end"), "[]after", 0},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    input("[" + doc("{Q:INC.DOC }") + "]after", "MAIN.DOC");
    body_put(*current_run, '[');
    fs.add_file("INC.DOC", c.included);
    current_run->reader.scan_pos = 13;  // after the Q command
    ASSERT_TRUE(enter_include(*current_run, "INC.DOC"));
    EXPECT_EQ(current_run->reader.include_depth, c.depth);
    if (c.depth == 1) {
      EXPECT_STREQ(current_run->reader.include_stack->path, "MAIN.DOC");
    }
    for (int code; (code = next_command(*current_run)) != READ_END;) body_copy(*current_run, code);
    EXPECT_EQ(current_run->reader.include_depth, 0);
    EXPECT_EQ(current_run->reader.include_stack, nullptr);
    EXPECT_STREQ(current_run->files.slots[SLOT_DOCUMENT].name, "MAIN.DOC");
    EXPECT_EQ(notation(body()), notation(c.body));
    TearDown();
  }
  // A document that cannot be opened: reading goes on in the includer.
  reset();
  SetUp();
  input("[" + doc("{Q:NONE.DOC }") + "]after", "MAIN.DOC");
  body_put(*current_run, '[');
  current_run->reader.scan_pos = 14;
  EXPECT_FALSE(enter_include(*current_run, "NONE.DOC"));
  EXPECT_EQ(current_run->reader.include_depth, 0);
  EXPECT_STREQ(current_run->files.slots[SLOT_DOCUMENT].name, "MAIN.DOC");
  for (int code; (code = next_command(*current_run)) != READ_END;) body_copy(*current_run, code);
  EXPECT_EQ(notation(body()), notation("[]after"));
}

// What scanning a document (with no includes) must give, worked out from the bytes alone:
// one command at a time matched on the whole document in memory.
struct Scanned {
  std::vector<std::vector<int32_t>> commands;  // code, copy_pos, region_start, region_end, scan_pos
  std::vector<int> numbers;                    // first number of each J command
  std::string body, toc;
  std::vector<std::string> warnings;  // as the warning area shows them at the end
};

// The rows of the warning area, which starts again at its top row when it fills.
std::vector<std::string> warning_area() {
  std::vector<std::string> rows;
  for (int row = WARNING_TOP; row < WARNING_BOTTOM; ++row) rows.push_back(screen_row(row));
  return rows;
}

Scanned scan_in_memory(const std::string& d, bool header, bool chapter) {
  Scanned r;
  std::string pattern = PAGE_VARIABLE, held;
  auto to_body = [&](char c) {
    if (!chapter) {
      r.body += c;
    } else if (c == pattern[held.size()]) {
      held += c;
      if (held.size() == pattern.size()) {
        r.body += PAGE_REPLACEMENT;
        held.clear();
      }
    } else {
      r.body += held + c;
      held.clear();
    }
  };
  auto copy = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      to_body(d[i]);
      if (!header) r.toc += d[i];
    }
  };
  auto warn = [&](int message, int code) {
    char text[32];
    snprintf(text, sizeof text, "22|%8d|%d", message, code);
    if (r.warnings.size() == WARNING_BOTTOM - WARNING_TOP) r.warnings.clear();
    r.warnings.push_back(text);
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(d.data());
  size_t pos = 0, n = d.size();
  while (pos < n) {
    if (bytes[pos] != COMMAND_MARKER) {
      copy(pos++, 1);
      continue;
    }
    if (pos + 1 == n) break;
    int code = bytes[pos + 1];
    int64_t length = 2, opening = 2, closing = 2;
    if (code <= 0x7F) {
      CommandEnd end = match_command(bytes + pos, static_cast<int64_t>(n - pos), true, &length,
                                     &opening, &closing);
      if (end == CommandEnd::NOT_CLOSED) {
        warn(12, code);
        if (length < 3) break;
        code = CODE_COPY;
      } else if (end != CommandEnd::COMPLETE) {
        warn(end == CommandEnd::NO_END ? 13 : 14, code);
        break;
      }
      if (code == CODE_END_OF_TEXT) break;
    } else {
      code = CODE_COPY;
    }
    auto at = static_cast<int32_t>(pos);
    r.commands.push_back({code, at, at + static_cast<int32_t>(opening),
                          at + static_cast<int32_t>(closing), at + static_cast<int32_t>(length)});
    if (code == 'J') {
      size_t i = pos + 2, last = pos + static_cast<size_t>(length) - 2;
      while (i < last && (bytes[i] < '0' || bytes[i] > '9')) ++i;
      uint16_t value = 0;
      for (; i < last && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10 + (bytes[i] - '0');
      r.numbers.push_back(static_cast<int16_t>(value));
    }
    copy(pos, static_cast<size_t>(length));
    pos += static_cast<size_t>(length);
  }
  r.body += held;
  r.warnings.resize(WARNING_BOTTOM - WARNING_TOP);
  return r;
}

// Random documents rich in what the reader must get right at the edges of its buffer: long
// text and long commands, regions holding commands, broken commands, the page variable.
std::string random_document(std::mt19937& rng, size_t size) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string page[] = {"&%PAGE&", "&&%PAGE&", "&%PA", "&PREFIX&&%PAGE&", "&"};
  const int regions[] = {0x1A, 0x40, 0x46, 0x6B, 0x72};
  auto text = [&](std::string* d) {
    int k = pick(100);
    size_t length = k < 3 ? 20000 + pick(50000) : static_cast<size_t>(pick(90));
    const char letters[] = "ab &%PAGE\r\n";  // its closing zero byte is a text byte too
    for (size_t i = 0; i < length; ++i) *d += letters[pick(sizeof letters)];
    if (k < 20) *d += page[pick(5)];
    if (k < 5) *d += static_cast<char>(0x80 + pick(0x7F));
  };
  auto command = [&](std::string* d, int code) {
    *d += '\x7F';
    *d += static_cast<char>(code);
    if (command_row(code).has_params == 0) {
      *d += pick(50) == 0 ? 'x' : '\x7F';  // now and then a stray byte
      return;
    }
    int k = pick(100);
    size_t length = k < 2 ? 30000 + pick(20000) : static_cast<size_t>(pick(30));
    for (size_t i = 0; i < length; ++i) *d += " 0123456789-"[pick(12)];
    if (k < 15) *d += std::string(1, static_cast<char>(code)) + "z";  // its code inside
    *d += static_cast<char>(code);
    *d += '\x7F';
  };
  std::string d = doc("{#20:Random Document      0}");
  while (d.size() < size) {
    text(&d);
    int k = pick(100);
    if (k < 40) {
      command(&d, pick(0x80));
    } else if (k < 55) {
      command(&d, 'J');
    } else if (k < 70) {
      int code = regions[pick(5)];
      command(&d, code);
      text(&d);
      if (pick(2) == 0) command(&d, pick(2) == 0 ? 'J' : pick(0x80));
      text(&d);
      command(&d, code);
    } else if (k < 78) {
      d += '\x7F';
      d += static_cast<char>(0x80 + pick(0x80));
    } else if (k < 80) {
      d += "\x7F\x7F\x7F";
    }
  }
  // The document ends in one of the ways a reader may meet.
  const std::string endings[] = {
      "", "\x7F", "\x7FJ12", doc("{k:1}open"), "\x7F\x03", doc("{#01}after the end")};
  d += endings[pick(6)];
  return d;
}

TEST_F(Reader, ScansAsTheDocumentInMemoryGives) {
  std::mt19937 rng(20261222);
  const size_t sizes[] = {100, 3000, INPUT_BUFFER_SIZE - 40, 3 * INPUT_BUFFER_SIZE, 400000};
  for (int round = 0; round < 60; ++round) {
    size_t size = sizes[round % 5];
    bool header = round % 2 == 1, chapter = round % 3 == 0;
    std::string d = random_document(rng, size);
    Scanned want = scan_in_memory(d, header, chapter);
    reset();
    SetUp();
    current_run->settings[SET_CHAPTER_PAGING] = chapter ? 1 : 0;
    current_run->pass_state.header_done = header ? 1 : 0;
    input(d);
    Scanned got;
    int mask = header ? MASK_BODY : MASK_ALL;
    for (int code; (code = next_command(*current_run)) != READ_END;) {
      got.commands.push_back({code, current_run->reader.copy_pos, current_run->reader.region_start,
                              current_run->reader.region_end, current_run->reader.scan_pos});
      if (code == 'J') {
        // As the page-number handler reads it.
        copy_out(*current_run, mask, 2);
        got.numbers.push_back(read_number(*current_run, mask));
      }
      copy_out(*current_run, mask, current_run->reader.scan_pos - current_run->reader.copy_pos);
    }
    got.body = body();
    got.toc = toc();
    got.warnings = warning_area();
    std::string what =
        "round " + std::to_string(round) + ", " + std::to_string(d.size()) + " bytes";
    ASSERT_EQ(got.commands, want.commands) << what;
    EXPECT_EQ(got.numbers, want.numbers) << what;
    EXPECT_TRUE(got.body == want.body) << what;
    EXPECT_TRUE(got.toc == want.toc) << what;
    EXPECT_EQ(got.warnings, want.warnings) << what;
    EXPECT_EQ(current_run->streams.body_written, static_cast<int32_t>(want.body.size())) << what;
    current_run->pass_state.header_done = 0;
    for (SlotId slot : {SLOT_DOCUMENT, SLOT_TOC, SLOT_BODY}) slot_close(*current_run, slot);
    TearDown();
  }
}

TEST_F(Reader, AFailedReadIsTheRunsFailureNotTheEndOfTheDocument) {
  input("text" + doc("{J:1}"));
  fs.fail_reads_of("D.DOC");
  EXPECT_EQ(next_command(*current_run), READ_END);
  EXPECT_EQ(run_failure(current_run->failure), MSG_READ_FAILED);
}

// A file service that adds to the test's disk one document of any size, all of it the letter a
// (no byte of it is stored), so that the reader can be taken to the largest position.
class HugeDocument : public dos::FileSystem {
 public:
  HugeDocument(dos::FileSystem& disk, int64_t size) : disk_(disk), size_(size) {}
  static constexpr int16_t HANDLE = 99;
  int16_t open(const char* path, int mode) override {
    if (strcmp(path, "HUGE.DOC") != 0) return disk_.open(path, mode);
    pos_ = 0;
    return HANDLE;
  }
  int32_t read(int16_t h, void* buffer, uint32_t count) override {
    if (h != HANDLE) return disk_.read(h, buffer, count);
    int64_t n = std::min<int64_t>(count, size_ - pos_);
    if (n <= 0) return 0;
    memset(buffer, 'a', static_cast<size_t>(n));
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t seek(int16_t h, int32_t offset, int from) override {
    if (h != HANDLE) return disk_.seek(h, offset, from);
    if (from != dos::SEEK_FROM_START) return -1;
    pos_ = offset;
    return offset;
  }
  int close(int16_t h) override { return h == HANDLE ? 0 : disk_.close(h); }
  int16_t create(const char* p) override { return disk_.create(p); }
  int16_t create_new(const char* p) override { return disk_.create_new(p); }
  int32_t write(int16_t h, const void* b, uint32_t n) override { return disk_.write(h, b, n); }
  int remove(const char* p) override { return disk_.remove(p); }
  int rename(const char* a, const char* b) override { return disk_.rename(a, b); }
  int replace(const char* a, const char* b) override { return disk_.replace(a, b); }
  int find_first(const char* p, uint8_t m, dos::FindState* s, dos::FindEntry* e) override {
    return disk_.find_first(p, m, s, e);
  }
  int find_next(dos::FindState* s, dos::FindEntry* e) override { return disk_.find_next(s, e); }

 private:
  dos::FileSystem& disk_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Positions are 32-bit: a document that goes on past the largest position ends the run
// (message 130) when it is reached, and one that ends there reads to its end. No position
// wraps on the way.
TEST_F(Reader, ADocumentPastTheLargestPositionIsTheRunsFailure) {
  for (int64_t past : {0, 1, 100000}) {
    SCOPED_TRACE(past);
    HugeDocument huge(fs, int64_t{RUN_FILE_LIMIT} + past);
    dos::set_file_system(&huge);
    strcpy(current_run->files.slots[SLOT_DOCUMENT].name, "HUGE.DOC");
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::file_open("HUGE.DOC", dos::OPEN_READ);
    reset_positions(*current_run);
    // Taken to 40 000 bytes before the largest position, as if all the text before had been read.
    constexpr int32_t BEFORE = 40000;
    current_run->reader.scan_pos = current_run->reader.copy_pos = RUN_FILE_LIMIT - BEFORE;
    current_run->reader.buffer_start = RUN_FILE_LIMIT - BEFORE;
    EXPECT_EQ(next_command(*current_run), READ_END);
    EXPECT_EQ(run_failure(current_run->failure), past == 0 ? 0 : MSG_FILE_TOO_LARGE);
    EXPECT_EQ(current_run->reader.scan_pos, RUN_FILE_LIMIT);
    EXPECT_EQ(current_run->streams.body_written, BEFORE);
    dos::set_file_system(&fs);
    failure_reset(current_run->failure);
    dos::file_close(current_run->files.slots[SLOT_DOCUMENT].handle);
    current_run->files.slots[SLOT_DOCUMENT].handle = dos::CLOSED;
    current_run->streams.body_written = 0;
  }
}

// The body temporary's count stops at the largest position with the run's failure; the
// streams then write nothing more.
TEST_F(Reader, ABodyPastTheLargestPositionIsTheRunsFailure) {
  const uint8_t text[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  struct Case {
    const char* what;
    int32_t before;
    void (*put)(DocumentRun&, const uint8_t*);
    bool fails;
  } cases[] = {
      {"a run that ends at the limit", RUN_FILE_LIMIT - 8,
       [](DocumentRun& r, const uint8_t* p) { body_put_run(r, p, 8); }, false},
      {"a run one byte past it", RUN_FILE_LIMIT - 7,
       [](DocumentRun& r, const uint8_t* p) { body_put_run(r, p, 8); }, true},
      {"a byte at the limit", RUN_FILE_LIMIT,
       [](DocumentRun& r, const uint8_t* p) { body_put_raw(r, p[0]); }, true},
      {"input bytes past it", RUN_FILE_LIMIT - 1,
       [](DocumentRun& r, const uint8_t* p) { body_start_input(r, p, 8); }, true},
      {"a long run from far below", 5,
       [](DocumentRun& r, const uint8_t* p) {
         for (int i = 0; i < 3; ++i) body_put_run(r, p, 8);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failure_reset(current_run->failure);
    current_run->streams.body_written = c.before;
    c.put(*current_run, text);
    body_settle(*current_run);
    EXPECT_EQ(run_failure(current_run->failure), c.fails ? MSG_FILE_TOO_LARGE : 0);
    EXPECT_LE(current_run->streams.body_written, RUN_FILE_LIMIT);
    EXPECT_EQ(current_run->streams.body_written,
              c.fails ? RUN_FILE_LIMIT : c.before + (c.before == 5 ? 24 : 8));
  }
  // After the failure nothing more reaches the body temporary.
  body_flush(*current_run);
  size_t written = file("T.$bd").size();
  current_run->streams.body_written = RUN_FILE_LIMIT;
  body_put_run(*current_run, text, 8);
  body_flush(*current_run);
  EXPECT_EQ(file("T.$bd").size(), written);
}

TEST_F(Reader, OpenSlotRefusesANameThatDoesNotFit) {
  current_run->host.status_row = 11;
  // A slot takes any path the host takes (260 characters).
  std::string base(257, 'b');
  EXPECT_FALSE(open_slot(*current_run, SLOT_INDEX, base.c_str(), ".IDX", 3));
  EXPECT_EQ(current_run->files.slots[SLOT_INDEX].handle, dos::CLOSED);
  EXPECT_EQ(screen_row(11), "2|" + base.substr(0, 77));  // as far as the row lets it
  EXPECT_EQ(current_run->host.status_row, 12);
  EXPECT_EQ(fs.files().size(), 3u);  // nothing was created
  EXPECT_TRUE(open_slot(*current_run, SLOT_INDEX, base.substr(0, 256).c_str(), ".IDX", 3));
}

}  // namespace
