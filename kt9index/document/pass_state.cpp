/*
 * Gives a run's shared counters the same values a newly made PassState has.
 */
#include "kt9index/document/pass_state.h"

#include "kt9index/document/document_run.h"

void pass_state_reset(DocumentRun& run) {
  run.pass_state.pass = MASK_BODY;
  run.pass_state.page_number = 1;
  run.pass_state.header_done = 0;
  run.pass_state.accent_value = 0;
  run.pass_state.document_left_margin = 0;
}
