// What the document level and the passes need of the screen: warnings, and lines of the
// status area, each a message of the message file. The run driver installs the routines that
// draw them (the console and the message file are above this level); the status row, where
// the next progress line goes, is kept here.
#pragma once

#include "kt9index/document/message_format.h"

/// The routines of the screen, installed by the run driver; each is handed context.
struct Host {
  /// What the routines work on (the driver's run object).
  void* context = nullptr;
  /// Shows text as a warning in the warning area.
  void (*warn)(void* context, const char* text) = nullptr;
  /// The text of message n (in a buffer the next call overwrites).
  const char* (*message)(void* context, int n) = nullptr;
  /// Blanks row and writes tmpl at its start with one text value.
  void (*show_line)(void* context, int row, const char* tmpl, const char* value) = nullptr;
  /// A cheap look between two steps of a long loop: the driver shows how far the pass is and
  /// ends the run there when a signal (or Ctrl+C) asked it to; null for none.
  void (*look)(void* context) = nullptr;
  /// Next row for progress lines.
  int status_row = 11;
  /// The document and offset a warning is about when it is not where the reading stands
  /// (a reference warned of in the second reading); null for the reading's own place.
  const char* warning_document = nullptr;
  int32_t warning_offset = 0;
};

struct DocumentRun;

/// Shows message n with text on the status row and moves to the next row.
void show_status(DocumentRun& run, int n, const char* text);
/// Shows message n with text one row below the status row, which stays where it is.
void show_below_status(DocumentRun& run, int n, const char* text);
/// Shows message n formatted with values as a warning (nothing once the run has failed).
void warn_message(DocumentRun& run, int n, const FormatValue* values, int count);
/// warn_message about the place offset of document rather than where the reading stands.
void warn_message_at(DocumentRun& run, const char* document, int32_t offset, int n,
                     const FormatValue* values, int count);
