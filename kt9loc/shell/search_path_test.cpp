#include "kt9loc/shell/search_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"

namespace kt9loc {
namespace {

// Each copy of the file says where it lies, so the test sees which one opened.
class SearchPathTest : public testing::Test {
 protected:
  void SetUp() override {
    dos::set_file_system(&fs_);
    save("DAVUDU", &davudu_);
    save("PATH", &path_);
    unsetenv("DAVUDU");
    unsetenv("PATH");
  }
  void TearDown() override {
    dos::set_file_system(nullptr);
    restore("DAVUDU", davudu_);
    restore("PATH", path_);
  }
  static void save(const char* name, std::string* keep) {
    const char* v = std::getenv(name);
    *keep = v ? std::string(1, '=') + v : "";
  }
  static void restore(const char* name, const std::string& keep) {
    if (keep.empty())
      unsetenv(name);
    else
      setenv(name, keep.c_str() + 1, 1);
  }
  // The place the file opened from, or "" when nothing opened.
  std::string opened(const char* extra) {
    int16_t handle = 7;
    int result = open_on_search_path("vazaz.ovr", extra, &handle);
    if (result != 0) {
      EXPECT_EQ(handle, -1);
      return "";
    }
    char buffer[32] = {};
    dos::file_read(handle, buffer, sizeof buffer - 1);
    dos::file_close(handle);
    return buffer;
  }

  dos::MemoryFileSystem fs_;
  std::string davudu_, path_;
};

TEST_F(SearchPathTest, CurrentDirectoryFirst) {
  fs_.add_file("vazaz.ovr", "current");
  fs_.add_file("p/vazaz.ovr", "path");
  setenv("PATH", "p", 1);
  EXPECT_EQ(opened(""), "current");
}

TEST_F(SearchPathTest, PlacesInOrder) {
  fs_.add_file("d2/vazaz.ovr", "davudu");
  fs_.add_file("x/vazaz.ovr", "extra");
  fs_.add_file("p/vazaz.ovr", "path");
  setenv("PATH", "p", 1);
  setenv("DAVUDU", "d1;d2", 1);
  EXPECT_EQ(opened("x"), "davudu");  // the second element of DAVUDU, before the others
  unsetenv("DAVUDU");
  EXPECT_EQ(opened("y;x;"), "extra");
  EXPECT_EQ(opened("y"), "path");
}

TEST_F(SearchPathTest, ListElements) {
  fs_.add_file("x/vazaz.ovr", "x");
  struct Case {
    const char* list;
    bool found;
  } cases[] = {
      {"x", true},   {"x\\", true}, {"x;", true}, {"y;x", true},
      {"y;", false}, {"", false},   {";", false}, {"y;;z", false},
  };
  for (const Case& c : cases) {
    int16_t handle = -1;
    EXPECT_EQ(open_in_list(c.list, "vazaz.ovr", &handle) == 0, c.found) << c.list;
    if (handle >= 0) dos::file_close(handle);
  }
}

TEST_F(SearchPathTest, EmptyElementTriesTheRoot) {
  // Every element between two separators counts, the empty one included; only a separator
  // at the very end adds nothing.
  fs_.add_file("vazaz.ovr", "root");
  for (const char* list : {"y;;z", "y;;", ";", "y::", ":"}) {
    int16_t handle = -1;
    SearchTrace trace;
    EXPECT_EQ(open_in_list(list, "vazaz.ovr", &handle, SearchPlace::EXTRA, &trace), 0) << list;
    ASSERT_FALSE(trace.empty()) << list;
    EXPECT_EQ(trace.back().candidate, "\\vazaz.ovr") << list;
    dos::file_close(handle);
  }
}

TEST_F(SearchPathTest, TraceNamesEveryPlace) {
  setenv("DAVUDU", "d1", 1);
  setenv("PATH", "p1;p2/;/usr/p3", 1);
  SearchTrace trace;
  int16_t handle = 7;
  EXPECT_EQ(open_on_search_path("vazaz.ovr", "x;", &handle, &trace), -1);
  EXPECT_EQ(handle, -1);
  struct Step {
    const char* candidate;
    SearchPlace place;
  } expected[] = {{"vazaz.ovr", SearchPlace::CURRENT},  {"d1\\vazaz.ovr", SearchPlace::DAVUDU},
                  {"x\\vazaz.ovr", SearchPlace::EXTRA}, {"p1\\vazaz.ovr", SearchPlace::PATH},
                  {"p2/vazaz.ovr", SearchPlace::PATH},  {"/usr/p3/vazaz.ovr", SearchPlace::PATH}};
  // The program's own directory may follow.
  ASSERT_GE(trace.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(trace[i].candidate, expected[i].candidate) << i;
    EXPECT_EQ(trace[i].place, expected[i].place) << i;
    EXPECT_FALSE(trace[i].opened) << i;
  }
}

TEST_F(SearchPathTest, LongHostPaths) {
  fs_.add_file("x/vazaz.ovr", "x");
  EXPECT_EQ(opened(""), "");
  // A directory of 60 characters (a build folder) is no DOS buffer: its file opens.
  std::string deep(60, 'd');
  fs_.add_file(deep + "/vazaz.ovr", "deep");
  EXPECT_EQ(opened(deep.c_str()), "deep");
  // Past the longest DOS path the candidate is skipped, never cut, and the trace says so.
  std::string deeper(dos::PATH_MAX_LEN, 'e');
  SearchTrace trace;
  int16_t handle = -1;
  EXPECT_EQ(open_in_list(deeper.c_str(), "vazaz.ovr", &handle, SearchPlace::EXTRA, &trace), -1);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_TRUE(trace[0].too_long);
  EXPECT_EQ(trace[0].candidate, deeper + "\\vazaz.ovr");
}

}  // namespace
}  // namespace kt9loc
