// The body level's part of a run: what the body pass and its handlers own. The run object of
// the shell holds it (shell/run.h).
#pragma once

#include "kt9index/body/body_handlers.h"
#include "kt9index/body/references.h"
#include "kt9index/index/index_run.h"

struct BodyRun : IndexRun {
  BodyRun() {
    labels.label_pool.spares = &spares;
    references.reference_pool.spares = &spares;
  }
  BodyRun(const BodyRun&) = delete;
  BodyRun& operator=(const BodyRun&) = delete;
  /// Gives back the labels' and the references' memory.
  ~BodyRun();
  /// body_handlers.h: the labels defined so far and their look-up table.
  Labels labels;
  /// references.h: the page references still open.
  References references;
  /// An included document could not be opened: the outputs lack it (the run ends with its
  /// own status).
  bool include_failed = false;
};
