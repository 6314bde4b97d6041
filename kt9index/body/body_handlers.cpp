#include "kt9index/body/body_handlers.h"

#include <cstdlib>
#include <cstring>

#include "kt9index/body/body_pass.h"
#include "kt9index/body/body_run.h"
#include "kt9index/body/references.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/number_format.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"
#include "kt9index/index/collation.h"
#include "kt9index/toc/heading_handlers.h"
#include "platform/dos/file.h"

namespace {

// Bytes of a ruler command up to and including the first byte of its second block.
constexpr int32_t RULER_FIRST_BLOCK = 66;
constexpr int32_t RULER_MIN_LENGTH = RULER_FIRST_BLOCK + 1 + 2;
// Bytes the accent command copies before its number.
constexpr int32_t ACCENT_LEAD = 5;

// A probe of the label table reads a label only when its hash matches.
constexpr uint32_t FIRST_BUCKETS = 1024;
constexpr uint32_t MAX_BUCKETS = 1u << 30;
// Bytes of the text a page reference is first resolved in; one that finds no label, or whose
// text does not fit, is kept on the list.
constexpr int QUICK_REFERENCE_SIZE = 256;

// A polynomial hash without a final mix: texts that differ only in their last characters
// (labels numbered in order) land near each other in the table, so that references to labels
// defined close together find them in nearby slots.
uint32_t weight_hash(const char* text) {
  uint32_t h = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p) {
    h = h * 31u + weight_table[*p];
  }
  return h;
}

bool same_text(const char* a, const char* b) {
  return compare_weighted(reinterpret_cast<const uint8_t*>(a),
                          reinterpret_cast<const uint8_t*>(b)) == 0;
}

// The slot of hash in table (count slots, never full): where it is or where it would go.
LabelSlot* free_slot(LabelSlot* table, uint32_t count, uint32_t hash) {
  uint32_t i = hash & (count - 1);
  while (table[i].label != nullptr) i = (i + 1) & (count - 1);
  return &table[i];
}

// The label of text, whose hash is h.
Label* find_hashed(BodyRun& run, const char* text, uint32_t h) {
  if (run.labels.bucket_count == 0) return nullptr;
  for (uint32_t i = h & (run.labels.bucket_count - 1); run.labels.buckets[i].label != nullptr;
       i = (i + 1) & (run.labels.bucket_count - 1)) {
    if (run.labels.buckets[i].hash == h && same_text(run.labels.buckets[i].label->text, text))
      return run.labels.buckets[i].label;
  }
  return nullptr;
}

// False (the failure recorded) when the table cannot grow.
bool grow_buckets(BodyRun& run) {
  uint32_t count = run.labels.bucket_count == 0 ? FIRST_BUCKETS : run.labels.bucket_count * 2;
  auto* table = run.labels.bucket_count < MAX_BUCKETS
                    ? static_cast<LabelSlot*>(calloc(count, sizeof(LabelSlot)))
                    : nullptr;
  if (table == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_LABEL);
    return false;
  }
  for (uint32_t i = 0; i < run.labels.bucket_count; ++i) {
    if (run.labels.buckets[i].label != nullptr)
      *free_slot(table, count, run.labels.buckets[i].hash) = run.labels.buckets[i];
  }
  free(run.labels.buckets);
  run.labels.buckets = table;
  run.labels.bucket_count = count;
  return true;
}

// Reads the parameter text of the current command (not a region) into text (room for cap
// bytes, cap above the text's length), advancing copy_pos.
void read_parameters(BodyRun& run, char* text, int32_t length) {
  seek_to(run, run.reader.copy_pos + 2);
  int32_t n = read_block(run, reinterpret_cast<uint8_t*>(text), length);
  run.reader.copy_pos += 2 + n;
  text[n] = '\0';
}

int32_t parameter_length(BodyRun& run) {
  int32_t n = run.reader.region_end - 2 - (run.reader.copy_pos + 2);
  return n > 0 ? n : 0;
}

// at: where the include command stands in the including document.
void show_include_failure(BodyRun& run, const char* path, int32_t at) {
  if (run_failure(run.failure) != 0) return;  // the run ends with its failure, not with this
  // A warning, where it stays in sight: a progress row would be overwritten by the next pass.
  FormatValue v = FormatValue::str(path);
  warn_message_at(run, run.files.slots[SLOT_DOCUMENT].name, at, MSG_INCLUDE_FAILED, &v, 1);
  run.include_failed = true;
}

}  // namespace

