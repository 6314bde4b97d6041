// The files of a run: the five file slots, and the outputs written under temporary names so
// that an output's name only ever holds a complete file. This module keeps the names of the
// files an unfinished run leaves behind, so that an early end can remove them.
#pragma once

#include <cstdint>

#include "platform/dos/file.h"

/// Bytes of a file slot's name buffer: any path the host takes (no buffer of the old system
/// limits a path that is never stored in a file).
constexpr int SLOT_NAME_SIZE = dos::PATH_MAX_LEN + 1;

/// A file slot: a handle (-1 closed) and its name.
struct FileSlot {
  int16_t handle = -1;
  char name[SLOT_NAME_SIZE] = {};
};

/// The largest file a run reads or writes: positions in the files and in their formats are
/// 32-bit, and a command looks a few bytes past a position. A file that would pass it ends the
/// run (message 130) before anything is cut.
constexpr int32_t RUN_FILE_LIMIT = 0x7FFF0000;

/// The five slots of the program.
enum SlotId { SLOT_DOCUMENT, SLOT_STYLE, SLOT_TOC, SLOT_BODY, SLOT_INDEX, SLOT_COUNT };
/// Room for the path of a run's own file.
constexpr int RUN_PATH_SIZE = SLOT_NAME_SIZE + 8;
/// The files' part of a run: the five slots and the paths of the files that only an
/// unfinished run leaves behind (empty when none).
struct RunFiles {
  FileSlot slots[SLOT_COUNT];
  char toc_temporary[RUN_PATH_SIZE] = {};
  char body_temporary[RUN_PATH_SIZE] = {};
  char output_temporary[RUN_PATH_SIZE] = {};
  char output_name[RUN_PATH_SIZE] = {};
  /// An output was not installed (a file of the run could not be created, opened or renamed):
  /// the run ends with status 1 however far it goes.
  bool output_missed = false;
  /// The run's hold on <base> (the host's name lock; negative for none), and the name held.
  int16_t base_lock = -1;
  char locked_base[RUN_PATH_SIZE] = {};
  /// Another run holds <base>: this one was refused before it wrote anything.
  bool base_busy = false;
};

struct DocumentRun;
/// Closes a slot's file (a closed slot is left as it is).
void slot_close(DocumentRun& run, SlotId id);

/// Creates a temporary of the run: whatever the name holds is removed (a link, not its target),
/// then the file is created exclusively. A handle, or dos::CLOSED.
int16_t create_temporary(const char* path);
/// Creates the output <base><ext> of a slot under the temporary name <base><temporary>, so
/// that the output's name only ever holds a complete file (the previous one until then).
/// Shows message 2 with the output's name and returns false when it cannot be created.
/// One output is written at a time; an early end of the run removes its temporary.
bool open_output(DocumentRun& run, SlotId slot, const char* base, const char* ext,
                 const char* temporary);
/// Closes the slot and gives the finished temporary the output's name, replacing the previous
/// output in one step. False when it cannot (message 2 shown, the previous output kept, the
/// temporary removed).
bool finish_output(DocumentRun& run, SlotId slot);
/// Records that an output of the run will not be installed (message 2 shown for it).
void note_output_missed(DocumentRun& run);
/// Closes the slot and removes the temporary: the output is not wanted.
void drop_output(DocumentRun& run, SlotId slot);

/// Marks the run's temporary files as created (setup), so that an early end removes them.
void note_toc_temporary(DocumentRun& run, bool created);
void note_body_temporary(DocumentRun& run, bool created);
/// Closes every slot and removes <base>.$tc, <base>.$bd and the temporary of the output being
/// written, as far as they were made. Safe to call more than once.
void remove_temporaries(DocumentRun& run);
/// True when path names a file that a run on <base> creates, replaces or deletes beside it
/// (<base> with .$TC, .$BD, .$BO, .$TO, .BOD, .TOC, .IDX or .BAK), without regard to case and
/// however the two are spelt: either separator, repeated ones, "." and ".." components.
bool run_writes(const char* base, const char* path);
/// run_writes, or an index work file beside <base> (OUTPUT.$$x or GOBACK.$$x, any letter):
/// a file that a run on <base> is writing.
bool names_run_file(const char* base, const char* path);
/// Every slot closed and empty, no temporary noted.
void run_files_reset(DocumentRun& run);
