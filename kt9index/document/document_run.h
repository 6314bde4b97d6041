// The document level's part of a run: what the reader, the streams, the file slots, the
// settings block, the pass state, the host routines and the failure slot own. The TOC level's
// part (toc/toc_run.h) builds on it. The settings block is a base, so that its accessors take
// the run as they take the block.
#pragma once

#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/node_pool.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/pass_state.h"
#include "kt9index/document/run_files.h"
#include "kt9index/document/settings_block.h"

struct DocumentRun : SettingsBlock {
  DocumentRun() = default;
  DocumentRun(const DocumentRun&) = delete;
  DocumentRun& operator=(const DocumentRun&) = delete;
  /// node_pool.h: blocks the pools give back, kept for the next pool that grows (first, so
  /// that it goes last).
  NodeSpares spares;
  /// failure.h: the run's first failure.
  Failure failure;
  /// host.h: the screen routines the driver installs, and the status row.
  Host host;
  /// pass_state.h: the pass, the page counter and what the header set.
  PassState pass_state;
  /// run_files.h: the five file slots and the run's own files.
  RunFiles files;
  /// document_reader.h: the scan of the document and its include chain.
  DocumentReader reader;
  /// output_streams.h: the TOC, body and index streams.
  OutputStreams streams;
};

inline void body_put_input(DocumentRun& run, const uint8_t* p, int32_t n) {
  if (run.streams.body_pending_length > 0 &&
      run.streams.body_pending + run.streams.body_pending_length == p && chapter_paging(run) != 1) {
    run.streams.body_pending_length += n;
    run.streams.body_written += n;
    return;
  }
  body_start_input(run, p, n);
}
