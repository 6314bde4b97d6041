/*
 * Checks the message file code against files held in memory: reading texts, the search along PATH,
 * and the status left by a missing or damaged file. The fixture swaps in the memory file system
 * and removes PATH, so a test sees just the files and directories it sets up itself. Most tests
 * build a file with message_file, open it with msg_init and compare what msg_get returns.
 */
#include "kt9index/shell/message_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kt9index/shell/test_support.h"
#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"

namespace {

using kt9test::message_file;

class MessageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos::set_file_system(&fs);
    const char* path = getenv("PATH");
    // Copied into a string because the pointer from getenv may not outlast the change to the
    // environment.
    saved_path = path ? path : "";
    unsetenv("PATH");
  }
  void TearDown() override {
    // Closed while the memory file system that opened the handle is still installed.
    msg_close(messages);
    setenv("PATH", saved_path.c_str(), 1);
    dos::set_file_system(nullptr);
  }
  dos::MemoryFileSystem fs;
  std::string saved_path;
  ::MessageFile messages;
};

TEST_F(MessageFileTest, ReadsMessagesAndSkipsTheExtraWordOfNegativeLengths) {
  // Number 18 is absent; the run never asks for it.
  fs.add_file("kt9index.ovr", message_file({{2, "Cannot open %s"}, {17, "x"}, {105, "last"}}));
  msg_init(messages, "kt9index.ovr");
  EXPECT_STREQ(msg_get(messages, 2), "Cannot open %s");
  // Asked for out of numerical order: each call seeks to its own record.
  EXPECT_STREQ(msg_get(messages, 105), "last");
  EXPECT_STREQ(msg_get(messages, 17), "x");

  msg_close(messages);
  fs.add_file("kt9index.ovr", message_file({{1, "twelve bytes"}, {2, "two"}}, true));
  msg_init(messages, "kt9index.ovr");
  EXPECT_STREQ(msg_get(messages, 1), "twelve bytes");
  EXPECT_STREQ(msg_get(messages, 2), "two");
}

TEST_F(MessageFileTest, LooksAlongPathThenBesideTheProgram) {
  fs.add_file("one/kt9index.ovr", message_file({{1, "from one"}}));
  fs.add_file("two/kt9index.ovr", message_file({{1, "from two"}}));
  fs.add_file("three/kt9index.ovr", message_file({{1, "from three"}}));
  // Directories are tried in order; a trailing separator gets no second one.
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"none;two\\;one", "from two"},
      {"none:one/", "from one"},
      {"three", "from three"},
  };
  // The file is not in the current directory, so the first try fails and PATH decides. Both ; and
  // : part the directories, and none holds no file, so the search moves on to the next one.
  for (const Case& c : cases) {
    setenv("PATH", c.path, 1);
    msg_init(messages, "kt9index.ovr");
    EXPECT_STREQ(msg_get(messages, 1), c.want) << c.path;
    msg_close(messages);
  }
  // Only the variable named exactly PATH counts.
  unsetenv("PATH");
  setenv("PATHEXT", "one", 1);
  // A look-up that accepted names merely beginning with PATH would find the file in one.
  EXPECT_EQ(find_on_path("kt9index.ovr", dos::OPEN_READ), dos::CLOSED);
  unsetenv("PATHEXT");
}

TEST_F(MessageFileTest, MissingFileEndsWithStatusOne) {
  EXPECT_FALSE(msg_init(messages, "kt9index.ovr"));
  EXPECT_EQ(messages.failed_status, MSG_OPEN_STATUS);
  EXPECT_STREQ(msg_get(messages, 1), "");
  // Still 1, not 255: a later failed read does not replace the first status.
  EXPECT_EQ(messages.failed_status, MSG_OPEN_STATUS);
}

TEST_F(MessageFileTest, DamagedFileEndsWithStatus255) {
  std::string good = message_file({{1, "one"}, {2, "two"}});
  std::string too_many = good;
  // The word is stored low byte first: 600 is 0x0258, so 0x58 and then 0x02.
  too_many[0x40] = static_cast<char>(600 & 0xFF);
  too_many[0x41] = static_cast<char>(600 >> 8);
  std::string long_text = message_file({{1, std::string(MSG_TEXT_MAX, 'a')}});
  struct Case {
    const char* what;
    std::string bytes;
    int ask;
  } cases[] = {
      {"shorter than its header", good.substr(0, 0x41), 1},
      {"table cut short", good.substr(0, 0x45), 1},
      {"more than 600 messages", too_many, 1},
      {"record cut short", good.substr(0, good.size() - 2), 2},
      {"text over 2000 bytes", long_text, 1},
      {"absent message", good, 3},
      {"number beyond the table", good, 700},
  };
  for (const Case& c : cases) {
    fs.add_file("kt9index.ovr", c.bytes);
    auto file = std::make_unique<::MessageFile>();
    // The first three cases fail in msg_init. The others must open with status 0 and fail only
    // when the message is asked for; 700 is refused before the table is indexed.
    if (msg_init(*file, "kt9index.ovr")) {
      EXPECT_EQ(file->failed_status, 0) << c.what;
      msg_get(*file, c.ask);
    }
    EXPECT_EQ(file->failed_status, MSG_READ_STATUS) << c.what;
    // Every text after the failure is empty.
    EXPECT_STREQ(msg_get(*file, 1), "") << c.what;
    msg_close(*file);
  }
}

}  // namespace
