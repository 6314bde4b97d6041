#include "platform/dos/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace dos {
namespace {

namespace fs = std::filesystem;

// True when another open of path could take the lock now (and gives it back at once).
bool free_for_another(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_GE(fd, 0);
  const bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return got;
}

TEST(LockTest, OneLockPerDirectorySharedUnderItsNamesAndGivenUpByTheLastRelease) {
  const fs::path dir = fs::temp_directory_path() / ("kt9lock_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Cat");
  const std::string cat = (dir / "Cat").string();
  const std::string upper = (dir / "CAT").string();
  const std::string dotted = (dir / "cat" / ".").string();

  const int16_t a = lock_acquire(cat.c_str());
  ASSERT_GE(a, 0);
  EXPECT_EQ(lock_acquire(upper.c_str()), a);
  EXPECT_EQ(lock_acquire(dotted.c_str()), a);
  EXPECT_FALSE(free_for_another(dir / "Cat"));
  lock_release(a);
  lock_release(a);
  EXPECT_FALSE(free_for_another(dir / "Cat")) << "one name still holds it";
  lock_release(a);
  EXPECT_TRUE(free_for_another(dir / "Cat"));
  lock_release(a);  // once too often: ignored

  // Held elsewhere: busy, and nothing is kept.
  const int fd = ::open((dir / "Cat").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(lock_acquire(cat.c_str()), LOCK_BUSY);
  ::close(fd);
  const int16_t b = lock_acquire(cat.c_str());
  EXPECT_GE(b, 0);
  lock_release(b);

  EXPECT_EQ(lock_acquire((dir / "none").string().c_str()), LOCK_NONE);
  EXPECT_EQ(lock_acquire(nullptr), LOCK_NONE);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dos
