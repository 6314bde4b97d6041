// Whole update runs of the real kt9loc, headless: keys from a file on standard input, the
// catalogue of a scratch directory read back and compared with bytes worked out by hand.
// Every run uses TZ=UTC so that the date and time words follow from the times set here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string le16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// The default exclusion list with the entries given replaced, 200 bytes.
std::string exclusions(std::initializer_list<std::pair<int, const char*>> changed = {}) {
  const char* entries[40] = {".EXE", ".COM", ".MSG", ".TDX", ".CTL", ".@@@",
                             ".###", ".OVR", ".HLP", ".DB",  ".DTY", ".DCT"};
  for (int i = 12; i < 40; ++i) entries[i] = ".";
  for (auto [i, e] : changed) entries[i] = e;
  std::string list;
  for (const char* e : entries) {
    std::string entry = e;
    entry.resize(5, '\0');
    list += entry;
  }
  return list;
}

std::string header(int n, int dead, int d, uint32_t last, const std::string& list = exclusions()) {
  return le16(n) + le16(dead) + le16(d) + le32(last) + list;
}

std::string record(const std::string& name, uint32_t first, uint32_t last, uint32_t size,
                   uint16_t date, uint16_t time, char state) {
  std::string field = name;
  field.resize(13, '\0');
  return field + le32(first) + le32(last) + le32(size) + le16(date) + le16(time) + state + '\0';
}

// count rows of one byte, all zero but the ones given.
std::string rows(int count, std::initializer_list<std::pair<int, int>> set) {
  std::string out(count, '\0');
  for (auto [r, byte] : set) out[r] = static_cast<char>(byte);
  return out;
}

// 2024-01-02 (44 << 9 | 1 << 5 | 2); 03:04:06 and 03:04:08 (3 << 11 | 4 << 5 | seconds / 2).
constexpr uint16_t DAY = 0x5822;
constexpr uint16_t SIX = 0x1883;
constexpr uint16_t EIGHT = 0x1884;

class RunE2E : public testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("KT9_BIN");
#ifdef KT9_BIN_DIR
    if (bin == nullptr) bin = KT9_BIN_DIR;
