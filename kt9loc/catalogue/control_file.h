// The catalogue control file "kt9loc.ctl": its header (counts, current content file, last
// block, exclusion list), the 31-byte catalogue records and the name signature over them.
// It owns the catalogue's counters, its open files (control file, work list) and the
// current-record buffer: the load at the start of a cycle, the look-up by name, the
// superseded mark and the finishing step of an update run. What it shows goes to the host.
#pragma once

#include <cstdint>

#include "kt9loc/catalogue/control_format.h"
#include "kt9loc/catalogue/host.h"
#include "kt9loc/catalogue/signature_file.h"

namespace kt9loc {

/// The compaction question: dead bytes make up q / 200 of all bytes, asked from q = 40 on and
/// only with more than 20 records.
constexpr uint64_t COMPACTION_SHARE = 40;
constexpr int COMPACTION_RECORDS = 20;

/// The catalogue as the load of this cycle found it: what the way back of an update run that
/// does not complete returns to (restore.h).
struct LoadedCatalogue {
  int16_t record_count = 0;        ///< N
  int16_t dead_count = 0;          ///< records in state 'D'
  uint32_t last_block = 0;         ///< B
  uint8_t states[INT16_MAX] = {};  ///< the state of each record
};

/// The catalogue's counters and buffers, for the whole run.
struct Catalogue {
  Host* host = nullptr;              ///< the user interface
  const char* directory = "";        ///< the catalogue directory
  const char* file_spec = "*.*";     ///< names the scan considers
  char* exclusion_list = nullptr;    ///< EXCLUSION_BYTES, as stored in the header
  uint8_t* copy_buffer = nullptr;    ///< COPY_BUFFER_SIZE bytes
  uint8_t* bitmap_buffer = nullptr;  ///< bitmap_size bytes, 257 rows
  uint32_t bitmap_size = 0;          ///< X
  int16_t control_file = -1;         ///< "kt9loc.ctl", -1 when not open
  int16_t work_list = -1;            ///< "kt9loc.###" in the current directory
  int16_t work_count = 0;            ///< entries of this cycle's work list
  bool new_catalogue = false;        ///< this cycle runs without a control file
  int16_t record_count = 0;          ///< N
  int16_t dead_count = 0;            ///< records in state 'D'
  uint32_t last_block = 0;           ///< B, as loaded or as the finishing step stores it
  uint8_t record[RECORD_SIZE] = {};  ///< the current record
  ContentSignature content;          ///< the bitmap buffer and the indexing counters
  bool document_indexed = false;     ///< a document was indexed in this update run
  bool abandon = false;              ///< Escape was pressed while indexing
  /// From the scan until the new control file is in place: a run that stops in between is
  /// taken back (restore_catalogue).
  bool run_active = false;
  LoadedCatalogue loaded;        ///< the catalogue as this cycle's load found it
  int scan_threads = 1;          ///< threads that scan documents; 1: the driver's own
  uint8_t* signature = nullptr;  ///< the name signature: 64 rows and the accumulator
  uint32_t signature_row = 0;    ///< S, bytes per signature row
};

/// The catalogue (one instance for the whole program).
Catalogue& catalogue();
/// Hands the catalogue its host, buffers (copy buffer, bitmap buffer of bitmap_bytes) and the
/// settings it works with (the caller keeps them for the whole run).
void attach_catalogue(Host* host, uint8_t* copy, uint8_t* bitmap, uint32_t bitmap_bytes,
                      const char* dir, const char* spec, char* exclusions);
/// Closes the control file, the work list, the content file and the merge file where open.
void close_catalogue_files();

/// What reading the control file gave, before any question.
enum class ControlState { LOADED, NEW, INCONSISTENT };
/// Load steps without the question: opens and checks the control file of the catalogue
/// directory (a new catalogue when the rebuild mark is set or the file cannot be opened),
/// derives the continuation values, loads the name signature and shows the counters. The
/// files must pass check_catalogue; an inconsistent or unreadable file is left closed with
/// nothing shown. With list_kept the exclusion list in memory is kept, otherwise it is taken
/// from the header (or reset to the defaults when there is no control file).
ControlState read_control_file(bool rebuild = false, bool list_kept = false);
/// The counters of a new catalogue, the new-catalogue mark, and the counters shown.
void start_new_catalogue();

/// What look_up_name gives when a record could not be read.
constexpr int LOOKUP_FAILED = -2;
/// The index of the record of name (an 8.3 name as a directory search gives it), -1 when
/// there is none, or LOOKUP_FAILED. A live record of exactly that name is preferred to the
/// first one whose name folds alike. On success the record is in the current-record buffer.
int look_up_name(const char* name);
/// Writes back into the control file the state of every record that this cycle's scan or
/// run changed, as the load found it; reopens the control file when the finishing step had
/// closed it. False when a read or a write fails.
bool restore_record_states();
/// Writes state 'I' into record index of the control file; false when the write fails.
bool mark_superseded(int index);
/// Writes a record state into record index of the control file; false when the write fails.
/// Every state written during a cycle goes through here, so the look-up stays in step.
bool write_record_state(int index, uint8_t state);

/// The finishing step: merges what is left in the bitmap buffer, then writes the new control
/// file (the old records with their states settled and the count work-list entries, the name
/// signature, the header) whole into the merge file, which then replaces "kt9loc.ctl" in one
/// step. False after a failed read or write, whose error line has been shown (the caller then
/// runs the failure clean-up). *compaction is set when the dead records make up enough of the
/// catalogue that a rebuild is to be offered.
bool finish_catalogue(int16_t count, bool* compaction);

}  // namespace kt9loc
