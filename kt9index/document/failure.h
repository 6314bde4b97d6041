// The first failure of a run: a write that wrote short, a read that failed, memory or room
// that could not be had. The module that fails records its message number here and does
// nothing more; each pass looks after every command and returns, and the run driver alone
// shows the message and ends the run.
#pragma once

/// The run's failure slot.
struct Failure {
  /// The message number of the first failure; 0 while nothing has failed.
  int first_failure = 0;
};

/// Records message as the run's failure, unless an earlier one is recorded.
void note_failure(Failure& failure, int message);
/// The message number of the run's first failure; 0 while nothing has failed.
int run_failure(const Failure& failure);
/// Forgets the failure.
void failure_reset(Failure& failure);
