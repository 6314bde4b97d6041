/*
 * Drives the output streams of current_run and compares what they wrote with the expected bytes.
 * Where substitution or pending input runs are involved, body_written is checked as well as the
 * text, because positions in the body document are taken from it. Commands and rulers are sent to
 * the streams a mask names; the index ruler is read back from a store instead of a file. Some
 * tests call SetUp themselves to start over, and must then set chapter paging again.
 */
#include "kt9index/document/output_streams.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/stream_fixture.h"
#include "kt9index/index/index_store.h"

namespace {

using kt9test::doc;
using kt9test::notation;
using V = FormatValue;

class Streams : public StreamFixture {
 protected:
  // Goes through body_put one byte at a time, which makes it the reference that the run functions
  // are compared with.
  void put_body(const std::string& s) {
    for (char c : s) body_put(*current_run, static_cast<uint8_t>(c));
  }
};

TEST_F(Streams, SubstitutesThePageVariableWithChapterPaging) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"p. &%PAGE& of", "p. &PREFIX&&%PAGE& of"},
      {"&PREFIX&&%PAGE&", "&PREFIX&&%PAGE&"},  // a second copy leaves it as it is
      {"&&%PAGE&", "&&%PAGE&"},                // the breaking byte starts no new match
      {"&%page&", "&%page&"},                  // case matters
      {"&%PA&%PAGE&", "&%PA&%PAGE&"},
      {"ends &%PAG", "ends &%PAG"},  // held bytes at the end are written out
  };
  current_run->settings[SET_CHAPTER_PAGING] = 1;
  for (const Case& c : cases) {
    SetUp();
    current_run->settings[SET_CHAPTER_PAGING] = 1;
    put_body(c.in);
    EXPECT_EQ(body(), c.out) << c.in;
    // Counts output bytes, not input bytes: the first case puts 13 and expects 21, as the
    // replacement is 8 bytes longer than the variable. It is read after body(), when the held
    // bytes of the last case are written out too.
    EXPECT_EQ(current_run->streams.body_written, static_cast<int32_t>(strlen(c.out))) << c.in;
    TearDown();
  }
  SetUp();
  put_body("&%PAGE&");
  EXPECT_EQ(body(), "&%PAGE&");  // without chapter paging nothing changes
}

TEST_F(Streams, RunsGiveWhatByteByByteGives) {
  // Runs of the reader's buffer, runs of other bytes and single bytes, mixed, against the
  // same bytes put one at a time.
  std::mt19937 rng(7);
  // The seed is fixed, so a failing round comes back the same when the same build is run again.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string pieces[] = {"&%PAGE&", "&&%PAGE&", "&%PA", "&PREFIX&&%PAGE&", "&", "x"};
  for (int round = 0; round < 40; ++round) {
    bool chapter = round % 2 == 0;
    std::string input;
    // The first 20 rounds stay far below one buffer with 200 bytes; the later ones reach at least
    // 98304 bytes, so the buffer fills several times and runs fall across its end.
    while (input.size() < static_cast<size_t>(round < 20 ? 200 : 3 * STREAM_BUFFER_SIZE)) {
      input += pick(3) == 0 ? pieces[pick(6)] : std::string(pick(40), 'a' + pick(26));
    }
    auto start = [&] {
      slot_close(*current_run, SLOT_TOC);
      slot_close(*current_run, SLOT_BODY);
      SetUp();
      current_run->settings[SET_CHAPTER_PAGING] = chapter ? 1 : 0;
    };
    start();
    put_body(input);
    std::string want = body();
    // Taken after body(), like the count it is compared with below, so that bytes held at the end
    // of the input are in both.
    int32_t want_written = current_run->streams.body_written;
    start();
    const auto* p = reinterpret_cast<const uint8_t*>(input.data());
    for (size_t at = 0; at < input.size();) {
      auto n = static_cast<int32_t>(std::min<size_t>(pick(3000), input.size() - at));
      switch (pick(3)) {
        case 0:
          body_put_input(*current_run, p + at, n);
          break;
        case 1:
          body_put_run(*current_run, p + at, n);
          break;
        default:
          n = n > 0 ? 1 : 0;
          body_put(*current_run, p[at]);
      }
      at += static_cast<size_t>(n);
      // Without substitution every byte put counts at once, even one still waiting in the input.
      // With it, held bytes and longer replacements make the two numbers differ along the way, so
      // only the final count is compared.
      if (!chapter) {
        EXPECT_EQ(current_run->streams.body_written, static_cast<int32_t>(at)) << round;
      }
    }
    // EXPECT_EQ would print both texts on a mismatch, and they can be longer than 98304 bytes.
    EXPECT_TRUE(body() == want) << round;
    EXPECT_EQ(current_run->streams.body_written, want_written) << round;
  }
}

TEST_F(Streams, HeldInputRunsKeepTheirPlaceBeforeLaterBytes) {
  // A run that continues the held one in memory but comes after other bytes starts anew.
  const uint8_t text[] = "abcdef";
  body_put_input(*current_run, text, 2);
  body_put(*current_run, '-');
  // These bytes follow "ab" in memory, but lengthening that run would move them ahead of the '-'
  // and give "abcd-ef".
  body_put_input(*current_run, text + 2, 2);
  body_put_run(*current_run, text + 4, 1);
  body_put_input(*current_run, text + 5, 1);
  // 2 + 1 + 2 + 1 + 1 bytes, counted before body() is called: the position includes bytes that are
  // only buffered or pending.
  EXPECT_EQ(current_run->streams.body_written, 7);
  EXPECT_EQ(body(), "ab-cdef");
}

