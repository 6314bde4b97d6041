// A hostile catalogue: the control file and the first content file come from the input, then
// the load (with its question when the file is inconsistent), look-ups of names, the
// superseded mark, and a finishing step that appends a work list of those names, each
// indexed as a one-block document, over whatever the load continued from. There are no keys:
// the question after an inconsistent file gets Escape, and the load leaves the catalogue as
// it is (a dispatch of Escape), never ending the program.
//
// Input: [length][kt9loc.ctl] [length][kt9loc0.tdx] then one byte of row length, one byte of
// switches and the names, one a line.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/kt9loc_fixture.h"
#include "fuzz/targets.h"
#include "kt9loc/catalogue/control_file.h"
#include "kt9loc/shell/main_loop.h"
#include "kt9loc/shell/screen_primitives.h"
#include "platform/dos/file.h"
#include "platform/dos/memory_fs.h"
#include "platform/pc/keyboard.h"
#include "platform/term/backend.h"

namespace kt9fuzz {

namespace {

constexpr int NAMES_MAX = 8;

struct Run {
  uint8_t switches = 0;
  std::vector<std::string> names;
  std::string list;  // the work list
};

uint16_t escape_at_input_end(void* context) {
  ++*static_cast<int*>(context);
  return pc::KEY_ESCAPE;
}

void catalogue_run(Run& run) {
  kt9loc::RunState& st = kt9loc::run_state();
  if (run.switches & 1) st.rebuild = true;
  if (run.switches & 2) st.list_kept = true;
  int input_ends = 0;
  term::set_input_end_hook(escape_at_input_end, &input_ends);
  const kt9loc::LoadResult load = kt9loc::load_catalogue();
  term::set_input_end_hook(nullptr);
  if (load == kt9loc::LoadResult::DISPATCH) {
    // Only the question's one Escape leads here, and it marks the end as no success.
    if (input_ends != 1 || st.current_key != kt9loc::KEY_ESCAPE || st.exit_status != 1)
      __builtin_trap();
    return;
  }
  if (load == kt9loc::LoadResult::ENDED || st.ended || input_ends != 0) __builtin_trap();

  kt9loc::Catalogue& cat = kt9loc::catalogue();
  // The scan's look-ups use the name signature, which lies in the bitmap buffer until the
  // update run clears it for the content signature.
  for (const std::string& name : run.names) {
    int index = kt9loc::look_up_name(name.c_str());
    if (index >= 0 && (run.switches & 4) && !kt9loc::mark_superseded(index)) return;
  }
  cat.content.clear();
  std::string& list = run.list;
  for (const std::string& name : run.names) {
    if (!cat.content.start_document()) break;
    cat.content.set_hash(static_cast<uint8_t>(name.empty() ? 0 : name[0]));
    kt9loc::ControlRecord r;
    std::memcpy(r.name, name.data(), name.size());
    r.first = cat.content.block;
    if (!cat.content.end_of_document()) return;
    r.last = cat.content.last_block;
    r.size = static_cast<uint32_t>(name.size()) * 1000;
    r.date = 0x5A21;
    r.time = 0x6000;
    r.state = kt9loc::STATE_ACTIVE;
    uint8_t record[kt9loc::RECORD_SIZE];
    kt9loc::encode_record(r, record);
    list.append(reinterpret_cast<const char*>(record), sizeof record);
    cat.document_indexed = true;
  }
  if (cat.new_catalogue) {
    cat.control_file = dos::file_create("CAT\\kt9loc.ctl");
    if (cat.control_file < 0) return;
  }
  cat.work_list = dos::file_create(kt9loc::WORK_LIST_NAME);
  dos::file_write(cat.work_list, list.data(), static_cast<uint32_t>(list.size()));
  dos::file_seek(cat.work_list, 0, dos::SEEK_FROM_START);
  bool compaction = false;
  const bool finished = kt9loc::finish_catalogue(
      static_cast<int16_t>(list.size() / kt9loc::RECORD_SIZE), &compaction);
  kt9loc::close_catalogue_files();
  cat.new_catalogue = st.rebuild = false;
  // What a finishing step wrote must load again, and pass the same check as every reader.
  if (finished && kt9loc::read_control_file() == kt9loc::ControlState::INCONSISTENT)
    __builtin_trap();
}

}  // namespace

int control_file(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = split_parts(data, size, 3);
  const std::string& rest = parts[2];
  uint32_t row_bytes = 1 + (rest.empty() ? 0 : static_cast<uint8_t>(rest[0]) % 64);
  Run run;
  run.switches = rest.size() > 1 ? static_cast<uint8_t>(rest[1]) : 0;
  for (size_t at = 2; at < rest.size() && run.names.size() < NAMES_MAX;) {
    size_t end = rest.find('\n', at);
    if (end == std::string::npos) end = rest.size();
    // Names as a directory search gives them.
    std::string name = rest.substr(at, end - at);
    if (name.size() < kt9loc::RECORD_NAME_SIZE && dos::is_dos_name(name.c_str()))
      run.names.push_back(name);
    at = end + 1;
  }

  dos::MemoryFileSystem fs;
  LocatorFixture fixture(&fs, row_bytes);
  if (!parts[0].empty()) fs.add_file("CAT\\kt9loc.ctl", parts[0]);
  if (!parts[1].empty()) fs.add_file("CAT\\kt9loc0.tdx", parts[1]);
  catalogue_run(run);
  report(RETURNED, fs);
  return 0;
}

}  // namespace kt9fuzz
