// The TOC level's part of a run: what the heading handlers and the table-of-contents pass own.
// The body level's part (body/body_run.h) builds on it.
#pragma once

#include "kt9index/document/document_run.h"
#include "kt9index/toc/heading_handlers.h"
#include "kt9index/toc/toc_pass.h"

struct TocRun : DocumentRun {
  TocRun() { toc.entry_pool.spares = &spares; }
  TocRun(const TocRun&) = delete;
  TocRun& operator=(const TocRun&) = delete;
  /// Gives back the entry lists' memory.
  ~TocRun();
  /// heading_handlers.h: the numbering of the headings and their work strings.
  Headings headings;
  /// toc_pass.h: the entry lists of the TOC pass.
  TocLists toc;
};
