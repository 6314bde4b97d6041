#include "kt9index/index/index_collection.h"

#include <cstring>
#include <map>
#include <memory>
#include <queue>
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
#include "platform/dos/file.h"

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

// Estimated heap bytes of a new reference and of a new group (nodes and their strings).
constexpr int64_t REFERENCE_COST = 160;
constexpr int64_t GROUP_COST = 256;
// The strings a std::string holds without a block of its own.
constexpr size_t SHORT_STRING = 15;

int64_t text_cost(const std::string& text) {
  return text.size() > SHORT_STRING ? static_cast<int64_t>(text.size()) + 1 : 0;
}

// The spill work file holds sorted runs of items: main key, sub key, main, sub and page
// (each a length byte and its bytes), the page flag, the kind (0: ordered by page number,
// 1: in the order of filing), the order (the page number, or the sequence) and the sequence
// (4 bytes each, low byte first). No text is longer than a record.
constexpr int SPILL_TEXTS = 5;
constexpr int SPILL_TEXT_SIZE = ENTRY_RECORD_SIZE;
constexpr int SPILL_ITEM_MAX = SPILL_TEXTS * (1 + SPILL_TEXT_SIZE) + 2 + 8;
// Bytes of the spill writer's buffer, and the least and most of each run reader's.
constexpr int SPILL_WRITE_SIZE = 65536;
constexpr int32_t SPILL_READ_MIN = 4096;
constexpr int32_t SPILL_READ_MAX = 65536;

enum SpillText { TEXT_MAIN_KEY, TEXT_SUB_KEY, TEXT_MAIN, TEXT_SUB, TEXT_PAGE };

struct SpillItem {
  uint8_t length[SPILL_TEXTS];
  uint8_t text[SPILL_TEXTS][SPILL_TEXT_SIZE];
  uint8_t flag;
  uint8_t kind;
  int32_t order;
  uint32_t sequence;
};

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct SpillWriter {
  explicit SpillWriter(IndexRun& r) : run(r) {}
  IndexRun& run;
  uint8_t buffer[SPILL_WRITE_SIZE];
  int32_t count = 0;

  void flush() {
    if (count == 0) return;
    IndexCollection& c = run.collection;
    if (run_failure(run.failure) == 0 &&
        dos::file_write(c.spill_handle, buffer, static_cast<uint32_t>(count)) != count) {
      note_failure(run.failure, STORE_WRITE_MESSAGE);
    }
    c.spill_length += count;
    count = 0;
  }
  void text(const std::string& t) {
    buffer[count++] = static_cast<uint8_t>(t.size());
    memcpy(buffer + count, t.data(), t.size());
    count += static_cast<int32_t>(t.size());
  }
  void item(const WeightKey& main_key, const WeightKey& sub_key, const Reference& ref, uint8_t kind,
            int32_t order) {
    if (SPILL_WRITE_SIZE - count < SPILL_ITEM_MAX) flush();
    text(main_key);
    text(sub_key);
    text(ref.main);
    text(ref.sub);
    text(ref.page);
    buffer[count++] = ref.flag;
    buffer[count++] = kind;
    put_u32(buffer + count, static_cast<uint32_t>(order));
    put_u32(buffer + count + 4, ref.sequence);
    count += 8;
  }
};

bool open_spill(IndexRun& run) {
  IndexCollection& c = run.collection;
  if (c.spill_handle != dos::CLOSED) return true;
  // The index store's behind file's name with an extension of its own: "$S" and the letter.
  const char* behind = store_work_name(run.stores, 0);
  size_t n = strlen(behind);
  const char* dot = strrchr(behind, '.');
  if (dot == nullptr || n + 1 > sizeof c.spill_name) return false;
  memcpy(c.spill_name, behind, n + 1);
  size_t at = static_cast<size_t>(dot - behind) + 1;
  if (at + 3 >= sizeof c.spill_name) return false;
  c.spill_name[at] = '$';
  c.spill_name[at + 1] = 'S';
  c.spill_name[at + 2] = static_cast<char>(store_letter(run.stores));
  c.spill_name[at + 3] = '\0';
  dos::file_delete(c.spill_name);
  c.spill_handle = dos::file_create_new(c.spill_name);
  if (c.spill_handle == dos::CLOSED) {
    c.spill_name[0] = '\0';
    note_failure(run.failure, STORE_WRITE_MESSAGE);
    return false;
  }
  return true;
}

