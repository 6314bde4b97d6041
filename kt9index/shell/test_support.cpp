/*
 * Runs the whole program in memory for tests: a fake disk, scripted keys and a screen read back as
 * text. The builders make the bytes of a message file, a style library and a document, which tests
 * put on that disk. RunFixture installs the disk, and each run starts with a new Run and new keys
 * while the disk keeps what earlier runs left. When the keys run out, a hook saves the screen and
 * answers Escape, so prompts end and the test can look at both the saved and the final screen.
 */
#include "kt9index/shell/test_support.h"

#include <cstring>

#include "kt9index/body/body_pass.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_pass.h"
#include "kt9index/index/index_store.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/toc_pass.h"
#include "platform/dos/process.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/term/backend.h"
#include "tools/kt9doc/doc_notation.h"

namespace kt9test {

namespace {

void put_word(std::string* s, size_t at, uint16_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>(v >> 8);
}

// Keeps the screen as the keys ran out in the list of rows at context.
uint16_t keys_ran_out(void* context) {
  auto* screen_at_end = static_cast<std::vector<std::string>*>(context);
  // Only the first call after a reset saves the rows; later waits for a key leave that first
  // prompt's screen in place.
  if (screen_at_end->empty()) {
    for (int row = 0; row < pc::SCREEN_ROWS; ++row) screen_at_end->push_back(screen_row(row));
  }
  return pc::KEY_ESCAPE;
}

}  // namespace

std::string message_file(const std::map<int, std::string>& texts, bool negative_lengths) {
  int highest = texts.empty() ? 0 : texts.rbegin()->first;
  // Offsets start at 0x44, one word for each number from 0 to the highest: with 131 as the
  // highest, the first record begins at 68 + 264 = 332.
  std::string f(0x44 + 2 * (highest + 1), '\0');
  put_word(&f, 0x40, static_cast<uint16_t>(highest));
  for (const auto& [n, text] : texts) {
    // Taken before the record is appended, so the size is the record's own offset. Numbers without
    // a text keep offset 0.
    put_word(&f, 0x44 + 2 * n, static_cast<uint16_t>(f.size()));
    // The length counts the closing zero: "1|" gives 3, or -3 in the negative form, where the
    // extra XX stays outside the count.
    int16_t length = static_cast<int16_t>(text.size() + 1);
    std::string rec(2, '\0');
    put_word(&rec, 0, static_cast<uint16_t>(negative_lengths ? -length : length));
    rec += text;
    rec += '\0';
    if (negative_lengths) rec += "XX";
    f += rec;
  }
  return f;
}

std::map<int, std::string> test_wording() {
  std::map<int, std::string> w;
  for (int n : {1, 3, 6, 15, 17, 20, 21, 22, 23, 26, 102, 103, 104, 107, 108, 130}) {
    w[n] = std::to_string(n) + "|";
  }
  for (int n : {2, 4, 5, 7, 8, 9, 10, 11, 16, 19, 25, 105, 106, 120, 121, 131}) {
    w[n] = std::to_string(n) + "|%s";
  }
  for (int n : {12, 13, 14}) w[n] = std::to_string(n) + "|%d";
  return w;
}

std::string style_library(const std::vector<std::pair<int, uint8_t>>& fields) {
  std::string s(4096, '\0');
  // The tag fills bytes 1 to 11, leaving bytes 0 and 12 zero.
  memcpy(&s[1], "{STYLE 1.5}", 11);
  for (const auto& [offset, value] : fields)
    s[static_cast<size_t>(offset)] = static_cast<char>(value);
  return s;
}

std::string doc(const std::string& text) {
  std::string bytes, err;
  EXPECT_TRUE(doc_from_text(text, &bytes, &err)) << err;
  return bytes;
}

std::string notation(const std::string& bytes) {
  return doc_to_text(bytes);
}

std::string screen_row(int row) {
  std::string s;
  for (int col = 0; col < pc::SCREEN_COLS; ++col) {
    s += static_cast<char>(pc::screen_get(row, col).ch);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

void RunFixture::SetUp() {
  dos::set_file_system(&fs);
  fs.add_file("kt9index.ovr", message_file(test_wording()));
  reset();
}

void RunFixture::TearDown() {
  if (current_run && current_run->stores.index_store != nullptr) {
    // store_close is not told which store to close, so the index store is selected first.
    store_select(current_run->stores, current_run->stores.index_store);
    store_close(current_run->stores);
    current_run->stores.index_store = nullptr;
  }
  dos::set_exit_hook(static_cast<dos::ContextExitHook>(nullptr), nullptr);
  if (current_run) msg_close(current_run->messages);
  current_run.reset();
  term::set_headless_input(nullptr, 0);
  term::set_input_end_hook(nullptr);
  dos::set_file_system(nullptr);
}

void RunFixture::reset(const std::string& keys) {
  if (current_run) msg_close(current_run->messages);
  current_run = std::make_unique<::Run>();
  install_host(*current_run);
  headless_keys = keys;
  screen_at_end.clear();
  term::set_input_end_hook(keys_ran_out, &screen_at_end);
  term::set_headless_input(reinterpret_cast<const uint8_t*>(headless_keys.data()),
                           headless_keys.size());
}

int RunFixture::run(const std::vector<std::string>& args, const std::string& keys) {
  reset(keys);
  std::vector<std::string> owned = {"kt9index"};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once owned is complete, as growing it could move the strings.
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  current_run->driver.end_check = end_check;
  current_run->driver.end_check_context = end_check_context;
  return kt9index_run(*current_run, static_cast<int>(owned.size()), argv.data());
}

std::vector<std::string> RunFixture::snapshot() const {
  return screen_at_end;
}

std::string RunFixture::file(const std::string& path) {
  std::string bytes;
  return fs.get_file(path, &bytes) ? bytes : "<missing>";
}

}  // namespace kt9test