Label* find_label(BodyRun& run, const char* text) {
  return find_hashed(run, text, weight_hash(text));
}

void new_page(BodyRun& run, int code) {
  copy_out(run, MASK_BODY, run.reader.scan_pos - run.reader.copy_pos);
  ++run.pass_state.page_number;
}

void set_page_number(BodyRun& run, int code) {
  copy_out(run, MASK_BODY, 2);
  run.pass_state.page_number = read_number(run, MASK_BODY);
  copy_out(run, MASK_BODY, run.reader.scan_pos - run.reader.copy_pos);
}

void end_of_header(BodyRun& run, int code) {
  copy_out(run, MASK_ALL, run.reader.scan_pos - run.reader.copy_pos);
  run.pass_state.header_done = 1;
  FormatValue w = FormatValue::word(toc_w_value(run));
  write_command(run, MASK_TOC, CODE_W_WRITER, &w, 1);
}

void accent_command(BodyRun& run, int code) {
  seek_to(run, run.reader.copy_pos);
  // A short command gives what it has: nothing after it is read twice.
  for (int32_t i = 0; i < ACCENT_LEAD && run.reader.copy_pos < run.reader.scan_pos; ++i) {
    ++run.reader.copy_pos;
    int b = read_byte(run);
    if (b == READ_END) return;
    body_put(run, static_cast<uint8_t>(b));
    index_put(run, static_cast<uint8_t>(b));
    toc_put(run, static_cast<uint8_t>(b));
  }
  run.pass_state.accent_value = read_number(run, MASK_ALL);
  copy_out(run, MASK_ALL, run.reader.scan_pos - run.reader.copy_pos);
}

void chapter_restart_command(BodyRun& run, int code) {
  char text[RESTART_TEXT_MAX + 1];
  int32_t length = parameter_length(run);
  read_parameters(run, text, length < RESTART_TEXT_MAX ? length : RESTART_TEXT_MAX);
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint16_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<uint16_t>(value * 10 + (*p - '0'));
  run.headings.chapter_restart = static_cast<int16_t>(negative ? -value : value);
}

void ruler_command(BodyRun& run, int code) {
  // A ruler too short to hold its second block is copied as it stands.
  if (run.pass_state.header_done == 1 ||
      run.reader.scan_pos - run.reader.copy_pos < RULER_MIN_LENGTH) {
    body_copy(run, code);
    return;
  }
  copy_out(run, MASK_BODY, RULER_FIRST_BLOCK);
  ++run.reader.copy_pos;
  int b = read_byte(run);
  if (b == READ_END) return;
  uint8_t left = static_cast<uint8_t>(b);
  run.pass_state.document_left_margin = left;
  body_put(run, left);
  copy_out(run, MASK_BODY, run.reader.scan_pos - run.reader.copy_pos);
  write_binary_block(run, MASK_TOC, left, toc_width(run), left, toc_width(run));
  write_binary_block(run, MASK_INDEX, left, index_width(run), left, index_width(run));
}

void label_definition(BodyRun& run, int code) {
  int32_t length = parameter_length(run);
  char quick[QUICK_REFERENCE_SIZE];
  const char* text = nullptr;
  uint32_t hash = 0;
  if (length < QUICK_REFERENCE_SIZE) {
    // A label defined again is never the match of a reference: it is not kept, so that a
    // document included many times costs the memory of its labels once.
    read_parameters(run, quick, length);
    hash = weight_hash(quick);
    if (find_hashed(run, quick, hash) != nullptr) return;
    text = quick;
  }
  // The text alone: a label's text is only compared, never written over.
  size_t size = sizeof(Label) + (text != nullptr ? strlen(text) : static_cast<size_t>(length)) + 1;
  auto* label = static_cast<Label*>(run.labels.label_pool.take(size));
  if (label == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_LABEL);
    return;
  }
  label->previous = label->next = nullptr;
  label->page = run.pass_state.page_number;
  label->text = reinterpret_cast<char*>(label + 1);
  if (text != nullptr) {
    memcpy(label->text, text, strlen(text) + 1);
    label->hash = hash;
  } else {
    read_parameters(run, label->text, length);
    label->hash = weight_hash(label->text);
  }

  label->previous = run.labels.label_last;
  if (run.labels.label_last != nullptr) {
    run.labels.label_last->next = label;
  } else {
    run.labels.label_first = label;
  }
  run.labels.label_last = label;

  // An earlier definition stays the match.
  if (find_hashed(run, label->text, label->hash) != nullptr) return;
  if (run.labels.bucket_labels >= run.labels.bucket_count / 4 * 3 && !grow_buckets(run)) return;
  *free_slot(run.labels.buckets, run.labels.bucket_count, label->hash) =
      LabelSlot{label->hash, label};
  ++run.labels.bucket_labels;
}

