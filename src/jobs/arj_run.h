// The job's arj: the one outside program a job's batch file runs, put into
// the command interpreter's table of programs by the job itself. Around
// arj's own run it does what is the job's: the shape check, a restore's
// staging, a backup's work directory, tree check and watch of the job's
// own names, the new set handed to arj; and it hands back what happened.
#pragma once

#include "platform/host/child.h"

// What the arj run of one job left for the job to read. Fresh for each
// job: a batch file refused before arj leaves arj not started.
struct ArjRun {
  ChildResult arj;               // how arj itself ended (not started when it was not run)
  bool staged = false;           // a restore's staging directory was begun: the job finishes it
  bool extracted_whole = false;  // arj extracted the set whole into it
  bool unmatched = false;        // a restore pattern selected nothing (each is named)
  bool nothing_selected = false;  // no restore pattern selects anything: arj's warning says only that
};

// From here on "ARJ" in a batch file (or a command line) runs arj for the
// job whose result run receives; run must outlive the registration. Each
// job calls it before its batch file runs.
void register_arj_runner(ArjRun& run);
// "ARJ" is no program any more ("Bad command or file name").
void unregister_arj_runner();
