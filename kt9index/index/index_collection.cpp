#include "kt9index/index/index_collection.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/number_format.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/collation.h"
#include "kt9index/index/index_run.h"
#include "kt9index/index/index_store.h"
#include "kt9index/toc/heading_handlers.h"

namespace {

// The position store_seek takes for the end of the text.
constexpr int32_t TEXT_END = 0x7FFFFFFF;

bool is_leading_blank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '"';
}

WeightKey weight_key(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && is_leading_blank(static_cast<uint8_t>(text[i]))) ++i;
  WeightKey key;
  key.reserve(text.size() - i);
  for (; i < text.size(); ++i) {
    key += static_cast<char>(weight_table[static_cast<uint8_t>(text[i])]);
  }
  return key;
}

// The page number a page string stands for: its leading decimal digits as a 16-bit value.
uint16_t page_value(const std::string& page) {
  uint16_t value = 0;
  for (char c : page) {
    if (c < '0' || c > '9') break;
    value = static_cast<uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

// Length of a NUL-terminated field starting at p, within end; -1 when it has no NUL.
int field_length(const uint8_t* p, const uint8_t* end) {
  const void* nul = memchr(p, 0, static_cast<size_t>(end - p));
  return nul == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(nul) - p);
}

void release_watch(IndexRun& run) {
  for (int i = 0; i < run.collection.watch_count; ++i)
    store_type(run.stores, run.collection.watch_held[i]);
  run.collection.watch_count = 0;
}

void type_record(IndexRun& run, const std::string& main, const std::string& sub,
                 const Reference& ref) {
  store_type(run.stores, COMMAND_MARKER);
  store_type(run.stores, CODE_INDEX_ENTRY);
  for (char c : main) store_type(run.stores, static_cast<uint8_t>(c));
  store_type(run.stores, 0);
  for (char c : sub) store_type(run.stores, static_cast<uint8_t>(c));
  store_type(run.stores, 0);
  for (char c : ref.page) store_type(run.stores, static_cast<uint8_t>(c));
  store_type(run.stores, 0);
  store_type(run.stores, ref.flag);
  store_type(run.stores, ' ');
  store_type(run.stores, CODE_INDEX_ENTRY);
  store_type(run.stores, COMMAND_MARKER);
}

int count_text(const uint8_t* src, int n) {
  int k = 0;
  for (int i = 0; i < n; ++i) k += src[i] != 0;
  return k;
}

}  // namespace

void index_stream_put(IndexRun& run, uint8_t b) {
  if (index_enabled(run) != 1 || run.stores.index_store == nullptr) return;
  if (run.pass_state.pass == MASK_BODY) {
    // The store holds only the head during the body pass (the records are typed after it at
    // the end): whatever the body pass sends lengthens it, also after an entry was filed.
    if (chapter_paging(run) == 1) {
      if (upper_case_table[b] == static_cast<uint8_t>(PAGE_VARIABLE[run.collection.watch_count])) {
        run.collection.watch_held[run.collection.watch_count++] = b;
        if (run.collection.watch_count == WATCH_LENGTH) {
          run.collection.watch_count = 0;
          store_type_string(run.stores, PAGE_REPLACEMENT);
        }
        return;
      }
      // The byte that breaks a partial match does not start a new one.
      release_watch(run);
    }
  }
  store_type(run.stores, b);
}

void entry_page_string(IndexRun& run, char out[ENTRY_PAGE_SIZE]) {
  out[0] = '\0';
  if (chapter_paging(run) == 1) append_chapter_prefix(run, out, ENTRY_PAGE_SIZE);
  format_page(out, ENTRY_PAGE_SIZE, static_cast<uint16_t>(run.pass_state.page_number), "");
}