TEST_F(Streams, BuffersWholeBlocks) {
  for (int i = 0; i < STREAM_BUFFER_SIZE + 3; ++i) body_put(*current_run, 'x');
  // Of the 32771 bytes put, the full block of 32768 is in the file and 3 wait in the buffer. The
  // file has to be looked at before body() brings those out.
  EXPECT_EQ(file("T.$bd").size(), static_cast<size_t>(STREAM_BUFFER_SIZE));
  EXPECT_EQ(body().size(), static_cast<size_t>(STREAM_BUFFER_SIZE + 3));
}

TEST_F(Streams, WritesCommandsFromTheirRows) {
  V z[] = {V::word(1), V::word(2), V::word(345), V::word(6), V::word(7),
           V::word(8), V::word(9), V::word(1),   V::word(0)};
  V w[] = {V::word(3)};
  V header[] = {V::str("A"), V::str("B"), V::dword(1234567)};
  // Fewer values than the row has conversions: the two left over appear in the command as their
  // own text, "%4d %4d".
  V short_of_values[] = {V::word(1), V::word(-2), V::word(3)};
  write_command(*current_run, MASK_TOC, 0x21, w, 1);
  write_command(*current_run, MASK_TOC, 'v', nullptr, 0);
  write_command(*current_run, MASK_TOC, 'Z', z, 9);
  write_command(*current_run, MASK_TOC | MASK_BODY, 0x20, header, 3);
  write_command(*current_run, MASK_TOC, 'k', short_of_values, 3);
  EXPECT_EQ(notation(toc()), notation("\x7FW3 W\x7F"
                                      "\x7Fv\x7F"
                                      "\x7FZ1 2   345   6     7     8   9 1 0Z\x7F"
                                      "\x7F A B 1234567 \x7F"
                                      "\x7Fk  1  -2   3 %4d %4dk\x7F"));
  EXPECT_EQ(body(), "\x7F A B 1234567 \x7F");
}

TEST_F(Streams, WritesRulers) {
  write_binary_block(*current_run, MASK_TOC | MASK_BODY, 10, 65, 12, 70);
  // Each block is two margin bytes and 62 bytes of 0xFF, 64 in all; two blocks and the two bytes
  // at either end make 132.
  std::string ruler = "\x7F[" + std::string("\x0A\x41") + std::string(62, '\xFF') + "\x0C\x46" +
                      std::string(62, '\xFF') + "[\x7F";
  EXPECT_EQ(notation(toc()), notation(ruler));
  EXPECT_EQ(notation(body()), notation(ruler));
}

TEST_F(Streams, TheIndexRulerCarriesTheAccentValue) {
  current_run->settings[SET_INDEX_ENABLED] = 1;
  ASSERT_EQ(store_setup(current_run->stores, 0x4000), 0);
  int status = -1;
  current_run->stores.index_store = store_create(current_run->stores, 4, dos::CLOSED, &status);
  ASSERT_NE(current_run->stores.index_store, nullptr);
  store_select(current_run->stores, current_run->stores.index_store);
  current_run->pass_state.accent_value = 2;
  write_binary_block(*current_run, MASK_INDEX, 10, 65, 12, 70);
  current_run->pass_state.accent_value = 0;
  std::string stored;
  store_seek(current_run->stores, 0);
  while (store_current(current_run->stores) != STORE_END) {
    stored += static_cast<char>(store_current(current_run->stores));
    store_next(current_run->stores);
  }
  // The four bytes after the second margins, the last being 35 + 2 + 3 = 40, replace fill and do
  // not lengthen the block: 2 + 4 + 58 is still 64.
  std::string ruler = "\x7F[" + std::string("\x0A\x41") + std::string(62, '\xFF') +
                      "\x0C\x46\x01\x03\x01" + std::string(1, 70 / 2 + 2 + 3) +
                      std::string(58, '\xFF') + "[\x7F";
  EXPECT_EQ(notation(stored), notation(ruler));
}

TEST_F(Streams, TheTocsLastByteIsTakenBack) {
  toc_puts(*current_run, "ab");
  toc_take_back(*current_run);
  toc_put(*current_run, 'c');
  EXPECT_EQ(toc(), "ac");
  // Also when the byte went out with a block that filled.
  for (int i = 0; i < STREAM_BUFFER_SIZE - 2; ++i) toc_put(*current_run, 'x');
  toc_take_back(*current_run);
  toc_puts(*current_run, "yz");
  // 32766 bytes were put and one taken back, which leaves 32765 before "yz".
  std::string want = "ac" + std::string(STREAM_BUFFER_SIZE - 3, 'x') + "yz";
  EXPECT_EQ(toc(), want);
}

TEST_F(Streams, AShortWriteIsTheRunsFailureAndNothingMoreIsWritten) {
  fs.fail_writes_from(0, 0);
  // Exactly one buffer of bytes, enough to cause the write that fails.
  for (int i = 0; i < STREAM_BUFFER_SIZE; ++i) toc_put(*current_run, 't');
  EXPECT_EQ(run_failure(current_run->failure), MSG_WRITE_FAILED);
  // From here only the recorded failure can hold the streams back, so the empty files below show
  // that it does.
  fs.fail_writes_from(-1);  // the disk would take bytes again
  for (int i = 0; i < STREAM_BUFFER_SIZE; ++i) toc_put(*current_run, 'u');
  body_put(*current_run, 'b');
  body_finish(*current_run);
  EXPECT_EQ(run_failure(current_run->failure), MSG_WRITE_FAILED);
  EXPECT_EQ(file("T.$tc"), "");
  EXPECT_EQ(file("T.$bd"), "");
}

}  // namespace
