// Starting an outside program in the current directory, with the terminal
// handed over to it while it runs.
#pragma once
#include <string>
#include <vector>

#include "platform/host/output_watch.h"

struct ChildResult {
  bool started = false;
  int exit_code = 0;  // a program killed by a signal counts as 2
  int signal = 0;     // the signal that ended it, if one did
  int spawn_errno = 0;
};

// What a program may be given besides its arguments.
struct ChildOptions {
  // Starts it in this directory (a descriptor, so that no rename or link
  // put in place of the directory's name can send it elsewhere); -1: the
  // current directory.
  int dir_fd = -1;
  // With standard input not a terminal: the program reads a pipe of its
  // own, and each question it asks gets exactly one line of ours
  // (answer_feed), so that it never takes the answers meant for later ones.
  bool feed_answers = false;
  // With feed_answers: the words the program's own questions hold.
  const std::vector<std::string>* known_questions = nullptr;
  // Standard input, output and error of the program when not -1 (the
  // program gets copies; these stay open here). A program run so does not
  // draw on the screen: the terminal is not handed over to it.
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  // The program's standard output passes through this watch: with
  // feed_answers through the answer pipes; with the terminal handed over,
  // through a pseudo-terminal of its own (its output is then exactly what
  // it would have written to the terminal, which still is its standard
  // input and error).
  const OutputWatch* watch = nullptr;
  // Put after each line end of the program's output on its way to a
  // terminal (the move that keeps its lines inside a screen drawn away
  // from the terminal's left edge); "" for none.
  std::string line_start;
  int line_width = 0;  // ... and where a line of it goes on at the next line's start
};

// file is looked up on PATH; argv[0] is file. A SIGTERM, SIGHUP or SIGPIPE
// that arrives meanwhile is passed on to the program, and the program then
// counts as ended by that signal. Should this process die, by any means,
// the program gets SIGTERM. From the first call on, one that comes
// later is held too (termination_signal), never ending the process at once.
ChildResult run_child(const std::string& file, const std::vector<std::string>& args, const ChildOptions& options = {});
// (held_signal: the SIGTERM, SIGHUP or SIGPIPE passed on to the program.)

// How the terminal that shows the screen is handed to a program and taken
// back afterwards (the terminal module sets it when it starts).
struct TerminalHandover {
  void (*hand_over)() = nullptr;
  void (*take_back)() = nullptr;
};
void set_terminal_handover(TerminalHandover handover);
