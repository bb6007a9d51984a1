/*
 * Ends the program by running the registered functions in order, then throwing ProgramEnd, which
 * unwinds the stack to whoever catches it.
 */
#include "platform/runtime/program_end.h"

#include <string>
#include <vector>

#include "platform/host/held_signal.h"
#include "platform/runtime/exit_notes.h"

namespace {
std::vector<void (*)()> g_at_end;  // in the order they were asked for
}

void at_program_end(void (*fn)()) {
  for (auto f : g_at_end)
    if (f == fn) return;
  g_at_end.push_back(fn);
}

void end_program(int status) {
  for (auto f : g_at_end) f();
  throw ProgramEnd{status};
}

void end_program_by_signal(int sig) {
  add_exit_note("ended by signal " + std::to_string(sig));
  // 128 + sig follows the shell's convention: SIGTERM, 15, gives status 143.
  end_program(128 + sig);
}

void end_program_if_signal_held() {
  if (int sig = termination_signal()) end_program_by_signal(sig);
}
