// Piped answers for a program that reads its standard input in blocks
// (arj takes 4 KiB at a time through stdio): the program gets a pipe of
// its own, its output passes through ours, and each question it asks (an
// output that stops on a line ending in "? ") gets exactly one line of our
// standard input, read byte by byte. The answers after it stay where they
// were, for whoever asks next.
#pragma once
#include <string>
#include <vector>

#include "platform/host/output_watch.h"

struct AnswerFeed {
  int program_in = -1;    // the program's standard input (read end)
  int to_program = -1;    // where its answers are written
  int program_out = -1;   // the program's standard output (write end)
  int from_program = -1;  // where its output is read
  int questions = 0;      // lines handed on so far
  // the words the program's own questions are known by (none: a question
  // is known only once the output has settled on a "? ")
  const std::vector<std::string>* known = nullptr;
  // the program's output passes through it on its way (none: as it is)
  const OutputWatch* watch = nullptr;
};

// Makes the two pipes (close-on-exec). False when they cannot be made.
bool answer_feed_open(AnswerFeed& feed);
// Once the program runs: closes the program's ends here.
void answer_feed_started(AnswerFeed& feed);
// Passes the program's output through to standard output and answers its
// questions, until its output ends. A termination signal while it waits
// for a line ends the feeding (the program has been told to end).
void answer_feed_run(AnswerFeed& feed);
void answer_feed_close(AnswerFeed& feed);
