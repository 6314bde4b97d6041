// The first failure of a run: a write that wrote short, a read that failed, memory or room
// that could not be had. The module that fails records its message number here and does
// nothing more; each pass looks after every command and returns, and the run driver alone
// shows the message and ends the run.
#pragma once

/// Records message as the run's failure, unless an earlier one is recorded.
void note_failure(int message);
/// The message number of the run's first failure; 0 while nothing has failed.
int run_failure();
/// Forgets the failure (a new run starts).
void failure_reset();
