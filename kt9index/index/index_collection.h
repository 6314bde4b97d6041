// The index stream and the collection of index entries during the body pass. The stream
// types the head of the index document into the index store: everything the body pass sends
// it outside index entries (the document header with its v, a command of code 0x60 or a v met
// later), in the order met, through its own case-insensitive watch for the page variable;
// index commands and indexed headings become entry records, filed in sorted order with
// repeated main entries and sub-entries kept only once and exact repeats dropped.
//
// Entry record: 0x7F 0x12, main text NUL, sub text NUL, page string NUL, page flag (1 =
// emphasized), 0x20 0x12 0x7F; a field that repeats the record before it is stored empty.
//
// The filed records are kept in order in memory, grouped by main entry and sub-entry, so that
// filing one costs a few comparisons however many are filed; past a budget the groups are
// written out as a sorted run to the spill work file and memory starts afresh.
// index_collection_finish types them into the store after the whole head, as the text they
// make in order (merging the runs, with the repeats between runs dropped).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "kt9index/document/command_codes.h"
#include "kt9index/document/output_streams.h"

/// The index stream's watch for the page variable: bytes matched so far.
constexpr int WATCH_LENGTH = sizeof PAGE_VARIABLE - 1;

// One filed reference with the texts it came with; the first of its group shows them.
struct Reference {
  std::string main;
  std::string sub;
  std::string page;
  uint8_t flag;
  uint32_t sequence;  ///< order of filing
};

// The references of one main entry and sub-entry, in the order they stand in the index.
// Without chapter paging they are ordered by page number (one per number); with it they keep
// the order of filing and a page string already filed is a repeat.
struct SubGroup {
  std::map<uint16_t, Reference> by_number;
  std::vector<Reference> in_order;
  std::unordered_set<std::string> pages;
};

// Groups are keyed by the weights of their text after its leading blanks and quotes, so
// that texts the collating sequence takes as equal fall into one group, ordered as it orders
// them (only NUL weighs 0, and a shorter text sorts first).
using WeightKey = std::string;

struct MainGroup {
  std::map<WeightKey, SubGroup> subs;
};

/// Bytes the filed entries may take in memory (estimated) before they are written out as a
/// sorted run to the spill work file.
constexpr int64_t INDEX_SPILL_BUDGET = 4 << 20;
/// Size of the spill work file's name (the index store's behind file's, another extension).
constexpr int SPILL_NAME_SIZE = 72;

/// One sorted run in the spill work file: its bytes [start, end).
struct SpillRun {
  int32_t start;
  int32_t end;
};

/// The index collection's part of a run: the index stream's watch for the page variable (the
/// bytes matched so far, as they came) and the entries filed so far, grouped: those of the
/// last spill_budget bytes in memory, the earlier ones as sorted runs in the spill work file,
/// merged when the records are typed into the store.
struct IndexCollection {
  IndexCollection() = default;
  IndexCollection(const IndexCollection&) = delete;
  IndexCollection& operator=(const IndexCollection&) = delete;
  /// Closes and deletes the spill work file.
  ~IndexCollection();
  uint8_t watch_held[WATCH_LENGTH] = {};
  int watch_count = 0;
  std::map<WeightKey, MainGroup> mains;
  bool entry_filed = false;
  bool records_typed = false;
  int32_t first_entry_position = 0;
  int32_t record_count = 0;
  uint32_t sequence = 0;
  /// Estimated bytes of mains; past spill_budget they go to the spill work file (tests set a
  /// small budget to exercise the merge).
  int64_t held_bytes = 0;
  int64_t spill_budget = INDEX_SPILL_BUDGET;
  int16_t spill_handle = -1;
  int32_t spill_length = 0;
  char spill_name[SPILL_NAME_SIZE] = {};
  std::vector<SpillRun> runs;
};

struct IndexRun;

/// Bytes of an entry record's buffer; a longer record is cut to fit.
constexpr int ENTRY_RECORD_SIZE = 200;
/// Bytes of an entry record besides its three texts: two opening bytes, three NULs, the page
/// flag and three closing bytes.
constexpr int ENTRY_RECORD_FRAME = 9;
/// Bytes of the buffer the page string of an index command is formatted in.
constexpr int ENTRY_PAGE_SIZE = 24;
/// The page flag of an emphasized reference; every other byte is plain.
constexpr uint8_t PAGE_FLAG_EMPHASIZED = 1;
/// The page flag of a reference made plain by the program (a heading, a missing flag).
constexpr uint8_t PAGE_FLAG_PLAIN = 0;

/// The index stream: during the body pass it watches for the page variable (with chapter
/// paging) and types the byte at the end of the head, whether or not the header has ended or
/// an entry has been filed. In the index pass it types at once. Nothing happens while no index
/// is made.
void index_stream_put(IndexRun& run, uint8_t b);
/// index_stream_put as the streams\' index sink, with the run\'s index part as context.
void index_sink_put(void* context, uint8_t b);

/// Handler of the index command (row 0x12), called by the body pass with the input at the
/// command's marker. Builds the entry record from the command's own parameter text and files
/// it; with no index made the command vanishes.
void index_entry_handler(IndexRun& run, int code);

/// Files a complete entry record (record[0..length)). Returns false when it is not one (too
/// short, not framed as a record) or no index is made.
bool file_index_entry(IndexRun& run, const uint8_t* record, int length);

/// Files the entry of an indexed heading: its main text (zero bytes left out, cut to fit the
/// record), an empty sub text, page_string and the plain flag. False when it is not filed.
bool index_heading_entry(IndexRun& run, const uint8_t* text, int length, const char* page_string);

/// Builds an entry record from its parts into out (ENTRY_RECORD_SIZE bytes): spaces kept,
/// NUL bytes left out of the texts, the sub text cut first and then the main text when the
/// record would not fit. Returns the record's length; *cut tells whether a text was cut.
int build_entry_record(const uint8_t* main_text, int main_length, const uint8_t* sub_text,
                       int sub_length, const char* page_string, uint8_t page_flag,
                       uint8_t out[ENTRY_RECORD_SIZE], bool* cut);

/// The page string of an entry made now: with chapter paging the chapter prefix and "-",
/// then page_number in decimal. out has ENTRY_PAGE_SIZE bytes.
void entry_page_string(IndexRun& run, char out[ENTRY_PAGE_SIZE]);

/// Releases the bytes held by a partial match of the page variable into the head, then types
/// the filed records after it (once; later calls do nothing).
void index_collection_finish(IndexRun& run);
/// Position in the store of the first record (the end of the head), or -1 with none filed;
/// known once index_collection_finish has typed them.
int32_t index_first_entry_position(IndexRun& run);
/// Number of records typed by index_collection_finish (or filed so far before it).
int32_t index_record_count(IndexRun& run);

/// Forgets every filed record and the stream's state (each run and test starts afresh); the
/// spill work file is closed and deleted.
void index_collection_reset(IndexRun& run);
/// Closes and deletes the spill work file, if there is one (the run's unfinished files).
void index_collection_discard(IndexCollection& collection);
