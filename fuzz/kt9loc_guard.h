// The guarded run of the kt9loc targets: kt9loc's shell ends the process from its failure
// clean-up, so a target turns that end back into a result. The generator's targets need no
// guard (nothing below kt9index's driver ends the process) and do not link this file's object.
#pragma once

#include <csetjmp>

#include "fuzz/fuzz_support.h"

namespace kt9fuzz {

/// Runs fn; when the program ends inside it (dos::terminate, whose last step is _exit), the
/// end comes back here as its exit status instead of ending the fuzzing process. Returns
/// RETURNED when fn returned. Runs nest. REQUIRES: fn holds no object whose destructor must
/// run when the program ends inside it.
int run_guarded(void (*fn)(void*), void* arg);

}  // namespace kt9fuzz
