// A termination that waits for the program's bookkeeping: SIGTERM, SIGHUP
// and SIGPIPE, once held, are remembered and passed on to the outside
// program that runs (if one does) instead of ending this process at once.
// The program's own loops then end by the held signal when they are done.
#pragma once
#include <sys/types.h>

// From here on SIGTERM, SIGHUP and SIGPIPE are held.
void hold_termination_signals();
// From here on a write to a pipe that nobody reads any more (SIGPIPE) is
// held as a termination, never ending the process at once.
void hold_broken_pipe();
// The signal held, once one was: the program is to finish its bookkeeping
// and end with that signal. 0 if none.
int termination_signal();
// The outside program a held signal is passed on to (0: none runs).
void pass_held_signals_to(pid_t pid);
void clear_termination_signal();  // tests