void page_reference(BodyRun& run, int code) {
  int32_t length = parameter_length(run);
  const int32_t body_position = run.streams.body_written + body_held(run);
  const char* document = run.files.slots[SLOT_DOCUMENT].name;
  const int32_t offset = reading_offset(run);
  if (length < QUICK_REFERENCE_SIZE - 1 - REFERENCE_TEXT_EXTRA) {
    char text[QUICK_REFERENCE_SIZE];
    PendingReference quick{};
    quick.text = text;
    quick.text_size = length + 1 + REFERENCE_TEXT_EXTRA;
    read_parameters(run, text, length);
    if (resolve_reference(run, &quick)) return;
    PendingReference* ref = new_reference(run, length, document, offset);
    if (ref == nullptr) {
      note_failure(run.failure, MSG_NO_MEMORY_LABEL);
      return;
    }
    ref->body_position = body_position;
    memcpy(ref->text, text, strlen(text) + 1);
    append_reference(run, ref);
    return;
  }
  PendingReference* ref = new_reference(run, length, document, offset);
  if (ref == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_LABEL);
    return;
  }
  ref->body_position = body_position;
  read_parameters(run, ref->text, length);
  if (resolve_reference(run, ref)) {
    free_reference(run, ref);
  } else {
    append_reference(run, ref);
  }
}

bool resolve_reference(BodyRun& run, PendingReference* ref) {
  Label* label = find_label(run, ref->text);
  if (label == nullptr) return false;
  // The page text is made within text_size bytes, in a buffer of its own: the reference keeps
  // only its name.
  constexpr int PAGE_TEXT_SIZE = 512;
  char local[PAGE_TEXT_SIZE];
  char* page = ref->text_size <= PAGE_TEXT_SIZE
                   ? local
                   : static_cast<char*>(malloc(static_cast<size_t>(ref->text_size)));
  if (page == nullptr) {
    note_failure(run.failure, MSG_NO_MEMORY_LABEL);
    return true;
  }
  page[0] = ' ';
  page[1] = '\0';
  if (chapter_paging(run) == 1) append_chapter_prefix(run, page, ref->text_size);
  format_page(page, ref->text_size, static_cast<uint16_t>(label->page), " ");
  body_puts(run, page);
  if (page != local) free(page);
  return true;
}

void free_labels(BodyRun& run) {
  run.labels.label_first = run.labels.label_last = nullptr;
  run.labels.label_pool.release();
  free(run.labels.buckets);
  run.labels.buckets = nullptr;
  run.labels.bucket_count = run.labels.bucket_labels = 0;
}

void include_document(BodyRun& run, int code) {
  FileSlot& document = run.files.slots[SLOT_DOCUMENT];
  const int32_t at = reading_offset(run);
  // The path as the command holds it, without the blank the layout puts after it.
  char path[SLOT_NAME_SIZE * 2];
  int32_t length = parameter_length(run);
  bool fits = length < static_cast<int32_t>(sizeof path);
  read_parameters(run, path, fits ? length : static_cast<int32_t>(sizeof path) - 1);
  size_t n = strlen(path);
  while (n > 0 && path[n - 1] == ' ') path[--n] = '\0';
  // A path that a slot or an include node cannot hold is a document that cannot be opened;
  // so is the include of a document whose own path a node cannot hold.
  if (!fits || n >= SLOT_NAME_SIZE || strlen(document.name) >= INCLUDE_PATH_SIZE) {
    show_include_failure(run, path, at);
    return;
  }
  // A document on the include chain is not read again.
  if (same_text(document.name, path)) return;
  for (IncludeNode* on_chain = run.reader.include_stack; on_chain != nullptr;
       on_chain = on_chain->next) {
    if (same_text(on_chain->path, path)) return;
  }
  // One of the run's own files would be read while the run writes it (a body document that
  // takes itself in grows without end): it is a document that cannot be opened.
  if (names_run_file(run.files.slots[SLOT_BODY].name, path)) {
    show_include_failure(run, path, at);
    return;
  }
  if (!enter_include(run, path)) show_include_failure(run, path, at);
}