// Writes the groups held in memory as one sorted run at the end of the spill work file.
void spill_groups(IndexRun& run) {
  IndexCollection& c = run.collection;
  if (c.mains.empty() || !open_spill(run)) return;
  std::unique_ptr<SpillWriter> writer(new SpillWriter(run));
  SpillRun spilled{c.spill_length, 0};
  for (auto& [main_key, main_group] : c.mains) {
    for (auto& [sub_key, group] : main_group.subs) {
      for (auto& [number, ref] : group.by_number) writer->item(main_key, sub_key, ref, 0, number);
      for (const Reference& ref : group.in_order)
        writer->item(main_key, sub_key, ref, 1, static_cast<int32_t>(ref.sequence));
    }
  }
  writer->flush();
  spilled.end = c.spill_length;
  c.runs.push_back(spilled);
  c.mains.clear();
  c.held_bytes = 0;
}

// One run of the spill work file read back through a buffer of its own.
struct RunReader {
  int16_t handle;
  int32_t next;  ///< file position of the bytes after the buffer
  int32_t end;
  std::vector<uint8_t> buffer;
  int32_t at = 0, length = 0;
  SpillItem item;
  Failure* failure;

  // Keeps at least want bytes in the buffer (or all that is left of the run).
  void fill(int32_t want) {
    if (length - at >= want || next == end) return;
    memmove(buffer.data(), buffer.data() + at, static_cast<size_t>(length - at));
    length -= at;
    at = 0;
    int32_t k = static_cast<int32_t>(buffer.size()) - length;
    if (k > end - next) k = end - next;
    if (dos::file_seek(handle, next, dos::SEEK_FROM_START) != next ||
        dos::file_read(handle, buffer.data() + length, static_cast<uint32_t>(k)) != k) {
      note_failure(*failure, STORE_WRITE_MESSAGE);
      next = end;
      return;
    }
    next += k;
    length += k;
  }
  // Reads the next item; false at the end of the run.
  bool advance() {
    fill(SPILL_ITEM_MAX);
    if (at == length) return false;
    for (int t = 0; t < SPILL_TEXTS; ++t) {
      if (at >= length) return false;
      uint8_t n = buffer[static_cast<size_t>(at++)];
      if (n > length - at) return false;
      item.length[t] = n;
      memcpy(item.text[t], buffer.data() + at, n);
      at += n;
    }
    if (length - at < 10) return false;
    item.flag = buffer[static_cast<size_t>(at)];
    item.kind = buffer[static_cast<size_t>(at) + 1];
    item.order = static_cast<int32_t>(get_u32(buffer.data() + at + 2));
    item.sequence = get_u32(buffer.data() + at + 6);
    at += 10;
    return true;
  }
};

int compare_text(const SpillItem& a, const SpillItem& b, int t) {
  int n = a.length[t] < b.length[t] ? a.length[t] : b.length[t];
  int r = memcmp(a.text[t], b.text[t], static_cast<size_t>(n));
  if (r != 0) return r;
  return a.length[t] - b.length[t];
}

// The order of the groups in memory: main key, sub key, kind, then the page number (as its
// 16-bit value) or the sequence; the sequence last, so that the first filed comes first.
bool item_before(const SpillItem& a, const SpillItem& b) {
  int r = compare_text(a, b, TEXT_MAIN_KEY);
  if (r == 0) r = compare_text(a, b, TEXT_SUB_KEY);
  if (r != 0) return r < 0;
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.kind == 0 && a.order != b.order)
    return static_cast<int16_t>(a.order) < static_cast<int16_t>(b.order);
  return a.sequence < b.sequence;
}

void type_bytes(IndexRun& run, const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) store_type(run.stores, p[i]);
}

