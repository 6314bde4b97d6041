/*
 * Turns the temporary heading stream into the finished table of contents. run_toc_pass scans
 * <base>.$TC once, copying ordinary text to the output while it notes where each list's records
 * lie and keeps copies of them. write_entry_list then puts out a title and, through write_entry, a
 * line per record, from the copies or, once they outgrow the budget, from a second scan between
 * the noted positions. The steps share run.toc, which toc_reset must clear before the scan.
 */
#include "kt9index/toc/toc_pass.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/node_pool.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/heading_record.h"
#include "kt9index/toc/toc_run.h"
#include "platform/dos/file.h"

namespace {

// Dots of the leader written at once.
constexpr int LEADER_CHUNK = 256;
constexpr std::array<uint8_t, LEADER_CHUNK> kLeader = [] {
  std::array<uint8_t, LEADER_CHUNK> dots{};
  dots.fill('.');
  return dots;
}();

// Room for <base> and the extensions the pass names.
constexpr int TOC_PATH_SIZE = SLOT_NAME_SIZE + 8;

// Codes without a case go to the contents list, so callers test the range of heading codes first.
EntryListId list_of(int code) {
  switch (code) {
    case CODE_APPENDIX:
      return LIST_APPENDIX;
    case CODE_CAPTION_Q:
      return LIST_Q;
    case CODE_CAPTION_R:
      return LIST_R;
    default:
      return LIST_CONTENTS;
  }
}

void plain_command(TocRun& run, int code) {
  write_command(run, MASK_TOC, code, nullptr, 0);
}

void close_slot(TocRun& run, SlotId id) {
  if (run.files.slots[id].handle != dos::CLOSED) dos::file_close(run.files.slots[id].handle);
  run.files.slots[id].handle = dos::CLOSED;
}

// Offsets past the payload give zero, so a truncated record counts as indent 0 without a page.
uint8_t payload_byte(const EntryNode* node, int offset) {
  return offset < node->length ? node->payload[offset] : 0;
}

// The line feed goes ahead of the entry. When the text fits, a line with a page fills the width: 2
// of indent, 7 of text, 30 dots and page "1" make 40.
void write_entry(TocRun& run, const EntryNode* node, bool main_list) {
  const uint8_t indent = payload_byte(node, RECORD_INDENT);
  const bool with_page = payload_byte(node, RECORD_PAGE_FLAG) == RECORD_WITH_PAGE;
  const uint8_t attributes = payload_byte(node, RECORD_ATTRIBUTES);
  // The payload is followed by two zero bytes, so both texts end inside the allocation.
  const uint8_t* text = node->payload + (node->length < RECORD_TEXT ? node->length : RECORD_TEXT);
  const char* entry_text = reinterpret_cast<const char*>(text);
  const char* page_string = entry_text + strlen(entry_text) + 1;

  toc_put(run, '\n');
  const int width = toc_width(run);
  const uint8_t right = static_cast<uint8_t>(with_page ? width : width - 5);
  // A ruler carries the old margins as well as the new, so the ruler fields must follow each one
  // written. Without a page, width 40 gives a right margin of 35.
  if (indent != run.toc.ruler_left || right != run.toc.ruler_right) {
    write_binary_block(run, MASK_TOC, run.toc.ruler_left, run.toc.ruler_right, indent, right);
    run.toc.ruler_left = indent;
    run.toc.ruler_right = right;
  }
  if (!with_page) {
    toc_put_run(run, text, static_cast<int32_t>(strlen(entry_text)));
    return;
  }

  // The two columns held back become at least two dots, even after a cut text.
  const int limit = width - indent - static_cast<int>(strlen(page_string)) - 2;
  int cut = -1;
  int count = visible_columns(text, limit, &cut);
  if (main_list && node->code == CODE_LEVEL_1) toc_put(run, '\n');
  if (attributes & ATTR_FRAME) plain_command(run, CODE_FRAME);
  if (attributes & ATTR_EMPHASIS) plain_command(run, CODE_EMPHASIS);
  int shown = static_cast<int>(strlen(entry_text));
  if (cut >= 0) {
    shown = cut;
    count = limit;
  }
  toc_put_run(run, text, shown);
  // Emphasis ends before the leader, the frame after the page string.
  if (attributes & ATTR_EMPHASIS) plain_command(run, CODE_EMPHASIS);
  for (int dots = limit - count + 2; dots > 0; dots -= LEADER_CHUNK) {
    toc_put_run(run, kLeader.data(), dots < LEADER_CHUNK ? dots : LEADER_CHUNK);
  }
  toc_put_run(run, reinterpret_cast<const uint8_t*>(page_string),
              static_cast<int32_t>(strlen(page_string)));
  if (attributes & ATTR_FRAME) plain_command(run, CODE_FRAME);
}

}  // namespace

