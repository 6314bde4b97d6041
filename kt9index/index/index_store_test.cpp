/*
 * Exercises the text store by driving its cursor calls and comparing the results with plain
 * strings and with the files left behind. The fixture puts an in-memory file system under the
 * store, so tests can count writes, refuse renames and cut writes short. A store must be set up,
 * created and selected before the cursor calls act on it, and it is closed while the same file
 * system is still in place. Later tests cover saving, injected failures and backup names, and the
 * last one repeats the main path on the real disk.
 */
#include "kt9index/index/index_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kt9index/document/failure.h"
#include "platform/dos/memory_fs.h"

namespace {

// The store calls act on whichever store is selected in the machine, so the fixture keeps its own
// pointer to select it again at the end.
class StoreTest : public ::testing::Test {
 protected:
  StoreMachine stores;
  // The memory file system goes in before any store call, so the work files named under DOCS land
  // in it.
  void SetUp() override {
    previous_ = dos::set_file_system(&fs_);
    fs_.add_dir("DOCS");
    failure_reset(*stores.failure);
  }
  // store_close works on the current store, hence the select first. A test that has closed its
  // store sets store_ to nullptr, which turns both calls into no-ops. The file system goes back
  // last because closing still removes work files from fs_.
  void TearDown() override {
    store_select(stores, store_);
    store_close(stores);
    dos::set_file_system(previous_);
  }

  // Sets up the machinery and creates one store, made current.
  void make_store(int32_t request = 0x4000, int blocks = 4) {
    ASSERT_EQ(store_setup(stores, request, "DOCS\\OUTPUT.$$I", "DOCS\\GOBACK.$$I"), 0);
    int status = -1;
    store_ = store_create(stores, blocks, -1, &status);
    ASSERT_EQ(status, STORE_CREATED);
    ASSERT_NE(store_, nullptr);
    store_select(stores, store_);
  }

  // Each byte goes in before the cursor, which then stands after it: typing "ab" into an empty
  // store ends at position 2.
  void type(const std::string& text) {
    for (char c : text) store_type(stores, static_cast<uint8_t>(c));
  }

  // The whole text, read from position 0 on; the cursor ends at the end.
  std::string read_all() {
    std::string text;
    store_seek(stores, 0);
    // STORE_END has to differ from all 256 byte values, since the random patterns may hold any of
    // them.
    while (store_current(stores) != STORE_END) {
      text += static_cast<char>(store_current(stores));
      store_next(stores);
    }
    return text;
  }

  // EXPECT is used here because gtest's ASSERT macros return without a value and so do not compile
  // in a function that returns a string.
  std::string file(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs_.get_file(path, &bytes)) << path;
    return bytes;
  }

