/*
 * Reads a document command by command and passes each code to the handler that command_handler
 * picks; the handlers write to the output streams and may leave page references on the run's
 * pending list. That list decides how the pass ends: when it is empty the temporary is simply
 * renamed, otherwise a second reading copies the temporary piece by piece and fills in the page
 * texts. The labels therefore have to live until the last reference has been tried. A failure
 * recorded in the run stops either reading early, and references still listed are then freed by
 * body_reset or the destructor.
 */
#include "kt9index/body/body_pass.h"

#include <cstdint>
#include <cstdio>

#include "kt9index/body/body_handlers.h"
#include "kt9index/body/body_run.h"
#include "kt9index/body/references.h"
#include "kt9index/document/command_table.h"
#include "kt9index/document/document_reader.h"
#include "kt9index/document/failure.h"
#include "kt9index/document/host.h"
#include "kt9index/document/messages.h"
#include "kt9index/document/output_streams.h"
#include "kt9index/document/run_files.h"
#include "kt9index/index/index_collection.h"
#include "kt9index/toc/heading_handlers.h"
#include "platform/dos/file.h"

namespace {

// Room for <base> and any extension the pass names.
constexpr int BODY_PATH_SIZE = SLOT_NAME_SIZE + 8;

// The second reading: the body temporary copied into <base>.BOD with the open references
// resolved at their places.
void finish_references(BodyRun& run, const char* base, const char* temporary) {
  // The input is now the temporary written by the first reading, so body_pass must have closed
  // both slots before they are opened again here.
  if (!open_slot(run, SLOT_DOCUMENT, base, ".$bd", 0)) return;
  if (!open_output(run, SLOT_BODY, base, ".BOD", ".$bo")) {
    slot_close(run, SLOT_DOCUMENT);
    return;
  }
  reader_reset(run);
  run.reader.copy_pos = 0;
  seek_to(run, 0);
  while (PendingReference* ref = run.references.pending_first) {
    // Positions are offsets in the temporary, so the distance from copy_pos is the text between
    // two references. With references at 0 and 5, the first copies nothing and the second copies 5
    // bytes, each followed by its page text.
    run.reader.scan_pos = ref->body_position;
    copy_out(run, MASK_BODY, run.reader.scan_pos - run.reader.copy_pos);
    if (run_failure(run.failure) != 0) return;
    if (!resolve_reference(run, ref)) {
      FormatValue v = FormatValue::str(ref->text);
      warn_message_at(run, ref->document, ref->document_offset, MSG_NO_LABEL, &v, 1);
      body_puts(run, " 0 ");
    }
    // Freed only after the warning, because the text and document name lie in the reference's own
    // memory. Freeing also moves pending_first on, which is what ends the loop.
    free_reference(run, ref);
  }
  // The rest of the body temporary, through the substitution like every body byte.
  copy_out(run, MASK_BODY, INT32_MAX);
  body_finish(run);
  if (run_failure(run.failure) != 0) return;
  free_labels(run);
  slot_close(run, SLOT_DOCUMENT);
  finish_output(run, SLOT_BODY);
  dos::file_delete(temporary);
  note_body_temporary(run, false);
}

}  // namespace

// The handlers of the codes the body pass does not copy whole; a switch rather than a table
// of routines, so that nothing needs relocating at load.
CommandHandler command_handler(int code) {
  switch (code) {
    case CODE_LABEL:
      return label_definition;
    case CODE_PAGE_REFERENCE:
      return page_reference;
    case CODE_INDEX_ENTRY:
      return part_handler<IndexRun, index_entry_handler>;
    case CODE_NEW_PAGE:
    case CODE_NEW_PAGE_2:
      return new_page;
    case CODE_PAGE_NUMBER:
      return set_page_number;
    case CODE_INCLUDE:
      return include_document;
    case CODE_RULER:
      return ruler_command;
    case CODE_ACCENT:
      return accent_command;
    case CODE_LEVEL_1:
    case CODE_LEVEL_2:
    case CODE_LEVEL_3:
    case CODE_LEVEL_4:
      return part_handler<TocRun, level_heading>;
    case CODE_APPENDIX:
      return part_handler<TocRun, appendix_heading>;
    case CODE_TOC_LINE:
      return part_handler<TocRun, toc_line>;
    case CODE_CAPTION_Q:
    case CODE_CAPTION_R:
      return part_handler<TocRun, caption_heading>;
    case CODE_CHAPTER_RESTART:
      return chapter_restart_command;
    case CODE_END_OF_HEADER:
      return end_of_header;
    // Takes in -1 and the codes above 0x7F too, so a command without a case of its own is copied
    // rather than dropped.
    default:
      return body_copy;
  }
}

void body_copy(BodyRun& run, int code) {
  copy_out(run, run.pass_state.header_done == 0 ? MASK_ALL : MASK_BODY,
           run.reader.scan_pos - run.reader.copy_pos);
}

void body_pass(BodyRun& run) {
  const char* base = run.files.slots[SLOT_BODY].name;
  show_status(run, MSG_BODY_PASS, base);
  run.pass_state.pass = MASK_BODY;
  reset_positions(run);
  // Positions of the first reading only: the second one takes none.
  run.streams.replacement_sink = references_to_replacement;
  run.streams.replacement_context = &run;
  for (int code; (code = next_command(run)) != READ_END;) {
    command_handler(code)(run, code);
    if (run_failure(run.failure) != 0) break;
  }
  // Cleared before the failure check, so on both paths. In the second reading the sink would move
  // references still pending, whose positions must go on counting in the temporary.
  run.streams.replacement_sink = nullptr;
  run.streams.replacement_context = nullptr;
  if (run_failure(run.failure) != 0) return;
  body_finish(run);
  if (run_failure(run.failure) != 0) return;
  slot_close(run, SLOT_BODY);
  slot_close(run, SLOT_DOCUMENT);

  char temporary[BODY_PATH_SIZE], body_name[BODY_PATH_SIZE];
  snprintf(temporary, sizeof temporary, "%s.$bd", base);
  snprintf(body_name, sizeof body_name, "%s.BOD", base);
  if (run.references.pending_first != nullptr) {
    finish_references(run, base, temporary);
    return;
  }
  if (dos::file_replace(temporary, body_name) == 0) {
    note_body_temporary(run, false);
  } else {
    // <base>.$bd stays as the only copy of the body document.
    note_output_missed(run);
    show_status(run, MSG_CANNOT_OPEN, body_name);
  }
}

void body_reset(BodyRun& run) {
  run.pass_state.header_done = 0;
  run.pass_state.accent_value = 0;
  run.pass_state.document_left_margin = 0;
  while (run.references.pending_first != nullptr) free_reference(run, run.references.pending_first);
  free_labels(run);
}

// The base parts and both pools still exist while this body runs, so the nodes can be given back
// here.
BodyRun::~BodyRun() {
  while (references.pending_first != nullptr) free_reference(*this, references.pending_first);
  free_labels(*this);
}