// Commands are stepped over whole, so a cut falls between them and not inside. With limit 3,
// "ABCD" gives a count and a cut of 3.
int visible_columns(const uint8_t* text, int limit, int* cut) {
  *cut = -1;
  // Width 6, indent 4 and page "12" make the limit -2; returning it with a cut of 0 leaves no text
  // and two dots.
  if (limit <= 0) {
    *cut = 0;
    return limit;
  }
  int count = 0;
  for (int i = 0; text[i] != 0; ++i) {
    uint8_t b = text[i];
    int before = count;
    if (b == '\r') {
      continue;
    } else if (b == '\n') {
      count = 0;
    } else if (b == 0x08) {
      --count;
    } else if (b == COMMAND_MARKER) {
      int code = text[i + 1];
      // A text ending inside a command stops the count with the cut still -1, so it is written
      // whole.
      if (code == 0) return count;
      // Starting at i + 2 lets the code byte serve as its own repeat, so marker, code, marker is a
      // whole command.
      int j = i + 2;
      while (text[j] != 0 && !(text[j] == COMMAND_MARKER && text[j - 1] == code)) ++j;
      if (text[j] == 0) return count;
      i = j;
      if (code == CODE_COUNT_RESTART) count = 0;
      if (code == CODE_HARD_SPACE) ++count;
    } else {
      ++count;
    }
    if (count > before && count >= limit) {
      *cut = i + 1;
      return count;
    }
  }
  return count;
}

namespace {

// Keeps a copy of the current record at the end of its list, while the records held stay
// within the budget; past it they are given back and the lists will be read again.
void hold_heading_record(TocRun& run, int code, EntryList& list) {
  const int32_t length = run.reader.region_end - run.reader.region_start;
  size_t size = sizeof(EntryNode) + static_cast<size_t>(length) + 2;
  run.toc.held += size;
  if (run.toc.held > run.toc.record_budget) {
    run.toc.reread = true;
    // The nodes live in entry_pool, so the pointers to them go too; first and last stay, as
    // write_entry_list finds the records by them.
    for (EntryList& l : run.toc.lists) l.head = l.tail = nullptr;
    run.toc.entry_pool.release();
    return;
  }
  auto* node = static_cast<EntryNode*>(run.toc.entry_pool.take(size));
  if (node == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_TOC);
    return;
  }
  const EntryNode* read = read_heading_record(run, code);
  *node = *read;
  // The copied pointer still leads into run.toc.record, which the next read overwrites.
  node->payload = reinterpret_cast<uint8_t*>(node + 1);
  memcpy(node->payload, read->payload, static_cast<size_t>(length) + 2);
  if (list.tail != nullptr) {
    list.tail->next = node;
  } else {
    list.head = node;
  }
  list.tail = node;
}

}  // namespace

// The node and buffer are reused, so the result holds until the next call or toc_reset.
const EntryNode* read_heading_record(TocRun& run, int code) {
  const int32_t length = run.reader.region_end - run.reader.region_start;
  std::vector<uint8_t>& record = run.toc.record;
  if (record.size() < static_cast<size_t>(length) + 2)
    record.resize(static_cast<size_t>(length) + 2);
  EntryNode& node = run.toc.node;
  node.next = nullptr;
  node.code = static_cast<int16_t>(code);
  node.length = length;
  node.payload = record.data();
  seek_to(run, run.reader.region_start);
  int32_t got = read_block(run, node.payload, length);
  // After a short read the rest of the payload is zeroed too.
  memset(node.payload + got, 0, static_cast<size_t>(length - got) + 2);
  return &node;
}

void write_entry_list(TocRun& run, const char* title, uint8_t title_attributes, EntryListId id) {
  if (title_attributes & ATTR_LINE_BREAK) plain_command(run, CODE_LINE_BREAK);
  if (title_attributes & ATTR_FRAME) plain_command(run, CODE_FRAME);
  if (title_attributes & ATTR_EMPHASIS) plain_command(run, CODE_EMPHASIS);
  for (const char* c = title; *c != '\0'; ++c) {
    if (title_attributes & ATTR_SPACED) toc_put(run, ' ');
    toc_put(run, static_cast<uint8_t>(*c));
  }
  if (title_attributes & ATTR_FRAME) plain_command(run, CODE_FRAME);
  if (title_attributes & ATTR_EMPHASIS) plain_command(run, CODE_EMPHASIS);
  toc_put(run, '\n');
  const EntryList& list = run.toc.lists[id];
  if (!run.toc.reread) {
    for (const EntryNode* node = list.head; node != nullptr; node = node->next) {
      write_entry(run, node, id == LIST_CONTENTS);
    }
    // The first ends the last entry's line, the others leave two blank lines.
    toc_put(run, '\n');
    toc_put(run, '\n');
    toc_put(run, '\n');
    return;
  }
  // The list's records, read again from the first one to the last; the scan puts nothing
  // into any stream and its warnings were given by the first reading.
  const int16_t pass = run.pass_state.pass;
  run.pass_state.pass = 0;
  auto* const warn = run.host.warn;
  run.host.warn = [](void*, const char*) {};
  // The scan runs from the list's first command to its last; records of other lists in between are
  // skipped by list_of.
  run.reader.scan_pos = run.reader.copy_pos = list.first;
  reader_reset(run);
  for (int code; (code = next_command(run)) != READ_END;) {
    int32_t at = run.reader.copy_pos;
    if (code >= CODE_LEVEL_1 && code <= CODE_CAPTION_R && list_of(code) == id) {
      write_entry(run, read_heading_record(run, code), id == LIST_CONTENTS);
    }
    if (run_failure(run.failure) != 0 || at >= list.last) break;
  }
  // The loop breaks on a failure instead of returning, so these are restored either way.
  run.pass_state.pass = pass;
  run.host.warn = warn;
  toc_put(run, '\n');
  toc_put(run, '\n');
  toc_put(run, '\n');
}

