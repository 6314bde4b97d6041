/*
 * Tests the process services: the memory figure read from the environment, variable lookup,
 * directory list splitting, the program's folder and the exit hooks. The environment tests change
 * variables of the test process itself and unset them when done. The exit tests run their
 * statements in a child process, because terminate does not return, so the hooks they set do not
 * reach the parent.
 */
#include "platform/dos/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace dos {
namespace {

TEST(FreeMemory, TakesTheVariableOnlyWhenItIsANumber) {
  struct Case {
    const char* value;  // nullptr: unset
    bool ok;
    uint32_t bytes;
  } cases[] = {
      {nullptr, true, 10240 + 257 * 10240},
      {"300000", true, 300000},
      {"0", true, 0},
      {"4294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"99999999999999999999999", false, 0},
      {"12k", false, 0},
      {"", false, 0},
      {" 12", false, 0},
      {"-1", false, 0},
  };
  for (const Case& c : cases) {
    if (c.value) {
      setenv("KT9LOC_MEMORY", c.value, 1);
    } else {
      unsetenv("KT9LOC_MEMORY");
    }
    // No case expects 7, so a success that left the figure unwritten would show.
    uint32_t bytes = 7;
    std::string err;
    EXPECT_EQ(free_memory(&bytes, &err), c.ok) << (c.value ? c.value : "unset");
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes);
    } else {
      EXPECT_NE(err.find("KT9LOC_MEMORY"), std::string::npos);
    }
  }
  unsetenv("KT9LOC_MEMORY");
}

TEST(Environment, ExactNamesAndBothListSeparators) {
  setenv("KT9_TEST_VAR", "x", 1);
  EXPECT_STREQ(env_get("KT9_TEST_VAR"), "x");
  EXPECT_EQ(env_get("kt9_test_var"), nullptr);
  unsetenv("KT9_TEST_VAR");
  using V = std::vector<std::string>;
  EXPECT_EQ(split_dir_list("/a:/b;c"), (V{"/a", "/b", "c"}));
  // The empty element between the two semicolons stays, while the final colon only closes "b".
  EXPECT_EQ(split_dir_list("a;;b:"), (V{"a", "", "b"}));
  EXPECT_EQ(split_dir_list(";x"), (V{"", "x"}));
  EXPECT_EQ(split_dir_list(""), V{});
  EXPECT_EQ(split_dir_list(nullptr), V{});
}

TEST(ProgramDir, IsTheFolderOfTheRunningProgram) {
  std::string dir = program_dir();
  // Must stop the test on failure, as back() and front() need a non-empty string.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir.front(), '/');
}

// The exit hook runs once as the program ends, with its context; setting either form
// replaces the other.
TEST(ExitHook, RunsWithItsContextAndReplacesTheOtherForm) {
  int value = 42;
  // The pattern is anchored at both ends, so a line from the replaced hook would fail the match.
  EXPECT_EXIT(
      {
        set_exit_hook([] { fprintf(stderr, "plain\n"); });
        set_exit_hook(
            [](void* context) { fprintf(stderr, "hook %d\n", *static_cast<int*>(context)); },
            &value);
        terminate(7);
      },
      ::testing::ExitedWithCode(7), "^hook 42\n$");
  EXPECT_EXIT(
      {
        set_exit_hook([](void*) { fprintf(stderr, "context\n"); }, &value);
        set_exit_hook([] { fprintf(stderr, "plain\n"); });
        terminate(5);
      },
      ::testing::ExitedWithCode(5), "^plain\n$");
}

}  // namespace
}  // namespace dos
