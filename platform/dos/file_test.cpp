// The file service and the directory search, run on the real disk (in a temporary folder)
// and on the in-memory fake, which must follow the same name rules.
#include "platform/dos/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/memory_fs.h"

namespace dos {
namespace {

// A place to lay out files for one test: what the test sees of it through the service, and
// its exact contents seen from outside.
class World {
 public:
  // World is deleted through a base pointer (the fixture holds a unique_ptr<World>), so the
  // destructor must be virtual: the derived ones remove the temporary folder or put the previous
  // file service back.
  virtual ~World() = default;
  virtual FileSystem& fs() = 0;
  /// The DOS path by which the service reaches rel (a "/"-separated relative path).
  virtual std::string path(const std::string& rel) const = 0;
  // Lays out a file under exactly the name given, so that a test can hold two names differing only
  // in case. A folder in rel must have been made with dir() first, since on disk fopen makes none.
  virtual void file(const std::string& rel, const std::string& bytes) = 0;
  virtual void dir(const std::string& rel) = 0;
  /// Exact names in a folder, sorted.
  virtual std::vector<std::string> names(const std::string& rel) const = 0;
  /// Contents of the entry of exactly that name, or "<none>".
  virtual std::string contents(const std::string& rel) const = 0;
};

// Keeps each test in a fresh folder of the real disk. Files are laid out and inspected with plain
// host calls on host(), so the service under test is never used to check itself.
class DiskWorld : public World {
 public:
  DiskWorld() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/kt9fs.XXXXXX";
    root_ = mkdtemp(tmpl);
  }
  ~DiskWorld() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    // ADD_FAILURE and not an ASSERT macro: the latter return from the function, which gtest does
    // not allow in a destructor.
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << root_;
  }
  // This is the real disk only while no fake is installed, which is why MemoryWorld must restore
  // the previous service when its test ends.
  FileSystem& fs() override { return file_system(); }
  // The path is absolute, so the root's length counts toward PATH_MAX_LEN.
  std::string path(const std::string& rel) const override { return root_ + "/" + rel; }
  void file(const std::string& rel, const std::string& bytes) override {
    FILE* f = fopen(host(rel).c_str(), "wb");
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes on
    // running.
    ASSERT_NE(f, nullptr) << rel;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  void dir(const std::string& rel) override { mkdir(host(rel).c_str(), 0777); }
  std::vector<std::string> names(const std::string& rel) const override {
    std::vector<std::string> out;
    DIR* d = opendir(host(rel).c_str());
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (d == nullptr) return out;
    while (struct dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    }
    closedir(d);
    // readdir returns entries in no fixed order. The sort is by byte value, so upper case comes
    // before lower case: "New.Txt" before "report.bod".
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string contents(const std::string& rel) const override {
    FILE* f = fopen(host(rel).c_str(), "rb");
    // The marker keeps a missing file apart from an empty one, which gives "".
    if (f == nullptr) return "<none>";
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

 private:
  std::string root_;
};

class MemoryWorld : public World {
 public:
  // The fake is also installed as the current service, so the file_* wrappers reach it too. mem_
  // is already constructed when the body runs, so its address is good to hand out.
  MemoryWorld() { previous_ = set_file_system(&mem_); }
  // The body runs before the members are destroyed, so the current service never points at a dead
  // mem_. previous_ is not null even when nothing was installed before, because set_file_system
  // returns the service that was in use.
  ~MemoryWorld() override { set_file_system(previous_); }
  FileSystem& fs() override { return mem_; }
  // The fake has no root folder: rel is the whole path, and path("") is the empty string.
  std::string path(const std::string& rel) const override { return rel; }
  void file(const std::string& rel, const std::string& bytes) override {
    mem_.add_file(rel, bytes);
  }
  void dir(const std::string& rel) override { mem_.add_dir(rel); }
  std::vector<std::string> names(const std::string& rel) const override {
    std::vector<std::string> out;
    std::string prefix = rel.empty() ? "" : rel + "/";
    for (const std::string& f : mem_.files()) {
      // Keeps direct children only. With prefix "Sub/", "Sub/f.txt" gives "f.txt", while
      // "Sub/Deep/x.txt" has another "/" after the prefix and is left out. The prefix is compared
      // with regard to case.
      if (f.compare(0, prefix.size(), prefix) == 0 &&
          f.find('/', prefix.size()) == std::string::npos) {
        out.push_back(f.substr(prefix.size()));
      }
    }
    return out;
  }
  std::string contents(const std::string& rel) const override {
    // The exact name is looked for in the list first because get_file itself ignores case. Asking
    // it directly would hide a file stored under the wrong spelling.
    for (const std::string& f : mem_.files()) {
      if (f == rel) {
        std::string bytes;
        mem_.get_file(f, &bytes);
        return bytes;
      }
    }
    return "<none>";
  }
  MemoryFileSystem& mem() { return mem_; }

 private:
  MemoryFileSystem mem_;
  FileSystem* previous_ = nullptr;
};

// Each TEST_P below runs once per parameter, on the disk and on the fake, with the same
// expectations. Tests reach files through p() and fs(), and check the outcome from outside through
// w().
class FileRules : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The parameter is a const char*, so it is made a std::string to compare the text and not the
    // addresses.
    if (std::string(GetParam()) == "disk") {
      world_ = std::make_unique<DiskWorld>();
    } else {
      world_ = std::make_unique<MemoryWorld>();
    }
  }
  World& w() { return *world_; }
  FileSystem& fs() { return world_->fs(); }
  std::string p(const std::string& rel) { return world_->path(rel); }

  // Reads through the service until a read returns 0 or less, so an error in mid-file looks like
  // its end. A file that does not open gives "<closed>", which differs from an empty file's "".
  std::string read_all(const std::string& rel) {
    int16_t h = fs().open(p(rel).c_str(), OPEN_READ);
    if (h < FIRST_HANDLE) return "<closed>";
    std::string out;
    // A buffer this small makes longer contents take several reads, so the position has to advance
    // correctly from one to the next.
    char buf[7];
    int32_t n;
    while ((n = fs().read(h, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    fs().close(h);
    return out;
  }
  bool write_file(const std::string& rel, const std::string& bytes) {
    int16_t h = fs().create(p(rel).c_str());
    if (h < FIRST_HANDLE) return false;
    int32_t n = fs().write(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // close comes first in the condition so that the handle is given back even when the write came
    // up short; either failure gives false.
    return fs().close(h) == 0 && n == static_cast<int32_t>(bytes.size());
  }
  // Names a search finds, each with "/" appended for a directory.
  std::vector<std::string> search(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> out;
    FindState st;
    FindEntry e;
    // find_first already delivers the first entry, so the body runs before find_next is called.
    // Both share st, which carries the search from one entry to the next.
    for (int r = fs().find_first(p(pattern).c_str(), mask, &st, &e); r == 0;
         r = fs().find_next(&st, &e)) {
      out.push_back(std::string(e.name) + ((e.attribute & ATTR_DIRECTORY) ? "/" : ""));
    }
    return out;
  }

  // Built in SetUp and destroyed with the fixture, so no test sees the files or the installed
  // service of another.
  std::unique_ptr<World> world_;
};

using Names = std::vector<std::string>;

TEST_P(FileRules, NamesResolveWithoutRegardToCase) {
  w().dir("Sub");
  w().file("Sub/report.$tc", "toc");
  w().file("ab.txt", "lower");
  w().file("AB.TXT", "upper");
  EXPECT_EQ(read_all("SUB/REPORT.$TC"), "toc");
  EXPECT_EQ(read_all("sub\\Report.$Tc"), "toc");
  // The exact name wins; otherwise the first name in byte order.
  EXPECT_EQ(read_all("ab.txt"), "lower");
  EXPECT_EQ(read_all("AB.TXT"), "upper");
  // Neither file is spelled this way. "AB.TXT" wins because its second byte, B (0x42), sorts
  // before b (0x62), and its first, A (0x41), before a (0x61).
  EXPECT_EQ(read_all("Ab.Txt"), "upper");
  EXPECT_EQ(read_all("nosuch/report.$tc"), "<closed>");
}

TEST_P(FileRules, CreateReplacesTheFileOfAnotherCase) {
  w().file("report.bod", "old contents");
  // The new contents are shorter than the old, so a create that failed to empty the file would
  // leave a visible tail.
  ASSERT_TRUE(write_file("REPORT.BOD", "new"));
  // The file keeps its spelling on disk. A second entry "REPORT.BOD" here would mean that create
  // had not resolved the name.
  EXPECT_EQ(w().names(""), (Names{"report.bod"}));
  EXPECT_EQ(w().contents("report.bod"), "new");
  // A new name keeps the case it is written in.
  ASSERT_TRUE(write_file("New.Txt", "x"));
  EXPECT_EQ(w().names(""), (Names{"New.Txt", "report.bod"}));
  // A folder that is not there is not made.
  EXPECT_EQ(fs().create(p("nodir/a.txt").c_str()), CLOSED);
}

// The exclusive create that two runs use to claim work files: an existing name, in any case,
// is refused and left as it was.
TEST_P(FileRules, CreateNewRefusesAnExistingFile) {
  w().file("output.$$a", "taken");
  EXPECT_EQ(fs().create_new(p("OUTPUT.$$A").c_str()), CLOSED);
  EXPECT_EQ(w().contents("output.$$a"), "taken");
  int16_t h = fs().create_new(p("OUTPUT.$$b").c_str());
  ASSERT_NE(h, CLOSED);
  EXPECT_EQ(fs().write(h, "new", 3), 3);
  EXPECT_EQ(fs().close(h), 0);
  EXPECT_EQ(w().contents("OUTPUT.$$b"), "new");
  // The file just made by create_new counts as existing as well, again under another case.
  EXPECT_EQ(fs().create_new(p("output.$$B").c_str()), CLOSED);
  EXPECT_EQ(fs().create_new(p("nodir/a.txt").c_str()), CLOSED);
}

TEST_P(FileRules, HandlesStartAtFiveAndReadsComeShortAtTheEnd) {
  w().file("ten.bin", "0123456789");
  int16_t a = fs().open(p("ten.bin").c_str(), OPEN_READ);
  int16_t b = fs().open(p("TEN.BIN").c_str(), OPEN_READ_WRITE);
  EXPECT_EQ(a, FIRST_HANDLE);
  EXPECT_EQ(b, FIRST_HANDLE + 1);
  char buf[100];
  EXPECT_EQ(fs().read(a, buf, 4), 4);
  // 100 bytes are asked for, but only 6 of the 10 are left after the first read. A short count is
  // no error; the next read returns 0 for the end.
  EXPECT_EQ(fs().read(a, buf, sizeof buf), 6);
  EXPECT_EQ(memcmp(buf, "456789", 6), 0);
  EXPECT_EQ(fs().read(a, buf, sizeof buf), 0);
  EXPECT_EQ(fs().close(a), 0);
  // A handle that is already closed is refused by close and read alike, just as CLOSED is.
  EXPECT_EQ(fs().close(a), -1);
  EXPECT_EQ(fs().read(a, buf, 1), -1);
  EXPECT_EQ(fs().close(CLOSED), -1);
  // The lowest free handle is given out again.
  EXPECT_EQ(fs().open(p("ten.bin").c_str(), OPEN_READ), FIRST_HANDLE);
  // A file opened for reading only refuses writes.
  EXPECT_EQ(fs().write(FIRST_HANDLE, "x", 1), -1);
  fs().close(FIRST_HANDLE);
  fs().close(b);
}

TEST_P(FileRules, SeekMovesWithinThirtyTwoBitPositions) {
  w().file("f.bin", "abcdef");
  int16_t h = fs().open(p("f.bin").c_str(), OPEN_READ_WRITE);
  ASSERT_GE(h, FIRST_HANDLE);
  EXPECT_EQ(fs().seek(h, 0, SEEK_FROM_END), 6);
  // From the end at 6, two back is 4, where "e" stands. Reading it moves the position to 5, the
  // value checked after the refused seeks.
  EXPECT_EQ(fs().seek(h, -2, SEEK_FROM_CURRENT), 4);
  char c;
  EXPECT_EQ(fs().read(h, &c, 1), 1);
  EXPECT_EQ(c, 'e');
  EXPECT_EQ(fs().seek(h, -1, SEEK_FROM_START), -1);
  // 6 + INT32_MAX does not fit the signed 32-bit position that seek returns, so the move is
  // refused and does not wrap round.
  EXPECT_EQ(fs().seek(h, INT32_MAX, SEEK_FROM_END), -1);
  EXPECT_EQ(fs().seek(h, 0, SEEK_FROM_CURRENT), 5);  // a refused seek leaves the position
  // Moving past the end is allowed and does not lengthen the file by itself. The write at 8 then
  // makes it 9 bytes, with zeros at 6 and 7.
  EXPECT_EQ(fs().seek(h, 8, SEEK_FROM_START), 8);
  EXPECT_EQ(fs().write(h, "Z", 1), 1);
  fs().close(h);
  // The length is given because a string built from the bare literal would stop at the first zero
  // byte.
  EXPECT_EQ(w().contents("f.bin"), std::string("abcdef\0\0Z", 9));
}

// Each handle has a position of its own, also on one file; a seek from the end sees what
// another handle has written, and a short read moves the position only by what it read.
TEST_P(FileRules, EachHandleKeepsItsOwnPosition) {
  w().file("f.bin", "abcdef");
  const int16_t a = fs().open(p("f.bin").c_str(), OPEN_READ_WRITE);
  const int16_t b = fs().open(p("F.BIN").c_str(), OPEN_READ);
  ASSERT_GE(a, FIRST_HANDLE);
  ASSERT_GE(b, FIRST_HANDLE);
  char buf[16];
  EXPECT_EQ(fs().read(b, buf, 2), 2);
  EXPECT_EQ(fs().seek(a, 6, SEEK_FROM_START), 6);
  EXPECT_EQ(fs().write(a, "gh", 2), 2);
  // a wrote 2 bytes at 6 and stands at 8, while b stays at 2, where its own read left it.
  EXPECT_EQ(fs().seek(a, 0, SEEK_FROM_CURRENT), 8);
  EXPECT_EQ(fs().seek(b, 0, SEEK_FROM_CURRENT), 2);
  // The end is now 8 because of what a wrote, so 3 back is 5. The read then gets 3 of the 16 bytes
  // asked for and leaves b at 8.
  EXPECT_EQ(fs().seek(b, -3, SEEK_FROM_END), 5);
  EXPECT_EQ(fs().read(b, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "fgh");
  EXPECT_EQ(fs().seek(b, 0, SEEK_FROM_CURRENT), 8);
  EXPECT_EQ(fs().seek(a, 1, SEEK_FROM_START), 1);
  EXPECT_EQ(fs().write(a, "B", 1), 1);
  // 8 - 7 is 1, the byte a has just overwritten. b must read the new "B" there and not a copy kept
  // from before.
  EXPECT_EQ(fs().seek(b, -7, SEEK_FROM_CURRENT), 1);
  EXPECT_EQ(fs().read(b, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "Bc");
  fs().close(a);
  fs().close(b);
  EXPECT_EQ(w().contents("f.bin"), "aBcdefgh");
}

TEST_P(FileRules, EveryComponentResolvesOnItsOwn) {
  // Folders are made from the outside in, because mkdir makes only the last component of a path.
  w().dir("Sub");
  w().dir("Sub/Deep");
  w().file("Sub/Deep/x.txt", "x");
  // The spellings mix exact and differing components, so a match that is exact in one folder must
  // not decide how the next component is looked up.
  for (const char* path : {"SUB/DEEP/X.TXT", "Sub/Deep/X.TXT", "sub/Deep/x.txt", "Sub/DEEP/x.txt"})
    EXPECT_EQ(read_all(path), "x") << path;
  // The existing folders are matched without regard to case; only the missing last component keeps
  // its spelling as written. Otherwise the new file would not land in "Sub/Deep".
  ASSERT_TRUE(write_file("SUB/deep/New.txt", "new"));
  EXPECT_EQ(w().names("Sub/Deep"), (Names{"New.txt", "x.txt"}));
  EXPECT_EQ(search("sub/DEEP/*.TXT", 0), (Names{"New.txt", "x.txt"}));
  EXPECT_EQ(fs().remove(p("sub/deep/NEW.TXT").c_str()), 0);
  EXPECT_EQ(w().names("Sub/Deep"), (Names{"x.txt"}));
}

// Two searches in two folders, taken in turns: each goes on in its own folder, and each
// entry describes the file of its own folder.
TEST_P(FileRules, SearchesOfTwoFoldersGoOnSideBySide) {
  w().dir("one");
  w().dir("two");
  // Both folders hold the same names but files of different sizes, 1 and 2 bytes. An entry
  // described from the wrong folder therefore shows up in its size.
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
    w().file(std::string("one/") + n, "1");
    w().file(std::string("two/") + n, "22");
  }
  FindState s1, s2;
  FindEntry e1, e2;
  ASSERT_EQ(fs().find_first(p("one/*.*").c_str(), 0, &s1, &e1), 0);
  ASSERT_EQ(fs().find_first(p("two/*.*").c_str(), 0, &s2, &e2), 0);
  std::string seen;
  for (int k = 0; k < 3; ++k) {
    seen += std::string(e1.name) + ":" + std::to_string(e1.size) + " ";
    seen += std::string(e2.name) + ":" + std::to_string(e2.size) + " ";
    // Three files each: the entries were written to seen before this call overwrites them. The
    // moves after the first and second succeed, and the one after the third finds nothing left.
    EXPECT_EQ(fs().find_next(&s1, &e1), k < 2 ? 0 : -1);
    EXPECT_EQ(fs().find_next(&s2, &e2), k < 2 ? 0 : -1);
  }
  EXPECT_EQ(seen, "a.txt:1 a.txt:2 b.txt:1 b.txt:2 c.txt:1 c.txt:2 ");
}

TEST_P(FileRules, PathsThatCannotBeResolvedAreNotFound) {
  w().dir("sub");
  w().file("a.txt", "a");
  // Makes the whole path exactly PATH_MAX_LEN + 1 characters, one too many, whatever the length of
  // the root. On disk the 18 characters of root and "/" leave 243 for the name, so it is the
  // service's path limit that is tested here.
  std::string long_name(PATH_MAX_LEN + 1 - p("").size(), 'x');
  struct Case {
    std::string path;
  } cases[] = {
      {"C:" + p("a.txt")},
      {"c:a.txt"},
      {p(long_name)},
      {p("sub")},  // a folder is no file
      {p("")},
      {""},
  };
  // Each path goes through create and remove as well as open, since a path wrongly accepted there
  // could make a file or take the folder away.
  for (const Case& c : cases) {
    EXPECT_EQ(fs().open(c.path.c_str(), OPEN_READ), CLOSED) << c.path;
    EXPECT_EQ(fs().create(c.path.c_str()), CLOSED) << c.path;
    EXPECT_EQ(fs().remove(c.path.c_str()), -1) << c.path;
  }
  EXPECT_EQ(fs().open(nullptr, OPEN_READ), CLOSED);
  // Nothing was cut down to a shorter name and made.
  Names left = w().names("");
  // The disk world lists folders along with files. Erasing the name does nothing if it is not in
  // the list, so one expectation serves both worlds.
  std::erase(left, "sub");
  EXPECT_EQ(left, (Names{"a.txt"}));
}

TEST_P(FileRules, DeleteFindsTheFileWithoutRegardToCase) {
  w().file("x.txt", "x");
  EXPECT_EQ(fs().remove(p("X.TXT").c_str()), 0);
  EXPECT_EQ(w().names(""), Names{});
  EXPECT_EQ(fs().remove(p("X.TXT").c_str()), -1);
}

TEST_P(FileRules, RenameRefusesAnotherFileButReplaceTakesItsPlace) {
  w().file("a.txt", "A");
  w().file("b.txt", "B");
  EXPECT_EQ(fs().rename(p("a.txt").c_str(), p("B.TXT").c_str()), -1);
  EXPECT_EQ(w().contents("a.txt"), "A");
  EXPECT_EQ(w().contents("b.txt"), "B");
  // A case variant of the same file is allowed and takes the new spelling.
  EXPECT_EQ(fs().rename(p("a.txt").c_str(), p("A.TXT").c_str()), 0);
  EXPECT_EQ(w().names(""), (Names{"A.TXT", "b.txt"}));
  EXPECT_EQ(fs().rename(p("a.txt").c_str(), p("c.bak").c_str()), 0);
  EXPECT_EQ(w().names(""), (Names{"b.txt", "c.bak"}));
  EXPECT_EQ(fs().rename(p("nosuch").c_str(), p("d.txt").c_str()), -1);
  // replace resolves the target so that the old file is the one replaced.
  EXPECT_EQ(fs().replace(p("C.BAK").c_str(), p("B.TXT").c_str()), 0);
  // Had the target been taken as typed, a disk that tells case apart would now hold both "B.TXT"
  // and "b.txt".
  EXPECT_EQ(w().names(""), (Names{"b.txt"}));
  EXPECT_EQ(w().contents("b.txt"), "A");
}

TEST_P(FileRules, SearchMatchesAsDosDoes) {
  w().file("a.txt", "1");
  w().file("AB.TXT", "12");
  w().file("abc.txt", "123");
  w().file("README", "");
  w().file("b.c", "");
  w().dir("SUB");
  // A "?" at the end of a part also matches nothing, so "A?.TXT" finds "a.txt" and "AB.TXT" but
  // not "abc.txt". A pattern without an extension, as "*" or "*.", finds only names without one.
  // Results come in byte order, and folders only when the mask asks for them.
  struct Case {
    const char* pattern;
    uint8_t mask;
    Names found;
  } cases[] = {
      {"*.*", 0, {"AB.TXT", "README", "a.txt", "abc.txt", "b.c"}},
      {"*.*", ATTR_DIRECTORY, {"AB.TXT", "README", "SUB/", "a.txt", "abc.txt", "b.c"}},
      {"*.TXT", 0, {"AB.TXT", "a.txt", "abc.txt"}},
      {"A?.TXT", 0, {"AB.TXT", "a.txt"}},
      {"?.?", 0, {"b.c"}},
      {"*", 0, {"README"}},
      {"*.", 0, {"README"}},
      {"a*x.t*", 0, {"AB.TXT", "a.txt", "abc.txt"}},  // what follows "*" in a part is ignored
      {"readme", 0, {"README"}},
      {"nothing.*", 0, {}},
      {"a.b.c", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search(c.pattern, c.mask), c.found) << c.pattern;
}

TEST_P(FileRules, OnlyEightThreeNamesAreVisible) {
  for (const char* n : {"longname1.txt", "a.text", "two.dots.x", "sp ace.txt", "plus+.txt", "name.",
                        "ok!#$%&'.()-", "@^_`{}~.x"}) {
    w().file(n, "");
  }
  // Every mask bit is set, so the other files are missing because of their names and not their
  // attributes. "ok!#$%&'" is exactly 8 characters and "()-" exactly 3, the longest parts that are
  // allowed.
  EXPECT_EQ(search("*.*", 0xFF), (Names{"@^_`{}~.x", "ok!#$%&'.()-"}));
}

TEST_P(FileRules, NamesNoSearchListsAreFoundApart) {
  for (const char* n : {"longname1.txt", "my file.txt", "OK.TXT", ".hidden-name", "name."})
    w().file(n, "");
  w().dir("long-folder-name");
  w().dir("Sub");
  w().file("Sub/meeting-notes-2024.txt", "");
  std::vector<std::string> names;
  ASSERT_EQ(fs().find_unlisted(p("*.*").c_str(), &names), 0);
  // Files only, sorted; the 8.3 names and the host's hidden names are not among them.
  EXPECT_EQ(names, (Names{"longname1.txt", "my file.txt", "name."}));
  // The only file in the folder ends in ".txt" and is still returned, which shows that the "*.DOC"
  // pattern is not applied.
  ASSERT_EQ(fs().find_unlisted(p("SUB/*.DOC").c_str(), &names), 0);
  EXPECT_EQ(names, (Names{"meeting-notes-2024.txt"}));
  EXPECT_EQ(fs().find_unlisted(p("nosuch/*.*").c_str(), &names), -1);
  // names still held the result of the call before, so a failing call must clear it and not merely
  // return -1.
  EXPECT_EQ(names, Names{});
}

TEST_P(FileRules, DotNamesAndFoldersNamedWhole) {
  w().dir("Sub");
  w().file("Sub/f.txt", "");
  // Wildcards never list "." and "..", even with the hidden bit.
  EXPECT_EQ(search("sub/*.*", ATTR_DIRECTORY | ATTR_HIDDEN), (Names{"f.txt"}));
  EXPECT_EQ(search("sub/.", ATTR_DIRECTORY), (Names{"./"}));
  EXPECT_EQ(search("sub/..", ATTR_DIRECTORY), (Names{"../"}));
  // "." and ".." are directories too, so naming them outright finds nothing unless the mask has
  // the directory bit.
  EXPECT_EQ(search("sub/.", 0), Names{});
  // A folder's own path finds the folder, by its name on disk.
  EXPECT_EQ(search("SUB", ATTR_DIRECTORY), (Names{"Sub/"}));
  EXPECT_EQ(search("SUB", 0), Names{});
  EXPECT_EQ(search("nosuch/*.*", ATTR_DIRECTORY), Names{});
  // A path ending in a separator has an empty last component. It does not stand for the folder,
  // unlike the path "SUB" without one.
  EXPECT_EQ(search("sub/", ATTR_DIRECTORY), Names{});
}

TEST_P(FileRules, SearchEntryHoldsSizeAndAttribute) {
  w().file("data.bin", "12345");
  FindState st;
  FindEntry e;
  ASSERT_EQ(fs().find_first(p("DATA.BIN").c_str(), 0, &st, &e), 0);
  EXPECT_STREQ(e.name, "data.bin");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attribute, 0);
  EXPECT_EQ(fs().find_next(&st, &e), -1);
  // A finished search stays finished: asking again must neither start over nor repeat the last
  // entry.
  EXPECT_EQ(fs().find_next(&st, &e), -1);
}

// The lambda makes the parameter the suffix of each test name, so a failure shows "disk" or
// "memory" and not an index.
INSTANTIATE_TEST_SUITE_P(DiskAndMemory, FileRules, ::testing::Values("disk", "memory"),
                         [](const auto& param_info) { return std::string(param_info.param); });

TEST(NameRules, EightThreeNamesAndWildcards) {
  // Name and extension are matched apart. "*.T?T" refuses "A.TT" because "?" takes the second T
  // and none is left for the last one. "A.TXXT" and "not valid" fail whatever the pattern, being
  // no 8.3 names. Bytes above 0x7F are ordinary name characters.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "NAME", true},
      {"*.*", "A.B", true},
      {"*", "A.B", false},
      {"*.B", "a.b", true},
      {"A?", "A", true},
      {"A?", "AB", true},
      {"A?", "ABC", false},
      {"??????????", "ABCDEFGH", false},
      {"ABCDEFGH.TXT", "abcdefgh.txt", true},
      {"ABCDEFGHI.TXT", "ABCDEFGH.TXT", false},  // a pattern is never cut to fit
      {"*.T?T", "A.TXT", true},
      {"*.T?T", "A.TT", false},
      {"*.T?T", "A.TXXT", false},
      {"\x82*.*", "\x82tude", true},
      {"*.*", "not valid", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
  for (const char* ok :
       {"A", "ABCDEFGH.TXT", "kt9loc.###", "kt9loc.@@@", "REPORT.$TC", "\x82.\xff"}) {
    EXPECT_TRUE(is_dos_name(ok)) << ok;
  }
  // "A." is refused because its dot has no extension after it, and ".profile" because nothing
  // stands before the dot.
  for (const char* bad : {"", ".", "..", ".profile", "ABCDEFGHI", "A.TEXT", "A.", "A B", "A+B",
                          "A.B.C", "A*", "A?"}) {
    EXPECT_FALSE(is_dos_name(bad)) << bad;
  }
}

// Disk only: what the host has and the fake cannot show.
class DiskOnly : public ::testing::Test {
 protected:
  // Held as a DiskWorld and not as a World, because these tests need host() to prepare things the
  // service itself does not offer, such as links, pipes and time stamps.
  DiskWorld w;
};

TEST_F(DiskOnly, DateAndTimeWordsInLocalTime) {
  const char* old_tz = getenv("TZ");
  // The value is copied because setenv may invalidate the string getenv returned. old_tz itself is
  // used later only as a flag.
  std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // The words pack year - 1980, month and day, and hour, minute and half seconds. Second 8 is
  // stored as 4, and 59 as 29, which reads back as 58; hence the 23:59:58 of the upper limit.
  struct Case {
    time_t when;
    uint16_t date, time;
  } cases[] = {
      // 2021-03-04 05:06:08
      {1614834368, (41 << 9) | (3 << 5) | 4, (5 << 11) | (6 << 5) | 4},
      // 1975-06-01: before 1980 counts as 1980-01-01 00:00:00
      {170899200, (0 << 9) | (1 << 5) | 1, 0},
      // 2110-01-01: after 2107 counts as 2107-12-31 23:59:58
      {4417977600LL, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    w.file("t.txt", "");
    // Set after the file is written, since writing would move its time to the present.
    struct timeval tv[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimes(w.host("t.txt").c_str(), tv), 0);
    FindState st;
    FindEntry e;
    ASSERT_EQ(find_first(w.path("t.txt").c_str(), 0, &st, &e), 0);
    EXPECT_EQ(e.date, c.date) << c.when;
    EXPECT_EQ(e.time, c.time) << c.when;
  }
  // An empty TZ is not the same as none at all, so a variable that was not set has to be removed
  // again and not set to "".
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(DiskOnly, FilesOfFourGibibytesAndNonFilesAreRefused) {
  int fd = open(w.host("huge.bin").c_str(), O_CREAT | O_WRONLY, 0666);
  ASSERT_GE(fd, 0);
  // 2^32 bytes is one more than the largest value the 32-bit size of a FindEntry can hold.
  ASSERT_EQ(ftruncate(fd, 1LL << 32), 0);  // sparse: takes no room
  close(fd);
  // Opening a pipe for reading normally waits until someone opens it for writing, so a service
  // that did not guard against this would stall the test.
  ASSERT_EQ(mkfifo(w.host("pipe.p").c_str(), 0666), 0);
  w.file("small.bin", "s");
  EXPECT_EQ(file_open(w.path("huge.bin").c_str(), OPEN_READ), CLOSED);
  EXPECT_EQ(file_open(w.path("pipe.p").c_str(), OPEN_READ), CLOSED);  // and does not hang
  FindState st;
  FindEntry e;
  // "huge.bin" and "pipe.p" are valid 8.3 names, so it is their size and kind that keep them out
  // of the listing.
  ASSERT_EQ(find_first(w.path("*.*").c_str(), 0, &st, &e), 0);
  EXPECT_STREQ(e.name, "small.bin");
  EXPECT_EQ(find_next(&st, &e), -1);
}

TEST_F(DiskOnly, ReadOnlyFilesAreMarked) {
  // Permission bits do not stop root from writing, so mode 0444 would not make the file read-only
  // for it.
  if (geteuid() == 0) GTEST_SKIP() << "every file is writable by root";
  w.file("ro.txt", "");
  chmod(w.host("ro.txt").c_str(), 0444);
  FindState st;
  FindEntry e;
  ASSERT_EQ(find_first(w.path("ro.txt").c_str(), 0, &st, &e), 0);
  EXPECT_EQ(e.attribute, ATTR_READ_ONLY);
}

TEST_F(DiskOnly, ReplaceIsRefusedOverAFolder) {
  w.file("a.txt", "a");
  w.dir("D.TXT");
  // "d.txt" resolves to the folder "D.TXT". The refusal must leave the source in place, which the
  // next check confirms.
  EXPECT_EQ(file_replace(w.path("a.txt").c_str(), w.path("d.txt").c_str()), -1);
  EXPECT_EQ(w.contents("a.txt"), "a");
}

TEST_F(DiskOnly, CreatingNeverWritesThroughASymbolicLink) {
  w.file("outside.txt", "keep");
  ASSERT_EQ(symlink(w.host("outside.txt").c_str(), w.host("BOOK.$tc").c_str()), 0);
  // The name matches the link itself. Following it would empty the file it points to before a
  // single byte was written.
  EXPECT_EQ(file_create(w.path("book.$tc").c_str()), CLOSED);
  EXPECT_EQ(file_create_new(w.path("BOOK.$TC").c_str()), CLOSED);
  EXPECT_EQ(w.contents("outside.txt"), "keep");
  // A stale link removed first, the name is free for a file of the program's own.
  ASSERT_EQ(file_delete(w.path("BOOK.$tc").c_str()), 0);
  EXPECT_EQ(w.contents("outside.txt"), "keep");
  int16_t h = file_create_new(w.path("BOOK.$tc").c_str());
  ASSERT_NE(h, CLOSED);
  file_close(h);
  struct stat st;
  // lstat looks at the entry itself. stat would follow a link and report a regular file even if
  // the link were still there.
  ASSERT_EQ(lstat(w.host("BOOK.$tc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Memory only: the faults that tests of the programs inject.
TEST(MemoryFaults, WritesReadsCreatesAndRenamesFailOnRequest) {
  // The fake is called directly and never installed, so the current service stays as it is.
  MemoryFileSystem m;
  m.add_file("DIR/In.Doc", "abcdef", 0x1234, 0x5678, true);
  FindState st;
  FindEntry e;
  ASSERT_EQ(m.find_first("dir\\*.*", 0, &st, &e), 0);
  EXPECT_STREQ(e.name, "In.Doc");
  EXPECT_EQ(e.attribute, ATTR_READ_ONLY);
  EXPECT_EQ(e.date, 0x1234);
  EXPECT_EQ(e.time, 0x5678);
  EXPECT_EQ(m.open("dir/in.doc", OPEN_READ_WRITE), CLOSED);  // read-only

  int16_t h = m.create("out.txt");
  // The first write goes through whole and the second stops after 2 of its 6 bytes, as on a full
  // disk. The later setting (0, -1) makes the third fail outright with nothing written.
  m.fail_writes_from(1, 2);
  EXPECT_EQ(m.write(h, "first", 5), 5);
  EXPECT_EQ(m.write(h, "second", 6), 2);
  m.fail_writes_from(0, -1);
  EXPECT_EQ(m.write(h, "third", 5), -1);
  // Writes that were cut short or failed are counted too.
  EXPECT_EQ(m.write_calls(), 3);
  m.close(h);
  std::string bytes;
  ASSERT_TRUE(m.get_file("OUT.TXT", &bytes));
  // 5 bytes of the first write and 2 of the second; the bytes kept by a short write stay in the
  // file.
  EXPECT_EQ(bytes, "firstse");

  m.clear_faults();
  m.fail_reads_of("Dir\\IN.DOC");
  h = m.open("dir/in.doc", OPEN_READ);
  char buf[8];
  EXPECT_EQ(m.read(h, buf, sizeof buf), -1);
  m.close(h);

  m.fail_creates_of("NEW.TXT");
  EXPECT_EQ(m.create("new.txt"), CLOSED);
  // A refused create must not leave an empty file behind.
  EXPECT_FALSE(m.exists("new.txt"));

  m.fail_renames(true);
  EXPECT_EQ(m.rename("out.txt", "x.txt"), -1);
  EXPECT_EQ(m.replace("out.txt", "dir/in.doc"), -1);
  m.clear_faults();
  // The same rename that failed above now succeeds, so the failure came from the injected fault
  // and did not disturb the files.
  EXPECT_EQ(m.rename("out.txt", "x.txt"), 0);
  EXPECT_EQ(m.files(), (std::vector<std::string>{"DIR/In.Doc", "x.txt"}));
  // Both handles were closed, and the refused open and create must not have used up a slot.
  EXPECT_EQ(m.open_handles(), 0);
}

}  // namespace
}  // namespace dos
