// The run object of kt9index: the state of one run of the generator, built by the driver
// (kt9index_main) on the heap and handed down as Run& or as the part a routine needs. Starting
// a new run, in the program, a test or a fuzz target, is building a new Run; nothing of a run
// lives outside it.
//
// The parts nest by level, so that each level sees its own part and those below it and never
// an upper one: Run (shell) is a BodyRun (body/body_run.h), which is an IndexRun
// (index/index_run.h), which is a TocRun (toc/toc_run.h), which is a DocumentRun
// (document/document_run.h). A routine takes the part of its level (DocumentRun& in
// document/, TocRun& in toc/, ...) or a smaller one (StoreMachine&, Failure&, Console&,
// MessageFile&); a Run& converts to any of them. Who owns each part:
//
//   Run          messages     shell/message_file.h   the message file's handle, table, text buffer
//                             and failed status
//                console      shell/console.h        the colour table, attribute code and cursors
//                driver       shell/run_driver.h     the warning row, whether the run completed,
//                                                    the tests' end check
//   BodyRun      labels       body/body_handlers.h   the labels defined and their look-up table
//                references   body/references.h      the page references still open
//   IndexRun     stores       index/index_store.h    the store machinery and the run's index store
//                collection   index/index_collection.h  the index stream's watch, the filed entries
//                index_pass   index/index_pass.h     the letter group, sub-block and columns state
//   TocRun       headings     toc/heading_handlers.h the heading numbers, work strings, entry sink
//                toc          toc/toc_pass.h         the TOC pass's entry lists and ruler
//   DocumentRun  settings     document/settings_block.h  the settings block (a base)
//                spares       document/node_pool.h   blocks the node pools give back
//                failure      document/failure.h     the run's first failure
//                host         document/host.h        the screen routines and the status row
//                pass_state   document/pass_state.h  the pass, page number, header state
//                files        document/run_files.h   the five slots and the run's own files
//                reader       document/document_reader.h  the scan, the include chain, the buffer
//                streams      document/output_streams.h  the TOC, body and index streams
//
// Where a lower level must reach an upper one it goes through a callback in its part with the
// run as context: the Host routines (the console and message file, installed by install_host),
// the index stream's sink and the headings' entry sink (the index collection).
#pragma once

#include "kt9index/body/body_run.h"
#include "kt9index/shell/console.h"
#include "kt9index/shell/message_file.h"
#include "kt9index/shell/run_driver.h"

struct Run : BodyRun {
  Run() { console.stop = &messages.failed_status; }
  MessageFile messages;
  Console console;
  DriverState driver;
};
