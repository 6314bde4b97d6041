// The body pass: the one reading of the user's document that writes the body document,
// feeds the TOC and index streams with the document header, and at its end either gives
// <base>.$bd the name <base>.BOD or, when page references were left open, writes <base>.BOD
// in a second reading of <base>.$bd.
#pragma once

#include <cstdint>

#include "kt9index/body/body_run.h"
#include "kt9index/document/pass_state.h"

struct BodyRun;

/// A handler of the body pass, called with the run and the command code.
using CommandHandler = void (*)(BodyRun& run, int code);
/// The body pass's row for a handler of a level below, which takes that level's part.
template <typename Part, void (*handler)(Part& run, int code)>
void part_handler(BodyRun& run, int code) {
  handler(run, code);
}
/// The handler the body pass calls for a command of code (any code above 0x7F gets row 0x00's).
CommandHandler command_handler(int code);

/// The default handling: copies the whole command, to all three streams while the header
/// lasts and to the body stream after it.
void body_copy(BodyRun& run, int code);
/// Runs the pass (setup has opened the document and created the two temporary files).
void body_pass(BodyRun& run);
/// Resets the pass's state (each run and test starts afresh).
void body_reset(BodyRun& run);
