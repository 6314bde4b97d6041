/*
 * Gives the shell's tests a controlled machine and builds message files in memory. SetUp swaps in
 * the in-memory disk, the input-end hook and known parameters, and TearDown takes the disk, hook
 * and input out again. A test scripts its keys with type, runs shell code, then reads the screen
 * back through cells or row_text.
 */
#include "kt9loc/shell/shell_test_support.h"

#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/message_file.h"
#include "kt9loc/shell/parameters.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/term/backend.h"

namespace kt9loc {

namespace {

int g_input_ends = 0;

// Runs when a wait finds the scripted input used up: it counts the event and answers with Escape,
// so that the waiting code gets a key. The count is global because a plain function cannot reach
// the fixture.
uint16_t on_input_end() {
  ++g_input_ends;
  return pc::KEY_ESCAPE;
}

void put16(std::string* out, int value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

std::string record_bytes(int number, int row, int col, int kind, const std::string& text) {
  std::string out;
  put16(&out, number);
  put16(&out, row);
  put16(&out, col);
  put16(&out, kind);
  out += text;
  out.push_back('\0');
  return out;
}

// Record numbers index the sections array directly, so they must lie in 0 to 126. Key pairs after
// the ninth are dropped, and unused places stay zero.
std::string build_message_file(const std::vector<TestRecord>& records,
                               const std::vector<std::pair<int, int>>& keys) {
  std::string sections[127];
  for (const TestRecord& r : records)
    sections[r.number] += record_bytes(r.number, r.row, r.col, r.kind, r.text);
  std::string head;
  uint32_t at = 512 + 28 + 18;
  // There are 128 offsets for 127 sections: the last marks the end of section 126. The first is
  // 558, and an empty section shows as two equal neighbouring offsets.
  for (int n = 0; n < 128; ++n) {
    put32(&head, at);
    if (n < 127) at += static_cast<uint32_t>(sections[n].size());
  }
  head += std::string(28, 'u');
  std::string key_table(18, '\0');
  for (size_t i = 0; i < keys.size() && i < 9; ++i) {
    key_table[2 * i] = static_cast<char>(keys[i].first);
    key_table[2 * i + 1] = static_cast<char>(keys[i].second);
  }
  head += key_table;
  for (const std::string& s : sections) head += s;
  return head;
}

void ShellTest::SetUp() {
  dos::set_file_system(&fs_);
  pc::screen_init();
  term::set_input_end_hook(on_input_end);
  g_input_ends = 0;
  type("");
  Parameters& p = parameters();
  p = Parameters{};
  p.header_attr = 0x1F;
  p.header_highlight_attr = 0x1E;
  p.normal_attr = 0x07;
  p.highlight_attr = 0x0F;
  p.status_attr = 0x70;
  run_state() = RunState{};
  clear_screen(0x07);
  set_cursor(0, 0);
}

// The message file is closed while the disk it was opened on is still installed.
void ShellTest::TearDown() {
  close_message_file();
  term::set_headless_input(nullptr, 0);
  term::set_input_end_hook(nullptr);
  dos::set_file_system(nullptr);
}

// A failed ASSERT leaves just this helper; the calling test carries on.
void ShellTest::use_message_file(const std::string& bytes) {
  fs_.add_file("vazaz.ovr", bytes);
  int16_t handle = dos::file_open("vazaz.ovr", dos::OPEN_READ);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(read_message_head(handle), 0);
}

// The bytes are kept in the fixture because the input is handed over as a bare pointer, which must
// outlive the argument.
void ShellTest::type(const std::string& bytes) {
  input_ = bytes;
  term::set_headless_input(reinterpret_cast<const uint8_t*>(input_.data()), input_.size());
}

std::string ShellTest::cells(int row, int col, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(pc::screen_get(row, col + i).ch));
  return out;
}

std::string ShellTest::row_text(int row) {
  std::string out = cells(row, 0, pc::SCREEN_COLS);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int ShellTest::input_ends() {
  return g_input_ends;
}

}  // namespace kt9loc
