// The catalogue control file "kt9loc.ctl": its header (counts, current content file, last
// block, exclusion list), the 31-byte catalogue records and the name signature over them.
// It owns the catalogue's counters and the current-record buffer: the load at the start of a
// cycle, the look-up by name, the superseded mark and the finishing step of an update run.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/signature_file.h"
#include "kt9loc/shell/main_loop.h"

namespace kt9loc {

/// Layout of the control file.
constexpr int32_t HEADER_SIZE = 210;
constexpr int32_t HEADER_EXCLUSIONS_AT = 10;
constexpr int32_t RECORD_SIZE = 31;
constexpr int NAME_ROWS = 64;
/// Fields of a catalogue record (also a work-list entry).
constexpr int RECORD_NAME_SIZE = 13;
constexpr int RECORD_FIRST_AT = 13;
constexpr int RECORD_LAST_AT = 17;
constexpr int RECORD_SIZE_AT = 21;
constexpr int RECORD_DATE_AT = 25;
constexpr int RECORD_TIME_AT = 27;
constexpr int RECORD_STATE_AT = 29;
constexpr int RECORD_KIND_AT = 30;
/// Record states.
constexpr uint8_t STATE_ACTIVE = 'A';
constexpr uint8_t STATE_SUPERSEDED = 'I';
constexpr uint8_t STATE_DEAD = 'D';
constexpr uint8_t STATE_NOT_INDEXED = ' ';
/// The compaction question: dead bytes make up q / 200 of all bytes, asked from q = 40 on and
/// only with more than 20 records.
constexpr uint64_t COMPACTION_SHARE = 40;
constexpr int COMPACTION_RECORDS = 20;

/// The catalogue's counters and buffers, for the whole run.
struct Catalogue {
  int16_t record_count = 0;          ///< N
  int16_t dead_count = 0;            ///< records in state 'D'
  uint32_t last_block = 0;           ///< B, as loaded or as the finishing step stores it
  uint8_t record[RECORD_SIZE] = {};  ///< the current record
  ContentSignature content;          ///< the bitmap buffer and the indexing counters
  bool document_indexed = false;     ///< a document was indexed in this update run
  bool abandon = false;              ///< Escape was pressed while indexing
  uint8_t* signature = nullptr;      ///< the name signature: 64 rows and the accumulator
  uint32_t signature_row = 0;        ///< S, bytes per signature row
};

/// The catalogue (one instance for the whole program).
Catalogue& catalogue();

/// What reading the control file gave, before any question.
enum class ControlState { LOADED, NEW, INCONSISTENT };
/// Load steps without the question: opens and checks the control file of the catalogue
/// directory (a new catalogue when the rebuild mark is set or the file cannot be opened),
/// derives the continuation values, loads the name signature and shows the counters. Besides
/// the header and the length, every record must lie within the last block B, and the content
/// files up to the one of block B must hold exactly the blocks up to B. An inconsistent file
/// is left closed with nothing shown.
ControlState read_control_file();
/// The counters of a new catalogue, the new-catalogue mark, and the counters shown.
void start_new_catalogue();

/// Bytes of a name signature row for n records.
uint32_t signature_row_bytes(int32_t records);

/// The index of the record of name (an 8.3 name as a directory search gives it), or -1. A
/// live record of exactly that name is preferred to the first one whose name folds alike.
/// On success the record is in the current-record buffer.
int look_up_name(const char* name);
/// Writes state 'I' into record index of the control file; false when the write fails.
bool mark_superseded(int index);
/// Writes a record state into record index of the control file; false when the write fails.
/// Every state written during a cycle goes through here, so the look-up stays in step.
bool write_record_state(int index, uint8_t state);

/// The finishing step proper. The new control file is written whole into the merge file and
/// then replaces "kt9loc.ctl" in one step. False after a write failure, whose error line has
/// been shown (the caller then runs the failure clean-up).
bool finish_catalogue(int16_t count, FinishResult* result);

}  // namespace kt9loc
