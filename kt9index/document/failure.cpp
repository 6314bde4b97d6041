#include "kt9index/document/failure.h"

namespace {
int first_failure = 0;
}  // namespace

void note_failure(int message) {
  if (first_failure == 0) first_failure = message;
}

int run_failure() {
  return first_failure;
}

void failure_reset() {
  first_failure = 0;
}
