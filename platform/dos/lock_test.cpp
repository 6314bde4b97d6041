#include "platform/dos/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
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

// Takes the lock of name in a child process, which holds it until it is killed.
pid_t hold_in_child(const std::string& name) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int16_t lock = lock_name(name.c_str());
    const char answer = lock >= 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char answer = 0;
  EXPECT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  ::close(ready[0]);
  ::close(ready[1]);
  return child;
}

TEST(LockTest, ANameIsHeldByOneProcessUnderEverySpellingAndGoesWithIt) {
  const fs::path dir = fs::temp_directory_path() / ("kt9name_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Sub");
  const std::string book = (dir / "Sub" / "BOOK").string();
  const pid_t child = hold_in_child((dir / "sub" / "book").string());
  EXPECT_EQ(lock_name(book.c_str()), LOCK_BUSY);
  EXPECT_EQ(lock_name((dir / "SUB" / "BOOK").string().c_str()), LOCK_BUSY);
  // Another name in the same folder, and the same name in another folder, are free.
  const int16_t other = lock_name((dir / "Sub" / "CHAP3").string().c_str());
  EXPECT_GE(other, 0);
  const int16_t elsewhere = lock_name((dir / "BOOK").string().c_str());
  EXPECT_GE(elsewhere, 0);
  lock_release(other);
  lock_release(elsewhere);
  // The lock goes with the process that held it, however it ended.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const int16_t mine = lock_name(book.c_str());
  ASSERT_GE(mine, 0);
  EXPECT_EQ(lock_name(book.c_str()), mine);  // held twice by one process: one lock
  lock_release(mine);
  lock_release(mine);
  EXPECT_EQ(lock_name((dir / "none" / "BOOK").string().c_str()), LOCK_NONE);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dos