  // The standard fixes the output of mt19937, so a seed gives the same bytes on each run. The text
  // may contain zero bytes and must be handled by length.
  static std::string pattern(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text(n, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    return text;
  }

  dos::MemoryFileSystem fs_;
  dos::FileSystem* previous_ = nullptr;
  // Null when the test has nothing left for TearDown to close.
  Store* store_ = nullptr;
};

// Both work files exist as soon as the store is created, before a byte is typed.
TEST_F(StoreTest, NewStoreIsEmptyWithLetterA) {
  make_store();
  EXPECT_EQ(store_current(stores), STORE_END);
  EXPECT_EQ(store_position(stores), 0);
  EXPECT_EQ(store_letter(stores), 'a');
  EXPECT_TRUE(fs_.exists("DOCS\\OUTPUT.$$a"));
  EXPECT_TRUE(fs_.exists("DOCS\\GOBACK.$$a"));
}

TEST_F(StoreTest, ShortTextStaysInMemoryAndSaveRenamesBehindFile) {
  make_store();
  // One byte less than the 0x4000 requested, which still fits in memory without a write.
  std::string text = pattern(16383, 1);
  type(text);
  EXPECT_EQ(read_all(), text);
  store_seek(stores, 100);
  for (int i = 0; i < 50; ++i) store_previous(stores);
  EXPECT_EQ(store_position(stores), 50);
  EXPECT_EQ(fs_.write_calls(), 0);

  // The cursor stands at 50 here, so the save has to gather the text on both sides of it.
  ASSERT_EQ(store_save(stores, "DOCS\\R.IDX", 0), 0);
  EXPECT_EQ(fs_.write_calls(), 1);  // the behind ring, once
  EXPECT_EQ(file("DOCS\\R.IDX"), text);
  EXPECT_FALSE(fs_.exists("DOCS\\OUTPUT.$$a"));
  EXPECT_FALSE(fs_.exists("DOCS\\R.BAK"));
  store_close(stores);
  store_ = nullptr;
  // The behind file has become the index and the close has removed the ahead file. The listing
  // gives paths with forward slashes.
  EXPECT_EQ(fs_.files(), std::vector<std::string>{"DOCS/R.IDX"});
  EXPECT_EQ(fs_.open_handles(), 0);
}

// STORE_BEGIN is a state in front of the first byte that still reports position 0. The first
// store_next only leaves that state, so it takes two to get from there to position 1.
TEST_F(StoreTest, PreviousAtStartGivesBeginThenFirstByteWithoutMoving) {
  make_store();
  type("ab");
  store_seek(stores, 0);
  store_previous(stores);
  EXPECT_EQ(store_current(stores), STORE_BEGIN);
  EXPECT_EQ(store_position(stores), 0);
  store_next(stores);
  EXPECT_EQ(store_current(stores), 'a');
  EXPECT_EQ(store_position(stores), 0);
  store_next(stores);
  EXPECT_EQ(store_current(stores), 'b');
  EXPECT_EQ(store_position(stores), 1);
}

TEST_F(StoreTest, DeleteAndNextAtEndDoNothing) {
  make_store();
  type("ab");
  store_delete(stores);
  store_next(stores);
  EXPECT_EQ(store_current(stores), STORE_END);
  EXPECT_EQ(store_position(stores), 2);
  // A target past the end is cut to the text length, here 2.
  store_seek(stores, 0x7FFFFFFF);
  EXPECT_EQ(store_position(stores), 2);
  EXPECT_EQ(read_all(), "ab");
}

TEST_F(StoreTest, InsertAndDeleteAtCursor) {
  make_store();
  type("ac");
  store_previous(stores);  // on 'c'
  // Unlike typing, an insert leaves the cursor on the new byte: "ac" with the cursor on 'c'
  // becomes "abc" with the cursor on 'b', still at position 1.
  store_insert(stores, 'b');
  EXPECT_EQ(store_current(stores), 'b');
  EXPECT_EQ(store_position(stores), 1);
  store_seek(stores, 0);
  store_delete(stores);
  EXPECT_EQ(store_current(stores), 'b');
  EXPECT_EQ(read_all(), "bc");
}

// Random edits and moves over a text many blocks long, against a plain string; small blocks
// make every operation cross ring and file boundaries often.
TEST_F(StoreTest, RandomEditsMatchModel) {
  // request goes to store_setup and blocks to store_create.
  struct Size {
    int32_t request;
    int blocks;
  };
  for (Size size : {Size{128, 4}, Size{128, 2}, Size{2048, 4}}) {
    // Names the size in a failure message: 128 with 4 blocks shows as 12804.
    SCOPED_TRACE(size.request * 100 + size.blocks);
    make_store(size.request, size.blocks);
    std::mt19937 random(size.request + size.blocks);
    std::string text;
    size_t pos = 0;
    // Models STORE_BEGIN, which the position alone cannot show; it is true only while pos is 0.
    bool begin = false;
    for (int step = 0; step < 60000; ++step) {
      // Typing and inserting take 35 of 100 steps and deleting takes 10, so the text grows by
      // roughly 15000 bytes in 60000 steps. That clears the length check below, which asks for
      // 12288 at the largest request of 2048.
      int op = static_cast<int>(random() % 100);
      uint8_t byte = static_cast<uint8_t>(random());
      if (op < 25) {
        store_type(stores, byte);
        text.insert(pos++, 1, static_cast<char>(byte));
        begin = false;
      } else if (op < 35) {
        store_insert(stores, byte);
        text.insert(pos, 1, static_cast<char>(byte));
        begin = false;
      } else if (op < 45) {
        store_delete(stores);
        if (pos < text.size()) text.erase(pos, 1);
        begin = false;
      } else if (op < 70) {
        store_next(stores);
        if (begin) {
          begin = false;
        } else if (pos < text.size()) {
          ++pos;
        }
      } else if (op < 95) {
        store_previous(stores);
        // Set before pos is lowered: a step back from 1 lands on byte 0, and only a further one
        // gives STORE_BEGIN.
        begin = pos == 0;
        if (pos > 0) --pos;
      } else {
        // The targets reach up to 8 past the end, to test the cut to the text length. The added 9
        // also keeps the divisor above zero when the text is empty.
        int32_t target = op == 99 ? 0x7FFFFFFF : static_cast<int32_t>(random() % (text.size() + 9));
        store_seek(stores, target);
        pos = std::min<size_t>(static_cast<size_t>(target), text.size());
        begin = false;
      }
      // begin is tested first because pos is 0 then and would otherwise select the first byte. The
      // cast keeps bytes from 0x80 up from turning negative where char is signed.
      int expected = begin               ? STORE_BEGIN
                     : pos < text.size() ? static_cast<uint8_t>(text[pos])
                                         : STORE_END;
      ASSERT_EQ(store_current(stores), expected) << "step " << step;
      ASSERT_EQ(store_position(stores), static_cast<int32_t>(pos)) << "step " << step;
    }
    // The block size is the request here: the text spans many blocks, moved many times.
    EXPECT_GT(text.size(), 6u * static_cast<size_t>(size.request));
    EXPECT_GT(fs_.write_calls(), 100);
    EXPECT_EQ(read_all(), text);
    ASSERT_EQ(store_save(stores, "DOCS\\R.IDX", 0), 0);
    EXPECT_EQ(file("DOCS\\R.IDX"), text);
    store_close(stores);
    store_ = nullptr;
    EXPECT_EQ(fs_.open_handles(), 0);
    // The next size starts without an index from this one.
    fs_.remove("DOCS\\R.IDX");
    fs_.remove("DOCS\\R.BAK");
  }
}

TEST_F(StoreTest, BackAndForthAcrossBlockBoundaryKeepsText) {
  make_store();
  std::string text = pattern(40000, 2);
  type(text);
  // Each round steps from 16384 to 16381 and back, so the same block boundary is crossed twice,
  // 200 times over.
  store_seek(stores, 8192 * 2);
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 3; ++i) store_previous(stores);
    for (int i = 0; i < 3; ++i) store_next(stores);
  }
  EXPECT_EQ(store_position(stores), 8192 * 2);
  EXPECT_EQ(store_current(stores), static_cast<uint8_t>(text[8192 * 2]));
  EXPECT_EQ(read_all(), text);
}

