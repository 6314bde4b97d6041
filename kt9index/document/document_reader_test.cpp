#include "kt9index/document/document_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    for (int code; (code = next_command()) != READ_END;) {
      codes.push_back(code);
      body_copy(code);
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
  ASSERT_EQ(next_command(), 'k');
  EXPECT_EQ(copy_pos, 2);
  EXPECT_EQ(region_start, 7);
  EXPECT_EQ(region_end, 14);
  EXPECT_EQ(scan_pos, 19);
  body_copy('k');
  EXPECT_EQ(copy_pos, 19);
  EXPECT_EQ(next_command(), READ_END);
  input(doc("{J:12}"));
  ASSERT_EQ(next_command(), 'J');
  EXPECT_EQ(region_start, 6);
  EXPECT_EQ(region_end, 6);
}

TEST_F(Reader, TextGoesToAllStreamsWhileTheHeaderLasts) {
  input("head" + doc("{J:1}") + "tail");
  ASSERT_EQ(next_command(), 'J');
  body_copy('J');
  header_done = 1;
  EXPECT_EQ(next_command(), READ_END);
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
    ASSERT_NE(next_command(), READ_END);
    // As the page-number handler does: marker and code, the number, the rest.
    copy_out(MASK_BODY, 2);
    EXPECT_EQ(read_number(MASK_BODY), c.value) << notation(c.command);
    copy_out(MASK_BODY, scan_pos - copy_pos);
    EXPECT_EQ(next_command(), READ_END);
    // Every byte of the command reaches the stream exactly once.
    EXPECT_EQ(notation(body()), notation(c.command + "after"));
    TearDown();
  }
}

TEST_F(Reader, ReturnsToTheIncludingDocumentAtTheEndOfAnIncludedOne) {
  struct Case {
    std::string included;
    std::string body;
  } cases[] = {
      {"inc", "[inc]after"},
      {doc("inc{#01}ignored"), "[inc]after"},
      {doc("in{v}c"), "[in" + doc("{v}") + "c]after"},
  };
  for (const Case& c : cases) {
    reset();
    SetUp();
    input("[" + doc("{Q:INC.DOC }") + "]after", "MAIN.DOC");
    body_put('[');
    // The include handler's work: the node, then the included document in the slot.
    auto* node = static_cast<IncludeNode*>(calloc(1, sizeof(IncludeNode)));
    node->saved_scan_pos = 13;  // after the Q command
    strcpy(node->path, "MAIN.DOC");
    include_stack = node;
    include_depth = 1;
    fs.add_file("INC.DOC", c.included);
    dos::file_close(slots[SLOT_DOCUMENT].handle);
    slots[SLOT_DOCUMENT].handle = dos::file_open("INC.DOC", dos::OPEN_READ);
    scan_pos = 0;
    for (int code; (code = next_command()) != READ_END;) body_copy(code);
    EXPECT_EQ(include_depth, 0);
    EXPECT_EQ(include_stack, nullptr);
    EXPECT_STREQ(slots[SLOT_DOCUMENT].name, "MAIN.DOC");
    EXPECT_EQ(notation(body()), notation(c.body));
    TearDown();
  }
}

TEST_F(Reader, OpenSlotRefusesANameThatDoesNotFit) {
  status_row = 11;
  std::string base(76, 'b');
  EXPECT_FALSE(open_slot(SLOT_INDEX, base.c_str(), ".IDX", 3));
  EXPECT_EQ(slots[SLOT_INDEX].handle, dos::CLOSED);
  EXPECT_EQ(screen_row(11), "2|" + base + ".");  // as far as the row lets it
  EXPECT_EQ(status_row, 12);
  EXPECT_EQ(fs.files().size(), 3u);  // nothing was created
  EXPECT_TRUE(open_slot(SLOT_INDEX, base.substr(0, 75).c_str(), ".IDX", 3));
}

}  // namespace
