// The job's arj: the one outside program a job's batch file runs, put into
// the command interpreter's table of programs by the job itself.
#pragma once

// From here on "ARJ" in a batch file (or a command line) runs arj through
// its adapter. Each job calls it before its batch file runs.
void register_arj_runner();