// The older backup is dropped and the index being replaced takes its name.
TEST_F(StoreTest, SaveReplacesOlderBackup) {
  fs_.add_file("DOCS\\R.IDX", "previous index");
  fs_.add_file("DOCS\\R.BAK", "older backup");
  make_store();
  type("new index");
  ASSERT_EQ(store_save(stores, "DOCS\\R.IDX", 0), 0);
  EXPECT_EQ(file("DOCS\\R.IDX"), "new index");
  EXPECT_EQ(file("DOCS\\R.BAK"), "previous index");
}

// The behind file once held 24576 bytes; the saved text is shorter and must be copied alone.
TEST_F(StoreTest, SaveOfShrunkTextCopiesExactLength) {
  make_store();
  std::string text = pattern(40000, 3);
  type(text);
  store_seek(stores, 1000);
  // Each delete pulls the rest of the text up to position 1000. Bytes 1000 to 35999 go, which
  // leaves 1000 + 4000 = 5000.
  for (int i = 0; i < 35000; ++i) store_delete(stores);
  text.erase(1000, 35000);
  ASSERT_EQ(store_save(stores, "DOCS\\R.IDX", 0), 0);
  EXPECT_EQ(file("DOCS\\R.IDX"), text);
  store_close(stores);
  store_ = nullptr;
  EXPECT_EQ(fs_.files(), std::vector<std::string>{"DOCS/R.IDX"});
}

