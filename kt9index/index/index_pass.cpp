#include "kt9index/index/index_pass.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kt9index/document/command_table.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/number_format.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/collation.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_run.h"
#include "kt9index/index/index_store.h"
#include "kt9index/toc/heading_record.h"

namespace {

/// What the I command of a letter group carries.
constexpr int GROUP_COMMAND_VALUE = 3;
/// Room for <base> and the extension of the saved index.
constexpr int INDEX_PATH_SIZE = SLOT_NAME_SIZE + 8;
/// The room the index prefix and its hyphen may take in the prefix command.
constexpr int PREFIX_TEXT_SIZE = SET_INDEX_PREFIX_ROOM + 2;

void type_command(IndexRun& run, int code) {
  write_command(run, MASK_INDEX, code, nullptr, 0);
}

void type_command_values(IndexRun& run, int code, const FormatValue* values, int count) {
  write_command(run, MASK_INDEX, code, values, count);
}

bool in_text(int c) {
  return c != STORE_END && c != STORE_BEGIN;
}

// Moves one byte on; false when the cursor did not move (at the end, or a store that has
// stopped after a failed write), so that no walk can loop in place.
bool advance(IndexRun& run) {
  int32_t before = store_position(run.stores);
  store_next(run.stores);
  return store_position(run.stores) != before;
}

// Steps over a field of the record at the cursor, up to its NUL.
void step_over_field(IndexRun& run) {
  while (in_text(store_current(run.stores)) && store_current(run.stores) != 0 && advance(run)) {
  }
}

void delete_current(IndexRun& run) {
  if (in_text(store_current(run.stores))) store_delete(run.stores);
}

// Steps over the text before the records (up to limit, or to the end when limit is below 0),
// which stays as the body pass sent it. A v closed by its marker gets the index heading after
// it. A command with parameters is stepped over up to and including the first marker that
// directly follows a byte equal to its code, not by the reader's rules: a region is not
// skipped whole, and a v inside one gets its heading too. A plain command is its three bytes,
// as the reader takes it also when its third byte is a stray one (followed to the next code
// byte and marker, that one would take the header's v with it). A command not ended by the
// limit ends there, so that the records after the head are never stepped over.
void walk_header(IndexRun& run, int32_t limit) {
  auto at_limit = [&]() {
    return store_current(run.stores) == STORE_END ||
           (limit >= 0 && store_position(run.stores) >= limit);
  };
  auto next = [&]() -> int {
    if (at_limit()) return -1;
    int c = store_current(run.stores);
    return advance(run) ? c : -1;
  };
  while (!at_limit()) {
    int c = next();
    if (c < 0) break;
    if (c != COMMAND_MARKER) continue;
    int code = next();
    if (code < 0 || code > 0x7F) continue;  // a code above 0x7F is text
    if (command_row(code).has_params == 0) {
      if (next() != COMMAND_MARKER || code != CODE_END_OF_HEADER) continue;
      int32_t before = store_position(run.stores);
      write_index_heading(run);
      if (limit >= 0) limit += store_position(run.stores) - before;
      continue;
    }
    for (int previous = code; (c = next()) >= 0; previous = c) {
      if (previous == code && c == COMMAND_MARKER) break;
    }
  }
}

void type_title_line(IndexRun& run) {
  TitleRecord title = title_record(run, TITLE_INDEX);
  uint8_t a = title.attributes;
  bool spaced = (a & 4) != 0;
  if (a & 1) type_command(run, CODE_LINE_BREAK);
  if (a & 2) type_command(run, CODE_FRAME);
  if (a & 5) type_command(run, CODE_EMPHASIS);
  for (const char* p = title.title; *p != '\0'; ++p) {
    if (spaced) index_put(run, ' ');
    index_put(run, static_cast<uint8_t>(*p));
  }
  if (a & 5) type_command(run, CODE_EMPHASIS);
  if (a & 2) type_command(run, CODE_FRAME);
  index_put(run, '\r');
  index_put(run, '\n');
}

// The page string of the index's own entry in the table of contents.
std::string contents_page_string(IndexRun& run) {
  if (chapter_paging(run) == 1) return index_prefix(run) + "-1";
  char page[NUMBER_TEXT_SIZE] = "";
  format_page(page, sizeof page, static_cast<uint16_t>(run.index_pass.index_first_page), "");
  return page;
}

void write_contents_entry(IndexRun& run) {
  const FormatValue zeros[5] = {FormatValue::word(0), FormatValue::word(0), FormatValue::word(0),
                                FormatValue::word(0), FormatValue::word(0)};
  write_command(run, MASK_TOC, CODE_LEVEL_1, zeros, 5);
  put_record_head(run, run.pass_state.document_left_margin, RECORD_WITH_PAGE,
                  level_record(run, LEVEL_1).toc_attributes);
  toc_puts(run, title_record(run, TITLE_INDEX).title);
  put_record_tail(run, contents_page_string(run).c_str());
  write_command(run, MASK_TOC, CODE_LEVEL_1, zeros, 5);
}

}  // namespace

