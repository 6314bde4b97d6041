// The index level's part of a run: what the index collection, the index store and the index
// pass own. It builds on the TOC level's part; the body level's part builds on it.
#pragma once

#include "kt9index/index/index_collection.h"
#include "kt9index/index/index_pass.h"
#include "kt9index/index/index_store.h"
#include "kt9index/toc/toc_run.h"

struct IndexRun : TocRun {
  IndexRun() { stores.failure = &failure; }
  /// index_store.h: the store machinery and the run's index store.
  StoreMachine stores;
  /// index_collection.h: the entries filed during the body pass.
  IndexCollection collection;
  /// index_pass.h: the state of the index pass.
  IndexPassState index_pass;
};