// The platform refuses renames: the previous index and its backup stay as they were, and the
// work files go with the store.
TEST_F(StoreTest, FailedRenameKeepsThePreviousIndex) {
  // The first round saves 100 bytes that never left memory; the second saves 1000 bytes left from
  // 40000, which takes the copying path.
  for (bool shrunk : {false, true}) {
    SCOPED_TRACE(shrunk);
    fs_.add_file("DOCS\\R.IDX", "previous index");
    fs_.add_file("DOCS\\R.BAK", "older backup");
    make_store();
    type(pattern(shrunk ? 40000 : 100, 7));
    if (shrunk) {
      store_seek(stores, 10);
      for (int i = 0; i < 39000; ++i) store_delete(stores);
    }
    fs_.fail_renames(true);
    EXPECT_EQ(store_save(stores, "DOCS\\R.IDX", 0), -1);
    // A refused rename shows only in the return value; unlike a short write, it records no
    // failure.
    EXPECT_EQ(run_failure(*stores.failure), 0);
    store_close(stores);
    store_ = nullptr;
    // Renames must work again before the second round.
    fs_.clear_faults();
    EXPECT_EQ(file("DOCS\\R.IDX"), "previous index");
    EXPECT_EQ(file("DOCS\\R.BAK"), "older backup");
    EXPECT_EQ(fs_.files(), (std::vector<std::string>{"DOCS/R.BAK", "DOCS/R.IDX"}));
  }
}

// A short write while the shrunk text is copied leaves the previous index and its backup.
TEST_F(StoreTest, FailedCopyOfShrunkTextKeepsThePreviousIndex) {
  fs_.add_file("DOCS\\R.IDX", "previous index");
  fs_.add_file("DOCS\\R.BAK", "older backup");
  make_store();
  type(pattern(40000, 8));
  store_seek(stores, 10);
  for (int i = 0; i < 39000; ++i) store_delete(stores);
  fs_.fail_writes_from(1, 5);  // the behind ring goes whole, the copy comes up short
  EXPECT_EQ(store_save(stores, "DOCS\\R.IDX", 0), -1);
  EXPECT_EQ(run_failure(*stores.failure), STORE_WRITE_MESSAGE);
  store_close(stores);
  store_ = nullptr;
  EXPECT_EQ(file("DOCS\\R.IDX"), "previous index");
  EXPECT_EQ(file("DOCS\\R.BAK"), "older backup");
  EXPECT_EQ(fs_.files(), (std::vector<std::string>{"DOCS/R.BAK", "DOCS/R.IDX"}));
}

TEST_F(StoreTest, SaveWithReopenGoesOnOnSavedFile) {
  make_store(128, 4);
  std::string text = pattern(3000, 4);
  type(text);
  store_seek(stores, 1234);
  // The last argument 1 keeps the store usable after the save, with the cursor where it was.
  ASSERT_EQ(store_save(stores, "DOCS\\A.IDX", 1), 0);
  EXPECT_EQ(store_position(stores), 1234);
  EXPECT_EQ(store_current(stores), static_cast<uint8_t>(text[1234]));
  type("xyz");
  text.insert(1234, "xyz");
  EXPECT_EQ(read_all(), text);
  ASSERT_EQ(store_save(stores, "DOCS\\B.IDX", 0), 0);
  EXPECT_EQ(file("DOCS\\B.IDX"), text);
  // The edits after the save must not reach A.IDX: it keeps 3000 bytes while B.IDX has 3003.
  EXPECT_EQ(file("DOCS\\A.IDX").size(), 3000u);
}

TEST_F(StoreTest, ShortWriteOfSpilledBlockIsFatal) {
  make_store();
  fs_.fail_writes_from(0, 100);
  // 20000 bytes are more than memory holds, so a block is written, and cut short, while typing.
  type(pattern(20000, 5));
  EXPECT_EQ(run_failure(*stores.failure), STORE_WRITE_MESSAGE);
  // The failed store takes nothing more.
  int32_t stopped_at = store_position(stores);
  // Neither call may move the cursor, so the position is compared with the one noted before them.
  store_type(stores, 'x');
  store_seek(stores, 0);
  EXPECT_EQ(store_position(stores), stopped_at);
  EXPECT_EQ(store_current(stores), STORE_END);
  EXPECT_EQ(store_save(stores, "DOCS\\R.IDX", 0), -1);
  // The refused calls leave the recorded message as it was.
  EXPECT_EQ(run_failure(*stores.failure), STORE_WRITE_MESSAGE);
}

