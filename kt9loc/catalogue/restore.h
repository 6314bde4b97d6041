// The way back of an update run that does not complete: a failure of the catalogue's own
// files, the user's abandon, or the end of the program asked for by a signal. An existing
// catalogue is put back as the load of the cycle found it (the record states, the content
// files cut back to its last block B); a catalogue begun in this run is deleted. The same cut
// back serves the load, which finds what a killed run merged past B, and the intake, which
// takes back the blocks of a document that could not be read to its end.
#pragma once

#include <cstdint>

namespace kt9loc {

/// Cuts the content files of the catalogue directory dir back to the blocks 0 .. last (none
/// when blocks is false): the file of block last keeps rows of exactly its blocks, with no bit
/// past last, rewritten through the merge file and put in place in one rename; the files
/// after it up to file number through are deleted. copy is the copy buffer.
/// False when a content file cannot be read or rewritten (what is left is then what a killed
/// run leaves, which the next load cuts back).
bool cut_back_content(const char* dir, bool blocks, uint32_t last, int through, uint8_t* copy);

/// Where the content signature stood when a document's intake began.
struct DocumentStart {
  uint32_t block = 0;    ///< its first block
  int32_t position = 0;  ///< that block's bit position in the buffer rows
  uint32_t flushes = 0;  ///< flushes of the buffer before it
};
/// The content signature's place now, to take a document back to.
DocumentStart document_start();
/// Takes back every bit a document that could not be read to its end left in the buffer and
/// in the content files; the counters stand again where they stood at start. False when the
/// content files cannot be cut back.
bool forget_document(const DocumentStart& start);

/// Takes back the update run of this cycle, when one is under way: the work list, the merge
/// file and what the run merged go; an existing catalogue keeps its control file with the
/// record states as loaded and its counters; a catalogue begun in this run is deleted.
/// False when part of it could not be done (the next load then finishes it).
bool restore_catalogue();

}  // namespace kt9loc
