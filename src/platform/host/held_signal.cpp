#include "platform/host/held_signal.h"

#include <signal.h>

#include <initializer_list>

namespace {
volatile sig_atomic_t g_child = 0;        // the running program's pid, 0 when none
volatile sig_atomic_t g_termination = 0;  // the signal held, 0 when none

void pass_on(int sig) {
  if (!g_termination) g_termination = sig;
  pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, sig);
}

void hold(int sig) {
  struct sigaction sa {};
  sa.sa_handler = pass_on;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}
}  // namespace

void hold_termination_signals() {
  for (int sig : {SIGTERM, SIGHUP, SIGPIPE}) hold(sig);
}
void hold_broken_pipe() { hold(SIGPIPE); }
int termination_signal() { return g_termination; }
void pass_held_signals_to(pid_t pid) {
  g_child = pid;
  if (pid > 0 && g_termination) kill(pid, g_termination);  // it came while the program was being started
}
void clear_termination_signal() { g_termination = 0; }