// Every write of a run that spills both ways, saves with copy, reopens and saves again: a short
// write at any of them records the failure and leaves nothing open after the close.
TEST_F(StoreTest, ShortWriteAtEveryWritePointIsFatal) {
  // Results are not checked in here, because the same steps also run with faults set, when the
  // saves fail.
  auto run = [&] {
    type(pattern(40000, 6));
    store_seek(stores, 10);
    for (int i = 0; i < 20000; ++i) store_delete(stores);
    store_save(stores, "DOCS\\A.IDX", 1);
    type("tail");
    store_save(stores, "DOCS\\B.IDX", 0);
  };
  make_store();
  run();
  // The run without faults gives the number of writes, and the loop then makes each of them in
  // turn the first to fail.
  int writes = fs_.write_calls();
  ASSERT_EQ(run_failure(*stores.failure), 0);
  ASSERT_GT(writes, 5);
  for (int n = 0; n < writes; ++n) {
    SCOPED_TRACE(n);
    // Closes the store of the previous round, which is still current. The failure is reset next,
    // so the message checked below comes from this round.
    store_close(stores);
    failure_reset(*stores.failure);
    fs_.clear_faults();
    make_store();
    // Set only after make_store, so the fault falls in the run. Even and odd rounds alternate
    // between two results for the failing write.
    fs_.fail_writes_from(n, n % 2 == 0 ? 0 : -1);
    run();
    EXPECT_EQ(run_failure(*stores.failure), STORE_WRITE_MESSAGE);
  }
  store_close(stores);
  store_ = nullptr;
  EXPECT_EQ(fs_.open_handles(), 0);
}

TEST_F(StoreTest, CreateFailures) {
  ASSERT_EQ(store_setup(stores, 0x4000, "DOCS\\OUTPUT.$$I", "DOCS\\GOBACK.$$I"), 0);
  int status = -1;

  // The behind file is created first, so when its partner fails it has to be closed and removed
  // again.
  fs_.fail_creates_of("DOCS\\GOBACK.$$a");
  EXPECT_EQ(store_create(stores, 4, -1, &status), nullptr);
  EXPECT_EQ(status, STORE_NO_FILE);
  EXPECT_FALSE(fs_.exists("DOCS\\OUTPUT.$$a"));
  EXPECT_EQ(fs_.open_handles(), 0);
  fs_.clear_faults();

  fs_.fail_creates_of("DOCS\\OUTPUT.$$a");
  EXPECT_EQ(store_create(stores, 4, -1, &status), nullptr);
  EXPECT_EQ(status, STORE_NO_FILE);
  fs_.clear_faults();

  // Without name locks (this disk is in memory) work files left by another run keep their
  // letter.
  fs_.add_file("DOCS\\OUTPUT.$$A", "");
  // Names match regardless of case: $$A blocks letter a and goback.$$b blocks b, so c is the first
  // one free.
  fs_.add_file("DOCS\\goback.$$b", "");
  store_ = store_create(stores, 4, -1, &status);
  ASSERT_EQ(status, STORE_CREATED);
  store_select(stores, store_);
  EXPECT_EQ(store_letter(stores), 'c');
  // The behind file made for b before its ahead file was found taken is gone again.
  EXPECT_FALSE(fs_.exists("DOCS\\OUTPUT.$$b"));
  EXPECT_TRUE(fs_.exists("DOCS\\goback.$$b"));
  store_close(stores);
  store_ = nullptr;

  // With a and b already taken, this uses up the sixteen letters a to p, and the status becomes
  // STORE_NO_ROOM instead of STORE_NO_FILE.
  for (char letter = 'c'; letter <= 'p'; ++letter) {
    fs_.add_file(std::string("DOCS\\OUTPUT.$$") + letter, "");
  }
  EXPECT_EQ(store_create(stores, 4, -1, &status), nullptr);
  EXPECT_EQ(status, STORE_NO_ROOM);

  // The N's alone fill STORE_NAME_SIZE, so the name cannot fit. After the refused setup,
  // store_create fails as well.
  std::string too_long = "DOCS\\" + std::string(STORE_NAME_SIZE, 'N') + ".$$I";
  EXPECT_EQ(store_setup(stores, 0x4000, too_long.c_str(), "GOBACK.$$I"), -1);
  EXPECT_EQ(store_create(stores, 4, -1, &status), nullptr);
  EXPECT_EQ(status, STORE_NO_FILE);
}

