// Hand-overs: a step returns the step that comes next instead of calling
// it, so nothing is ever resumed and a thousand round trips use no more
// stack than one.
#pragma once
#include <functional>

struct Step {
  std::function<Step()> run;  // empty: nothing follows
};

// A restart of the program: abandons whatever runs and starts over at
// program_start.
struct ProgramRestart {
  int error = 0;  // the error number that caused it
};

// The main menu was reached: a restart after this is not a repeat.
void note_restart_progress();

// Runs start and the steps it hands over until one ends the program (by
// ProgramEnd, which propagates). A ProgramRestart closes the files left open
// and runs start again.
void run_steps(Step (*start)());