// Merges the sorted runs of the spill work file into the store at the cursor, dropping the
// repeats that fell into different runs, as filing them in memory would have.
void merge_runs(IndexRun& run) {
  IndexCollection& c = run.collection;
  const int32_t count = static_cast<int32_t>(c.runs.size());
  int64_t share = count > 0 ? c.spill_budget / count : SPILL_READ_MAX;
  int32_t size = static_cast<int32_t>(share < SPILL_READ_MIN   ? SPILL_READ_MIN
                                      : share > SPILL_READ_MAX ? SPILL_READ_MAX
                                                               : share);
  std::vector<std::unique_ptr<RunReader>> readers;
  auto later = [&](int a, int b) { return item_before(readers[b]->item, readers[a]->item); };
  std::priority_queue<int, std::vector<int>, decltype(later)> heap(later);
  for (const SpillRun& r : c.runs) {
    auto reader = std::make_unique<RunReader>();
    reader->handle = c.spill_handle;
    reader->next = r.start;
    reader->end = r.end;
    reader->buffer.resize(static_cast<size_t>(size));
    reader->failure = &run.failure;
    readers.push_back(std::move(reader));
    if (readers.back()->advance()) heap.push(static_cast<int>(readers.size()) - 1);
  }
  auto last = std::make_unique<SpillItem>();
  bool any = false, main_shown = false, sub_shown = false;
  std::unordered_set<std::string> pages;
  int32_t typed = 0;
  while (!heap.empty() && run_failure(run.failure) == 0) {
    int i = heap.top();
    heap.pop();
    const SpillItem& item = readers[static_cast<size_t>(i)]->item;
    bool same_main = any && compare_text(item, *last, TEXT_MAIN_KEY) == 0;
    bool same_sub = same_main && compare_text(item, *last, TEXT_SUB_KEY) == 0;
    if (!same_sub) pages.clear();
    bool repeat = false;
    if (same_sub && item.kind == last->kind) {
      repeat = item.kind == 0
                   ? static_cast<int16_t>(item.order) == static_cast<int16_t>(last->order)
                   : false;
    }
    if (item.kind == 1) {
      std::string page(reinterpret_cast<const char*>(item.text[TEXT_PAGE]), item.length[TEXT_PAGE]);
      repeat = !pages.insert(page).second;
    }
    if (!repeat) {
      if (!same_main) main_shown = false;
      if (!same_sub) sub_shown = false;
      store_type(run.stores, COMMAND_MARKER);
      store_type(run.stores, CODE_INDEX_ENTRY);
      if (!main_shown) type_bytes(run, item.text[TEXT_MAIN], item.length[TEXT_MAIN]);
      store_type(run.stores, 0);
      if (!sub_shown) type_bytes(run, item.text[TEXT_SUB], item.length[TEXT_SUB]);
      store_type(run.stores, 0);
      type_bytes(run, item.text[TEXT_PAGE], item.length[TEXT_PAGE]);
      store_type(run.stores, 0);
      store_type(run.stores, item.flag);
      store_type(run.stores, ' ');
      store_type(run.stores, CODE_INDEX_ENTRY);
      store_type(run.stores, COMMAND_MARKER);
      main_shown = sub_shown = true;
      ++typed;
      // The item compared against is the last one of its group and kind met, kept or not.
    }
    *last = item;
    any = true;
    if (readers[static_cast<size_t>(i)]->advance()) heap.push(i);
  }
  c.record_count = typed;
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
                p[0], 0};
  // The first significant letter of the main entry is filed in upper case.
  for (char& c : ref.main) {
    if (!is_leading_blank(static_cast<uint8_t>(c))) {
      c = static_cast<char>(upper_case_table[static_cast<uint8_t>(c)]);
      break;
    }
  }

  run.collection.entry_filed = true;
  IndexCollection& c = run.collection;
  ref.sequence = c.sequence++;
  int64_t cost = REFERENCE_COST + text_cost(ref.main) + text_cost(ref.sub) + text_cost(ref.page);
  auto [main_at, new_main] = c.mains.try_emplace(weight_key(ref.main));
  auto [sub_at, new_sub] = main_at->second.subs.try_emplace(weight_key(ref.sub));
  if (new_main) cost += GROUP_COST + text_cost(main_at->first);
  if (new_sub) cost += GROUP_COST + text_cost(sub_at->first);
  SubGroup& group = sub_at->second;
  if (chapter_paging(run) == 1) {
    // A reference on another page of the chapter goes after those filed before it.
    if (!group.pages.insert(ref.page).second) return true;
    cost += text_cost(ref.page) + REFERENCE_COST / 4;
    group.in_order.push_back(std::move(ref));
  } else {
    if (!group.by_number.try_emplace(page_value(ref.page), std::move(ref)).second) return true;
  }
  ++c.record_count;
  c.held_bytes += cost;
  if (c.held_bytes > c.spill_budget) spill_groups(run);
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
  if (!run.collection.runs.empty()) {
    spill_groups(run);
    merge_runs(run);
    index_collection_discard(run.collection);
    return;
  }
  // A field that repeats the record before it is stored empty.
  const std::string empty;
  for (auto& [main_key, main_group] : run.collection.mains) {
    const std::string* main = nullptr;
    for (auto& [sub_key, group] : main_group.subs) {
      const std::string* sub = nullptr;
      auto put = [&](const Reference& ref) {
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

void index_collection_discard(IndexCollection& collection) {
  if (collection.spill_handle != dos::CLOSED) {
    dos::file_close(collection.spill_handle);
    dos::file_delete(collection.spill_name);
  }
  collection.spill_handle = dos::CLOSED;
  collection.spill_name[0] = '\0';
  collection.spill_length = 0;
  collection.runs.clear();
  collection.held_bytes = 0;
}

IndexCollection::~IndexCollection() {
  index_collection_discard(*this);
}

void index_collection_reset(IndexRun& run) {
  index_collection_discard(run.collection);
  run.collection.sequence = 0;
  run.collection.mains.clear();
  run.collection.watch_count = 0;
  run.collection.entry_filed = false;
  run.collection.records_typed = false;
  run.collection.first_entry_position = 0;
  run.collection.record_count = 0;
}
