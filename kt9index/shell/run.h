// The run object of kt9index: the state of one run of the generator, built by the driver
// (kt9index_main) on the heap and handed down as Run& or as the part a routine needs.
// Starting a new run, in the program, a test or a fuzz target, is building a new Run.
//
// Who owns each part:
//   messages  shell/message_file.h  the message file's handle, index table and text buffer
//   console   shell/console.h       the colour table, the attribute code and the cursors
//   driver    shell/run_driver.h    the warning area's row, whether the run completed, the
//                                   tests' end check
//   BodyRun (body/body_run.h), the part the body pass and its handlers see:
//     labels      body/body_handlers.h  the labels defined so far and their look-up table
//     references  body/references.h     the page references still open
// The levels below the shell (document/, toc/, index/, body/) reach the screen through the
// Host of document/host.h, whose routines the driver installs with this object as context.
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