int build_entry_record(const uint8_t* main_text, int main_length, const uint8_t* sub_text,
                       int sub_length, const char* page_string, uint8_t page_flag,
                       uint8_t out[ENTRY_RECORD_SIZE], bool* cut) {
  int page_length = static_cast<int>(strnlen(page_string, ENTRY_PAGE_SIZE - 1));
  int room = ENTRY_RECORD_SIZE - ENTRY_RECORD_FRAME - page_length;
  int m = count_text(main_text, main_length);
  int s = count_text(sub_text, sub_length);
  *cut = m + s > room;
  if (*cut) {
    s = m < room ? room - m : 0;
    if (m > room) m = room;
  }
  int n = 0;
  out[n++] = COMMAND_MARKER;
  out[n++] = CODE_INDEX_ENTRY;
  // The texts hold no NUL, so the first m (s) kept bytes are the first m (s) of the text.
  int k = 0;
  for (int i = 0; i < main_length && k < m; ++i) {
    if (main_text[i] != 0) out[n + k++] = main_text[i];
  }
  n += k;
  out[n++] = 0;
  k = 0;
  for (int i = 0; i < sub_length && k < s; ++i) {
    if (sub_text[i] != 0) out[n + k++] = sub_text[i];
  }
  n += k;
  out[n++] = 0;
  memcpy(out + n, page_string, static_cast<size_t>(page_length));
  n += page_length;
  out[n++] = 0;
  out[n++] = page_flag;
  out[n++] = ' ';
  out[n++] = CODE_INDEX_ENTRY;
  out[n++] = COMMAND_MARKER;
  return n;
}

void index_sink_put(void* context, uint8_t b) {
  index_stream_put(*static_cast<IndexRun*>(context), b);
}

void index_entry_handler(IndexRun& run, int code) {
  if (index_enabled(run) != 1) return;
  // The parameter text lies between the marker and code and the closing code and marker;
  // fields end at their blank or at the end of that text.
  int32_t text_length = run.reader.scan_pos - run.reader.copy_pos - 4;
  for (int i = 0; i < 2; ++i) {
    ++run.reader.copy_pos;
    if (read_byte(run) == READ_END) return;
  }
  uint8_t fields[2][ENTRY_RECORD_SIZE];
  int lengths[2] = {0, 0};
  bool over = false;
  int field = 0;
  uint8_t flag = PAGE_FLAG_PLAIN;
  for (int32_t i = 0; i < text_length; ++i) {
    ++run.reader.copy_pos;
    int b = read_byte(run);
    if (b == READ_END) break;
    if (field == 2) {
      flag = static_cast<uint8_t>(b);
      break;
    }
    if (b == ' ') {
      ++field;
      continue;
    }
    if (b == 0) continue;
    if (lengths[field] == ENTRY_RECORD_SIZE) {
      over = true;
      continue;
    }
    fields[field][lengths[field]++] = b == 0xFF ? ' ' : static_cast<uint8_t>(b);
  }
  // A sub-entry of one 0xFF stands for none.
  if (lengths[1] == 1 && fields[1][0] == ' ') lengths[1] = 0;

  char page[ENTRY_PAGE_SIZE];
  entry_page_string(run, page);
  uint8_t record[ENTRY_RECORD_SIZE];
  bool cut = false;
  int length =
      build_entry_record(fields[0], lengths[0], fields[1], lengths[1], page, flag, record, &cut);
  if (cut || over) {
    // The start of the main text names the entry; the warning row has room for no more.
    constexpr int SHOWN_MAX = 40;
    char shown[SHOWN_MAX + 1];
    int m = field_length(record + 2, record + length);
    if (m > SHOWN_MAX) m = SHOWN_MAX;
    memcpy(shown, record + 2, static_cast<size_t>(m));
    shown[m] = '\0';
    FormatValue v = FormatValue::str(shown);
    warn_message(run, MSG_INDEX_ENTRY_CUT, &v, 1);
  }
  file_index_entry(run, record, length);
}