#endif
    ASSERT_NE(bin, nullptr);
    program_ = fs::path(bin) / "kt9loc";
    root_ = fs::temp_directory_path() /
            ("kt9loc_run_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "cwd");
    fs::create_directories(root_ / "docs");
  }
  void TearDown() override {
    fs::remove_all(root_);
  }

  void put(const std::string& name, const std::string& bytes, const char* when = "03:04:06") {
    const fs::path p = root_ / "docs" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    touch(name, when);
  }
  void touch(const std::string& name, const char* when) {
    const std::string command = "TZ=UTC touch -d '2024-01-02 " + std::string(when) + "' '" +
                                (root_ / "docs" / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string get(const std::string& name) {
    std::ifstream in(root_ / "docs" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool exists(const std::string& name) {
    return fs::exists(root_ / "docs" / name);
  }

  // Runs kt9loc on the directory argument dir with these keys; returns the exit status and
  // keeps the final screen in screen_.
  int run(const std::string& keys, const std::string& dir = "../docs") {
    std::ofstream(root_ / "keys", std::ios::binary) << keys;
    const std::string command = "cd '" + (root_ / "cwd").string() + "' && TZ=UTC env -u DAVUDU '" +
                                program_.string() + "' '" + dir + "' 31 30 7 15 112 '' < ../keys" +
                                " > ../screen 2> ../errors";
    const int status = std::system(command.c_str());
    std::ifstream in(root_ / "screen");
    std::ostringstream out;
    out << in.rdbuf();
    screen_ = out.str();
    EXPECT_TRUE(fs::is_empty(root_ / "cwd")) << "the work list stayed behind";
    EXPECT_FALSE(exists("kt9loc.@@@"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string screen_line(int row) {
    std::istringstream in(screen_);
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {
    }
    return line;
  }

  fs::path program_, root_;
  std::string screen_;
};

// A.TXT "CAT DOG" and B.DOC "ANT BEE", both 7 bytes. Trigram rows, (100 c1 + 10 c2 + c3)
// mod 256: CAT 7434 -> 10, DOG 7661 -> 237, ANT 7364 -> 196, BEE 7359 -> 191. Name rows,
// mod 64: A 65 -> 1, .TX 5528 -> 24, TXT 9364 -> 20; B 66 -> 2, .DO 5359 -> 47, DOC 7657 -> 41;
// C 67 -> 3.
TEST_F(RunE2E, NewCatalogueThenNothingNewThenChangesThenRebuild) {
  put("A.TXT", "CAT DOG");
  put("B.DOC", "ANT BEE");
  put("SETUP.EXE", "MZ program");

  // A new catalogue: A.TXT is block 0, B.DOC block 1.
  EXPECT_EQ(run("\r\033"), 0);
  const std::string content1 =
      rows(257, {{10, 0x80}, {237, 0x80}, {196, 0x40}, {191, 0x40}, {256, 0xC0}});
  const std::string control1 =
      header(2, 0, 0, 1) + record("A.TXT", 0, 0, 7, DAY, SIX, 'A') +
      record("B.DOC", 1, 1, 7, DAY, SIX, 'A') +
      rows(64, {{1, 0x80}, {24, 0x80}, {20, 0x80}, {2, 0x40}, {47, 0x40}, {41, 0x40}});
  EXPECT_EQ(get("kt9loc0.tdx"), content1);
  EXPECT_EQ(get("kt9loc.ctl"), control1);
  EXPECT_NE(screen_line(0).find("Active documents:    2"), std::string::npos) << screen_;
  EXPECT_FALSE(exists("kt9loc1.tdx"));

  // A second start finds nothing new; Enter on the empty list rewrites the same header.
  EXPECT_EQ(run("\033"), 0);
  EXPECT_NE(screen_.find("There is nothing new to index"), std::string::npos) << screen_;
  EXPECT_EQ(run("\r\033"), 0);
  EXPECT_EQ(get("kt9loc.ctl"), control1);
  EXPECT_EQ(get("kt9loc0.tdx"), content1);

  // A.TXT changed ("COW", 7577 -> 153), B.DOC only touched, C.TXT new ("FOX", 7878 -> 198).
  // Blocks 2, 3 and 4 follow in the shared byte of each row (p = 2).
  put("A.TXT", "COW");
  touch("B.DOC", "03:04:08");
  put("C.TXT", "FOX");
  EXPECT_EQ(run("\r\033"), 0);
  EXPECT_EQ(get("kt9loc0.tdx"), rows(257, {{10, 0x80},
                                           {237, 0x80},
                                           {196, 0x50},
                                           {191, 0x50},
                                           {153, 0x20},
                                           {198, 0x08},
                                           {256, 0xF8}}));
  // Dead bytes 14 of 27 (q = 103), but with 5 records there is no compaction question.
  EXPECT_EQ(
      get("kt9loc.ctl"),
      header(5, 2, 0, 4) + record("A.TXT", 0, 0, 7, DAY, SIX, 'D') +
          record("B.DOC", 1, 1, 7, DAY, SIX, 'D') + record("A.TXT", 2, 2, 3, DAY, SIX, 'A') +
          record("B.DOC", 3, 3, 7, DAY, EIGHT, 'A') + record("C.TXT", 4, 4, 3, DAY, SIX, 'A') +
          rows(64,
               {{1, 0xA0}, {3, 0x08}, {20, 0xA8}, {24, 0xA8}, {2, 0x50}, {47, 0x50}, {41, 0x50}}));
  EXPECT_NE(screen_line(1).find("Superseded versions:    2"), std::string::npos) << screen_;

  // Ctrl+R: a rebuild starts afresh at block 0 of kt9loc0.tdx.
  EXPECT_EQ(run("\022\r\033"), 0);
  EXPECT_EQ(get("kt9loc0.tdx"),
            rows(257, {{153, 0x80}, {196, 0x40}, {191, 0x40}, {198, 0x20}, {256, 0xE0}}));
  EXPECT_EQ(
      get("kt9loc.ctl"),
      header(3, 0, 0, 2) + record("A.TXT", 0, 0, 3, DAY, SIX, 'A') +
          record("B.DOC", 1, 1, 7, DAY, EIGHT, 'A') + record("C.TXT", 2, 2, 3, DAY, SIX, 'A') +
          rows(64,
               {{1, 0x80}, {2, 0x40}, {3, 0x20}, {20, 0xA0}, {24, 0xA0}, {41, 0x40}, {47, 0x40}}));
}

TEST_F(RunE2E, DialogsChangeWhatIsCatalogued) {
  put("A.TXT", "CAT DOG");
  put("B.DOC", "ANT BEE");
  // SETUP.EXE "MZ program": PRO 8899 -> 195, ROG 9061 -> 101, OGR 8692 -> 244, GRA 7985 -> 49,
  // RAM 8927 -> 223 (MZ is too short). Name rows: SET 9074 -> 50, ETU 7825 -> 17,
  // TUP 9330 -> 50; .EX 5378 -> 2, EXE 7849 -> 41.
  put("SETUP.EXE", "MZ program");
  fs::create_directories(root_ / "empty");

  // Ctrl+D from an empty directory: eight Backspaces, the path typed in lower case, Enter.
  // Ctrl+F: "*.*" becomes "*.EXE". Ctrl+E: ".EXE" emptied to ".", kept with Ctrl+Q. Enter.
  EXPECT_EQ(run("\004" + std::string(8, '\x7f') + "..\\docs\r" + "\006\x7f\x7f\x7f*.exe\r" +
                    "\005\x7f\x7f\x7f\021" + "\r\033",
                "../empty"),
            0);
  EXPECT_FALSE(fs::exists(root_ / "empty" / "kt9loc.ctl"));
  EXPECT_NE(screen_line(0).find("..\\DOCS"), std::string::npos) << screen_;
  EXPECT_EQ(screen_line(1), "*.EXE                                    Superseded versions:    0");
  EXPECT_EQ(
      get("kt9loc0.tdx"),
      rows(257, {{195, 0x80}, {101, 0x80}, {244, 0x80}, {49, 0x80}, {223, 0x80}, {256, 0x80}}));
  EXPECT_EQ(get("kt9loc.ctl"), header(1, 0, 0, 0, exclusions({{0, "."}})) +
                                   record("SETUP.EXE", 0, 0, 10, DAY, SIX, 'A') +
                                   rows(64, {{50, 0x80}, {17, 0x80}, {2, 0x80}, {41, 0x80}}));

  // The next start reads the list back from the control file: SETUP.EXE is still known.
  EXPECT_EQ(run("\006\x7f\x7f\x7f\x7f\x7f*.EXE\r\033"), 0);
  EXPECT_NE(screen_.find("There is nothing new to index"), std::string::npos) << screen_;
}

TEST_F(RunE2E, VanishedDocumentIsLeftOutOfTheRun) {
  put("A.TXT", "CAT DOG");
  EXPECT_EQ(run("\r\033"), 0);
  ASSERT_TRUE(exists("kt9loc.ctl"));
  put("B.TXT", "ANT BEE");
  put("C.TXT", "FOX");
  // The scan has listed B.TXT and C.TXT when Enter comes: B.TXT is gone by then. The keys
  // come through a pipe that the script keeps open until then.
  std::ofstream(root_ / "vanish.sh")
      << "cd cwd && mkfifo ../keys.fifo\n"
      << "( TZ=UTC env -u DAVUDU '" << program_.string()
      << "' ../docs 31 30 7 15 112 '' < ../keys.fifo > ../screen 2> ../errors;"
      << " echo $? > ../status ) &\n"
      << "exec 3> ../keys.fifo\n"
      << "for i in $(seq 100); do [ -e kt9loc.### ] && break; sleep 0.05; done\n"
      << "sleep 0.3; rm ../docs/B.TXT; printf '\\r\\033\\033' >&3; exec 3>&-; wait\n";
  const std::string command = "cd '" + root_.string() + "' && bash vanish.sh";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream status(root_ / "status");
  int code = -1;
  status >> code;
  // The run goes on without B.TXT and completes (Escape acknowledges the error line, then
  // leaves): A.TXT and C.TXT are catalogued. Headless,
  // the error line about it reaches standard error.
  EXPECT_EQ(code, 0);
  std::ifstream control(root_ / "docs" / "kt9loc.ctl", std::ios::binary);
  const int records = control.get();
  EXPECT_EQ(records, 2);
  EXPECT_FALSE(exists("kt9loc.@@@"));
  EXPECT_TRUE(fs::is_empty(root_ / "cwd"));
  std::ifstream errors(root_ / "errors");
  const std::string said((std::istreambuf_iterator<char>(errors)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("kt9loc: A document cannot be read or has changed"), std::string::npos)
      << said;
}

}  // namespace
