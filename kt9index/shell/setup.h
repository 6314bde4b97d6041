// The setup dialog: takes the document and the style library from the command line, asks
// for either name again when its file cannot be used, loads the settings block, derives
// <base>, creates the two temporary files and, when an index is wanted, the index store.
#pragma once

#include "kt9index/document/run_files.h"  // run_writes
#include "kt9index/index/index_store.h"   // STORE_NAME_SIZE

struct Run;

/// Longest name typed at a prompt.
constexpr int EDIT_FIELD_MAX = 40;
/// Bytes of an index work path: the folder of any document a slot names and the work file's name.
constexpr int WORK_PATH_SIZE = STORE_NAME_SIZE;
/// The request that sizes the index store's blocks and window.
constexpr int STORE_REQUEST = 0x4000;
/// Blocks per window asked of the index store.
constexpr int STORE_BLOCKS = 4;

/// 1 when everything is ready for the passes, 0 otherwise: the run then ends without its
/// outputs, with its failure when one is recorded (no index store).
/// REQUIRES: argc >= 3.
int setup(Run& run, int argc, char** argv);

/// <base> of a document path: the path without an extension of at most three characters
/// (a period in the last component only).
/// False when it does not fit in cap bytes.
bool derive_base(const char* document, char* base, int cap);
/// The index work path for name beside <base> (in its directory, or the bare name).
/// False when it does not fit in cap bytes.
bool work_path(const char* base, const char* name, char* out, int cap);
/// Holds <base> for the run (the host's lock on the name, every spelling alike), giving up a
/// hold on another <base> first. False, with files.base_busy set, when another run holds it;
/// true also when the host has no lock to give (nothing to share).
bool hold_base(Run& run, const char* base);
/// Gives up the run's hold on <base>, if any.
void release_base(Run& run);
