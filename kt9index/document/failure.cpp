/*
 * Keeps only the first message number noted, until failure_reset clears the slot.
 */
#include "kt9index/document/failure.h"

void note_failure(Failure& failure, int message) {
  if (failure.first_failure == 0) failure.first_failure = message;
}

int run_failure(const Failure& failure) {
  return failure.first_failure;
}

void failure_reset(Failure& failure) {
  failure.first_failure = 0;
}
