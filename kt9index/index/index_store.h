// The index store: an editable text of any length with a cursor, kept in a window of two
// rings in memory and two work files (the behind file and the ahead file) that take whole
// blocks. The index document is built, rewritten and saved in it. The store machinery owns
// the scratch block, the store records, their letters a..p and their work files.
//
// Text model: bytes with a cursor between two of them. The current character is the byte just
// after the cursor, STORE_BEGIN after moving back past the first byte, or STORE_END when no
// byte follows the cursor. The position counts the bytes before the cursor.
//
// Failures: a write to a work file or to the saved file that writes fewer bytes than asked
// (and a read of a block the store wrote itself that comes back short) records the run's
// failure (message 102) and stops the store: the routine that failed returns at once and every
// later call on that store does nothing but store_close. A store that could not be created
// does not exist; every call made with no current store does nothing (store_current gives
// STORE_END).
#pragma once

#include <cstdint>

#include "kt9index/document/failure.h"

/// Current character after moving back past the first byte.
constexpr int STORE_BEGIN = 32000;
/// Current character when no byte follows the cursor.
constexpr int STORE_END = 32001;

/// Message number of a short write to the store's files.
constexpr int STORE_WRITE_MESSAGE = 102;
/// Number of stores that can exist at once, one for each letter a..p.
constexpr int STORE_LETTERS = 16;
/// Size of the buffers of the two work-file names: the folder of any document path the host
/// takes (260 characters) and a name of 10.
constexpr int STORE_NAME_SIZE = 272;

/// store_create's status: created.
constexpr int STORE_CREATED = 0;
/// store_create's status: no free letter or no memory.
constexpr int STORE_NO_ROOM = 1;
/// store_create's status: a work file could not be created.
constexpr int STORE_NO_FILE = 2;
/// store_create's status: every letter's work files are held by other runs.
constexpr int STORE_ALL_HELD = 3;

/// All state of one store; opaque to its users.
struct Store;
/// The index store of the run, made by setup when an index is wanted (null otherwise).

/// The store machinery's part of a run: the block size and window limit of the setup, the
/// scratch block, the letters in use, the work file names, the current store and the store
/// of the run's index.
struct StoreMachine {
  StoreMachine() = default;
  StoreMachine(const StoreMachine&) = delete;
  StoreMachine& operator=(const StoreMachine&) = delete;
  /// Frees the scratch block (a store left open is the owner's to close first).
  ~StoreMachine();
  int32_t block_size = 0;    ///< B
  int32_t window_limit = 0;  ///< most blocks per window
  uint8_t* scratch = nullptr;
  bool letter_used[STORE_LETTERS] = {};
  int store_count = 0;
  char behind_base[STORE_NAME_SIZE] = "OUTPUT.$$I";
  char ahead_base[STORE_NAME_SIZE] = "GOBACK.$$I";
  bool names_fit = true;
  Store* store = nullptr;  ///< the current store
  /// The run's index store, created by setup (null without an index).
  Store* index_store = nullptr;
  /// Where a failure is recorded: the run's slot, or the machinery's own without a run.
  Failure own_failure;
  Failure* failure = &own_failure;
};

/// Sets up the machinery: the block size and window limit from request (0x4000 gives 8192-byte
/// blocks and a 32768-byte window), the scratch block, all letters free, and the two work-file
/// names ("<dir>OUTPUT.$$I", "<dir>GOBACK.$$I"), whose last character a store replaces by its
/// letter. Returns 0, or -1 when the scratch block cannot be had or a name does not fit.
/// REQUIRES: no store exists (at the start, or after the last store_close).
int store_setup(StoreMachine& stores, int32_t request, const char* behind_name = "OUTPUT.$$I",
                const char* ahead_name = "GOBACK.$$I");
/// Creates an empty store of `blocks` blocks per window reading on from `source` (-1 = none)
/// and sets *status (STORE_CREATED, STORE_NO_ROOM, STORE_NO_FILE, STORE_ALL_HELD). Returns the
/// store, or null with everything released. A store holds the name of its behind file (the host's
/// name lock) while it lives: a letter whose name another run holds is passed over, and one
/// whose files exist but whose name no run holds is a killed run's leftover, taken back (its
/// files removed, then created anew). Where names cannot be held (another file service), a
/// letter whose work files exist is passed over.
/// The current store is not changed.
Store* store_create(StoreMachine& stores, int blocks, int16_t source, int* status);
/// Makes a store current (null: none).
void store_select(StoreMachine& stores, Store* store);

/// The current character (0..255) or a sentinel.
int store_current(StoreMachine& stores);
/// The number of bytes before the cursor.
int32_t store_position(StoreMachine& stores);
/// The letter of the current store ('a'..'p'), or 0 with none.
char store_letter(StoreMachine& stores);
/// Full path of a work file of the current store (0 behind, 1 ahead), or "" with none.
const char* store_work_name(StoreMachine& stores, int which);

/// Moves the cursor one byte forward (nothing at the end).
void store_next(StoreMachine& stores);
/// Moves the cursor one byte back; at position 0 the current character becomes STORE_BEGIN.
void store_previous(StoreMachine& stores);
/// Inserts a byte after the cursor; it becomes current.
void store_insert(StoreMachine& stores, uint8_t byte);
/// Removes the current byte (nothing at the end).
void store_delete(StoreMachine& stores);
/// Inserts a byte before the cursor.
void store_type(StoreMachine& stores, uint8_t byte);
/// store_type for each byte of a NUL-terminated string.
void store_type_string(StoreMachine& stores, const char* text);
/// Moves the cursor to position, or to the end when it lies beyond (0x7FFFFFFF: the end).
void store_seek(StoreMachine& stores, int32_t position);
/// Saves the whole text as path, keeping a previous path as its .BAK. With reopen the store
/// goes on on the saved file at the same position; without, only store_close is left to call.
/// The text is complete in a work file before path is touched; path then takes it by a
/// rename. Returns 0, or -1 when the store failed, there is none, or the rename failed (the
/// previous path is then put back from its backup).
int store_save(StoreMachine& stores, const char* path, int reopen);
/// Closes the current store, deletes its work files and frees its letter; none is current.
void store_close(StoreMachine& stores);

/// Size of a buffer that holds any backup name made by store_backup_name.
constexpr int STORE_BACKUP_NAME_SIZE = 272;
/// The backup name of path: its extension (from the last point after the last "\\" or "/")
/// replaced by ".BAK", or ".BAK" appended. False (out empty) when it does not fit in size.
bool store_backup_name(const char* path, char* out, int size);
