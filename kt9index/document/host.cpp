#include "kt9index/document/host.h"

#include "kt9index/document/failure.h"

Host host;
int status_row = 11;

namespace {
// Longest warning text.
constexpr int WARNING_TEXT_SIZE = 256;
}  // namespace

void show_status(int n, const char* text) {
  host.show_line(host.context, status_row, host.message(host.context, n), text);
  ++status_row;
}

void show_below_status(int n, const char* text) {
  host.show_line(host.context, status_row + 1, host.message(host.context, n), text);
}

void warn_message(int n, const FormatValue* values, int count) {
  if (run_failure() != 0) return;  // the run is ending with its failure
  char text[WARNING_TEXT_SIZE];
  format_template(text, sizeof text, host.message(host.context, n), values, count);
  host.warn(host.context, text);
}