// The machine is set up but no store is selected. Setup creates no files by itself, so the listing
// stays empty.
TEST_F(StoreTest, CallsWithoutStoreDoNothing) {
  ASSERT_EQ(store_setup(stores, 0x4000, "DOCS\\OUTPUT.$$I", "DOCS\\GOBACK.$$I"), 0);
  store_select(stores, nullptr);
  store_type(stores, 'x');
  store_type_string(stores, "abc");
  store_next(stores);
  store_previous(stores);
  store_delete(stores);
  store_seek(stores, 5);
  EXPECT_EQ(store_current(stores), STORE_END);
  EXPECT_EQ(store_position(stores), 0);
  EXPECT_EQ(store_save(stores, "DOCS\\R.IDX", 0), -1);
  store_close(stores);
  EXPECT_EQ(fs_.files(), std::vector<std::string>{});
}

// Both slashes count as separators, and a dot before the last one belongs to a folder:
// DIR.OLD\REPORT gets .BAK appended, while a bare trailing dot counts as an empty extension.
TEST(StoreBackupName, ExtensionAfterLastSeparator) {
  struct Case {
    const char* path;
    const char* backup;
  } cases[] = {
      {"R.IDX", "R.BAK"},
      {"C:\\DOCS\\REPORT.IDX", "C:\\DOCS\\REPORT.BAK"},
      {"DIR.OLD\\REPORT", "DIR.OLD\\REPORT.BAK"},
      {"dir.old/report", "dir.old/report.BAK"},
      {"A\\B.C/D.E", "A\\B.C/D.BAK"},
      {"A/B.C\\D", "A/B.C\\D.BAK"},
      {"NAME.", "NAME.BAK"},
  };
  for (const Case& c : cases) {
    char out[STORE_BACKUP_NAME_SIZE];
    ASSERT_TRUE(store_backup_name(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.backup) << c.path;
  }
  // LONGNAME.BAK needs 13 bytes with its terminator. The result is then an empty string, not a
  // shortened name that could match another file.
  char small[8];
  EXPECT_FALSE(store_backup_name("LONGNAME.IDX", small, sizeof small));
  EXPECT_STREQ(small, "");
}

// Once on the real disk: spill, shrink, save with backup, close.
TEST(StoreOnDisk, SaveWithBackupAndCleanUp) {
  StoreMachine stores;
  namespace fs = std::filesystem;
  // The random number keeps runs that share the temporary folder apart.
  fs::path dir = fs::temp_directory_path() / ("kt9store-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  { std::ofstream(dir / "R.IDX", std::ios::binary) << "previous"; }
  std::string base = dir.string() + "/";
  ASSERT_EQ(
      store_setup(stores, 0x4000, (base + "OUTPUT.$$I").c_str(), (base + "GOBACK.$$I").c_str()), 0);
  int status = -1;
  Store* s = store_create(stores, 4, -1, &status);
  ASSERT_EQ(status, STORE_CREATED);
  store_select(stores, s);
  std::string text(50000, 'x');
  // Letters only, because store_type_string takes a C string, which a zero byte would end.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  store_type_string(stores, text.c_str());
  store_seek(stores, 0);
  for (int i = 0; i < 30000; ++i) store_delete(stores);
  // The remaining 20000 bytes start with 'w' (30000 % 26 = 22), so a save from the wrong offset
  // would show.
  text.erase(0, 30000);
  ASSERT_EQ(store_save(stores, (base + "R.IDX").c_str(), 0), 0);
  store_close(stores);
  std::ifstream saved(dir / "R.IDX", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), text);
  std::ifstream backup(dir / "R.BAK", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "previous");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"R.BAK", "R.IDX"}));
  fs::remove_all(dir);
}

}  // namespace