bool file_index_entry(IndexRun& run, const uint8_t* record, int length) {
  if (index_enabled(run) != 1 || run.stores.index_store == nullptr || run.collection.records_typed)
    return false;
  if (length < ENTRY_RECORD_FRAME || length > ENTRY_RECORD_SIZE) return false;
  const uint8_t* end = record + length;
  if (record[0] != COMMAND_MARKER || record[1] != CODE_INDEX_ENTRY) return false;
  const uint8_t* p = record + 2;
  int fields[3];
  for (int& f : fields) {
    f = field_length(p, end);
    if (f < 0) return false;
    p += f + 1;
  }
  if (end - p != 4 || p[1] != ' ' || p[2] != CODE_INDEX_ENTRY || p[3] != COMMAND_MARKER ||
      fields[2] >= ENTRY_PAGE_SIZE) {
    return false;
  }
  const char* texts = reinterpret_cast<const char*>(record + 2);
  Reference ref{std::string(texts, static_cast<size_t>(fields[0])),
                std::string(texts + fields[0] + 1, static_cast<size_t>(fields[1])),
                std::string(texts + fields[0] + fields[1] + 2, static_cast<size_t>(fields[2])),
                p[0]};
  // The first significant letter of the main entry is filed in upper case.
  for (char& c : ref.main) {
    if (!is_leading_blank(static_cast<uint8_t>(c))) {
      c = static_cast<char>(upper_case_table[static_cast<uint8_t>(c)]);
      break;
    }
  }

  run.collection.entry_filed = true;
  SubGroup& group = run.collection.mains[weight_key(ref.main)].subs[weight_key(ref.sub)];
  if (chapter_paging(run) == 1) {
    // A reference on another page of the chapter goes after those filed before it.
    if (!group.pages.insert(ref.page).second) return true;
    group.in_order.push_back(std::move(ref));
  } else {
    if (!group.by_number.try_emplace(page_value(ref.page), std::move(ref)).second) return true;
  }
  ++run.collection.record_count;
  return true;
}

bool index_heading_entry(IndexRun& run, const uint8_t* text, int length, const char* page_string) {
  uint8_t record[ENTRY_RECORD_SIZE];
  bool cut = false;
  int n = build_entry_record(text, length, nullptr, 0, page_string, PAGE_FLAG_PLAIN, record, &cut);
  return file_index_entry(run, record, n);
}

void index_collection_finish(IndexRun& run) {
  if (run.collection.records_typed || run.stores.index_store == nullptr) return;
  run.collection.records_typed = true;
  release_watch(run);
  if (!run.collection.entry_filed) return;
  // The records follow the whole head, however many of them were filed inside the header.
  store_seek(run.stores, TEXT_END);
  run.collection.first_entry_position = store_position(run.stores);
  for (auto& [main_key, main_group] : run.collection.mains) {
    const std::string* main = nullptr;
    for (auto& [sub_key, group] : main_group.subs) {
      const std::string* sub = nullptr;
      auto put = [&](const Reference& ref) {
        static const std::string empty;
        type_record(run, main == nullptr ? ref.main : empty, sub == nullptr ? ref.sub : empty, ref);
        if (main == nullptr) main = &ref.main;
        if (sub == nullptr) sub = &ref.sub;
      };
      for (auto& [number, ref] : group.by_number) put(ref);
      for (const Reference& ref : group.in_order) put(ref);
    }
  }
  run.collection.mains.clear();
}

int32_t index_first_entry_position(IndexRun& run) {
  return run.collection.entry_filed ? run.collection.first_entry_position : -1;
}

int32_t index_record_count(IndexRun& run) {
  return run.collection.record_count;
}

void index_collection_reset(IndexRun& run) {
  run.collection.mains.clear();
  run.collection.watch_count = 0;
  run.collection.entry_filed = false;
  run.collection.records_typed = false;
  run.collection.first_entry_position = 0;
  run.collection.record_count = 0;
}
