// A program's standard output passed on to ours through a watch: from a
// pseudo-terminal of the program's own while it has the terminal (so that
// it writes just as it would to the terminal itself), or from the answer
// feed's pipe.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/output_watch.h"

struct OutputRelay {
  int program_out = -1;  // the pseudo-terminal's program end: the program's standard output
  int from_program = -1;  // where its output is read
};

// A pseudo-terminal in raw mode (nothing of the output is changed on its
// way), the size of standard output's terminal; both ends close-on-exec.
// False when none can be had.
bool output_relay_open(OutputRelay& relay);
// Once the program runs: closes the program's end here.
void output_relay_started(OutputRelay& relay);
// Passes the program's output through the watch to standard output until
// the output ends (the program and all it started have closed it).
void output_relay_run(OutputRelay& relay, const OutputWatch& watch);
void output_relay_close(OutputRelay& relay);

// What is put after each line end ('\n' or '\r') of what is shown from
// here on, and the width at which a longer line goes on at the next line's
// start; "" for nothing. questions: the words of the program's questions,
// answered on the terminal (after one, the line start comes again).
void shown_line_start(const std::string& start, int width = 0, const std::vector<std::string>* questions = nullptr);
// Output onto standard output as it is shown: with the line start after
// each line end; false when standard output took less than all.
bool show_output(std::string_view out);

// One piece of output through the watch onto standard output; false when
// standard output took less than all (errno says why). next_ms: when the
// watch wants to be called again (-1: only after more output).
bool watch_show(const OutputWatch& watch, std::string_view piece, int& next_ms);
// The time the watch asked for has come.
bool watch_timed_out(const OutputWatch& watch, int& next_ms);
// The output has ended.
void watch_ended(const OutputWatch& watch);