void run_toc_pass(TocRun& run) {
  const char* base = run.files.slots[SLOT_TOC].name;
  run.pass_state.pass = MASK_TOC;
  show_status(run, MSG_TOC_PASS, base);

  // Buffered records must reach the file, and its slot be closed, before it is opened for reading.
  toc_flush(run);
  close_slot(run, SLOT_TOC);
  if (run_failure(run.failure) != 0) return;
  if (!open_slot(run, SLOT_DOCUMENT, base, ".$TC", 0)) return;
  if (!open_output(run, SLOT_TOC, base, ".TOC", ".$to")) {
    close_slot(run, SLOT_DOCUMENT);
    return;
  }
  char temporary[TOC_PATH_SIZE], toc_name[TOC_PATH_SIZE];
  snprintf(temporary, sizeof temporary, "%s.$TC", base);
  snprintf(toc_name, sizeof toc_name, "%s.TOC", base);

  reset_positions(run);
  run.pass_state.header_done = 0;
  toc_reset(run);
  for (int code; (code = next_command(run)) != READ_END;) {
    if (code >= CODE_LEVEL_1 && code <= CODE_CAPTION_R) {
      EntryList& list = run.toc.lists[list_of(code)];
      // Positions are noted even while copies are held, since the budget may run out later.
      if (list.first < 0) list.first = run.reader.copy_pos;
      list.last = run.reader.copy_pos;
      if (!run.toc.reread) hold_heading_record(run, code, list);
    } else {
      copy_out(run, MASK_TOC, run.reader.scan_pos - run.reader.copy_pos);
      if (code == CODE_END_OF_HEADER) {
        run.pass_state.page_number = toc_first_page(run);
        // No command for 0 or 1; a first page of 2 gets one right behind the header.
        if (run.pass_state.page_number > 1) {
          FormatValue first = FormatValue::dword(static_cast<uint16_t>(run.pass_state.page_number));
          write_command(run, MASK_TOC, CODE_PAGE_NUMBER, &first, 1);
        }
      }
    }
    if (run_failure(run.failure) != 0) return;
  }
  if (run_failure(run.failure) != 0) return;

  // Set after toc_reset, which zeroes them; an entry with this indent and a page needs no ruler.
  run.toc.ruler_left = run.pass_state.document_left_margin;
  run.toc.ruler_right = toc_width(run);
  static const TitleId kTitles[LIST_COUNT] = {TITLE_CONTENTS, TITLE_APPENDIX, TITLE_Q, TITLE_R};
  bool written = false;
  for (int id = 0; id < LIST_COUNT; ++id) {
    if (run.toc.lists[id].first < 0) continue;
    TitleRecord title = title_record(run, kTitles[id]);
    write_entry_list(run, title.title, title.attributes, static_cast<EntryListId>(id));
    if (run_failure(run.failure) != 0) return;
    written = true;
  }
  toc_reset(run);
  close_slot(run, SLOT_DOCUMENT);
  // The flush can fail as well, so the output is finished only after the test below.
  toc_flush(run);
  if (run_failure(run.failure) != 0) return;
  if (written) {
    finish_output(run, SLOT_TOC);
  } else {
    // An empty table of contents is not left, nor the previous one.
    drop_output(run, SLOT_TOC);
    dos::file_delete(toc_name);
  }
  dos::file_delete(temporary);
  note_toc_temporary(run, false);
}

void toc_reset(TocRun& run) {
  for (EntryList& list : run.toc.lists) list = EntryList{};
  run.toc.entry_pool.release();
  run.toc.held = 0;
  run.toc.reread = false;
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(run.toc.record);
  run.toc.ruler_left = run.toc.ruler_right = 0;
}

// Frees what is left when run_toc_pass returned on a failure without reaching its last toc_reset.
TocRun::~TocRun() {
  toc_reset(*this);
}
