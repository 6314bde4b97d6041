/*
 * Puts a numbered message on the screen by handing its text to the routines installed in the run's
 * host. Status lines pass the template and its value on unformatted; warnings are formatted here
 * first.
 */
#include "kt9index/document/host.h"

#include "kt9index/document/document_run.h"
#include "kt9index/document/failure.h"

namespace {
// Longest warning text.
constexpr int WARNING_TEXT_SIZE = 256;
}  // namespace

void show_status(DocumentRun& run, int n, const char* text) {
  run.host.show_line(run.host.context, run.host.status_row, run.host.message(run.host.context, n),
                     text);
  ++run.host.status_row;
}

// With status_row at 11 this writes row 12, which the second show_status from here writes over.
void show_below_status(DocumentRun& run, int n, const char* text) {
  run.host.show_line(run.host.context, run.host.status_row + 1,
                     run.host.message(run.host.context, n), text);
}

void warn_message(DocumentRun& run, int n, const FormatValue* values, int count) {
  if (run_failure(run.failure) != 0) return;  // the run is ending with its failure
  char text[WARNING_TEXT_SIZE];
  format_template(text, sizeof text, run.host.message(run.host.context, n), values, count);
  run.host.warn(run.host.context, text);
}

void warn_message_at(DocumentRun& run, const char* document, int32_t offset, int n,
                     const FormatValue* values, int count) {
  // Set only around the call, so that a later warn_message means the reading's own place again.
  run.host.warning_document = document;
  run.host.warning_offset = offset;
  warn_message(run, n, values, count);
  run.host.warning_document = nullptr;
}