void write_index_heading(IndexRun& run) {
  run.pass_state.page_number = static_cast<int16_t>(run.pass_state.page_number + 1);
  run.index_pass.index_first_page = run.pass_state.page_number;
  run.pass_state.header_done = 1;
  if (chapter_paging(run) == 1) {
    char prefix[PREFIX_TEXT_SIZE];
    std::string text = index_prefix(run);
    size_t n = text.size() < PREFIX_TEXT_SIZE - 2 ? text.size() : PREFIX_TEXT_SIZE - 2;
    for (size_t i = 0; i < n; ++i) prefix[i] = text[i] == ' ' ? '\xFF' : text[i];
    prefix[n] = '-';
    prefix[n + 1] = '\0';
    const FormatValue values[2] = {FormatValue::str(prefix), FormatValue::str("PREFIX")};
    type_command_values(run, CODE_PREFIX, values, 2);
    run.index_pass.index_first_page = 1;
    run.pass_state.page_number = 1;
  }
  // The page number command takes the page as the unsigned value it is (J40000J).
  FormatValue first = FormatValue::dword(static_cast<uint16_t>(run.index_pass.index_first_page));
  type_command_values(run, CODE_PAGE_NUMBER, &first, 1);
  type_title_line(run);
}

void format_index_entry(IndexRun& run) {
  delete_current(run);  // the marker
  delete_current(run);  // the code
  int first = store_current(run.stores);
  if (in_text(first) && first != 0) {
    if (run.index_pass.sub_block_open) {
      const FormatValue zeros[4] = {FormatValue::word(0), FormatValue::word(0),
                                    FormatValue::word(0), FormatValue::word(0)};
      type_command_values(run, CODE_SUB_BLOCK_END, zeros, 4);
      run.index_pass.sub_block_open = false;
    }
    int group_byte = first;
    if (first == '"') {
      store_next(run.stores);
      group_byte = in_text(store_current(run.stores)) ? store_current(run.stores) : 0;
      store_previous(run.stores);
    }
    int group = upper_case_table[static_cast<uint8_t>(group_byte)];
    if (group != run.index_pass.last_letter_group) {
      index_put(run, '\n');
      index_put(run, '\n');
      if (!run.index_pass.columns_written) {
        run.index_pass.columns_written = true;
        if (index_columns(run) > 1) {
          FormatValue values[9];
          for (FormatValue& v : values) v = FormatValue::word(0);
          values[1] = FormatValue::word(index_columns(run));
          type_command_values(run, CODE_COLUMNS, values, 9);
        }
      }
      FormatValue three = FormatValue::word(GROUP_COMMAND_VALUE);
      type_command_values(run, CODE_GROUP, &three, 1);
      if (index_letter_headings(run) == 1) {
        type_command(run, CODE_FRAME);
        index_put(run, static_cast<uint8_t>(group));
        type_command(run, CODE_FRAME);
        run.index_pass.last_letter_group = group;
      }
    }
    index_put(run, '\n');
    step_over_field(run);
  }
  delete_current(run);  // the NUL of the main text
  int sub = store_current(run.stores);
  if (in_text(sub) && sub != 0) {
    index_put(run, '\n');
    if (!run.index_pass.sub_block_open) {
      type_command(run, CODE_SUB_BLOCK);
      run.index_pass.sub_block_open = true;
    }
    step_over_field(run);
  }
  delete_current(run);  // the NUL of the sub text
  index_put(run, ',');
  index_put(run, ' ');
  // The page string is taken out and typed back, framed when the flag after it asks for it.
  uint8_t page[ENTRY_PAGE_SIZE];
  int n = 0;
  while (n < ENTRY_PAGE_SIZE && in_text(store_current(run.stores)) &&
         store_current(run.stores) != 0) {
    page[n++] = static_cast<uint8_t>(store_current(run.stores));
    store_delete(run.stores);
  }
  delete_current(run);  // the NUL of the page string
  bool emphasized = store_current(run.stores) == PAGE_FLAG_EMPHASIZED;
  for (int i = 0; i < 4; ++i) delete_current(run);  // flag, blank, code, marker
  if (emphasized) type_command(run, CODE_FRAME);
  for (int i = 0; i < n; ++i) index_put(run, page[i]);
  if (emphasized) type_command(run, CODE_FRAME);
}

void run_index_pass(IndexRun& run) {
  run.pass_state.pass = MASK_INDEX;
  FileSlot& slot = run.files.slots[SLOT_INDEX];
  show_status(run, MSG_INDEX_PASS, slot.name);
  if (run.stores.index_store == nullptr) return;
  store_select(run.stores, run.stores.index_store);

  index_collection_finish(run);
  if (run_failure(run.failure) != 0) return;
  int32_t records_at = index_first_entry_position(run);
  int32_t records = index_record_count(run);
  store_seek(run.stores, 0);
  walk_header(run, records_at);
  for (int32_t i = 0; i < records && store_current(run.stores) == COMMAND_MARKER; ++i) {
    // The pass reads no document: it gives the host its look every 1024 entries.
    if (i % 1024 == 0 && run.host.look != nullptr) run.host.look(run.host.context);
    format_index_entry(run);
    if (run_failure(run.failure) != 0) return;
  }
  walk_header(run, -1);
  if (run_failure(run.failure) != 0) return;

  // The slot's own copy of <base> takes the extension, as the other slots' names do not.
  char path[INDEX_PATH_SIZE];
  snprintf(path, sizeof path, "%s.IDX", slot.name);
  if (strlen(path) < SLOT_NAME_SIZE) memcpy(slot.name, path, strlen(path) + 1);
  // The store renames the finished text into place, so a failure leaves the previous index.
  if (store_save(run.stores, path, 0) != 0) {
    note_output_missed(run);
    show_status(run, MSG_CANNOT_OPEN, path);
  }
  store_close(run.stores);
  run.stores.index_store = nullptr;
  write_contents_entry(run);
}

void index_pass_reset(IndexRun& run) {
  run.index_pass.index_first_page = 0;
  run.index_pass.last_letter_group = NO_LETTER_GROUP;
  run.index_pass.sub_block_open = false;
  run.index_pass.columns_written = false;
}
