#include "platform/host/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <cstdio>

#include "platform/host/answer_feed.h"
#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/output_relay.h"

namespace {
TerminalHandover g_handover;  // none: standard output is no terminal drawn on

// Starts file (looked up on PATH) as a child that gets SIGTERM whenever
// this process dies, by any means, even SIGKILL: arj then removes its work
// files and ends, instead of writing on with nobody to answer it. The
// signals a program expects at their defaults are set so, none blocked.
// It starts in dir_fd when that is not -1, and reads and writes the answer
// feed's pipes when feed is given. 0, or the errno of the failure to start it.
int start_program(const std::string& file, char** argv, const ChildOptions& options, const AnswerFeed* feed,
                  const OutputRelay* relay, pid_t& pid) {
  int dir_fd = options.dir_fd;
  int report[2];  // the child's errno, when it could not run the program
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t parent = getpid();
  // no handler of this process may run in the child before it has its
  // defaults: every signal waits until then
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  pid_t child = fork();
  if (child != 0) sigprocmask(SIG_SETMASK, &old, nullptr);
  if (child < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return err;
  }
  if (child == 0) {
    close(report[0]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGABRT, SIGBUS,
                    SIGFPE})
      sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int err = 0;
    if (dir_fd >= 0 && fchdir(dir_fd) != 0) err = errno;
    if (!err && feed && (dup2(feed->program_in, STDIN_FILENO) < 0 || dup2(feed->program_out, STDOUT_FILENO) < 0))
      err = errno;
    if (!err && relay && dup2(relay->program_out, STDOUT_FILENO) < 0) err = errno;
    for (auto [from, to] : {std::pair{options.in_fd, STDIN_FILENO}, std::pair{options.out_fd, STDOUT_FILENO},
                            std::pair{options.err_fd, STDERR_FILENO}})
      if (!err && from >= 0 && dup2(from, to) < 0) err = errno;
    if (!err && prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) err = errno;
    // the parent may have died before the request was made: then no
    // signal will ever come, and the program must not start at all
    if (!err && getppid() != parent) _exit(127);
    if (!err) {
      execvp(file.c_str(), argv);
      err = errno;
    }
    write_all(report[1], reinterpret_cast<const char*>(&err), sizeof err);
    _exit(127);
  }
  close(report[1]);
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {  // it never ran
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return err ? err : ENOEXEC;
  }
  pid = child;
  return 0;
}

void set_handler(int sig, void (*fn)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}
}  // namespace

void set_terminal_handover(TerminalHandover handover) { g_handover = handover; }

ChildResult run_child(const std::string& file, const std::vector<std::string>& args, const ChildOptions& options) {
  ChildResult r;
  std::vector<std::string> all;
  all.push_back(file);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::fflush(stdout);  // what was printed comes before the program's output
  bool handed = options.in_fd < 0 && options.out_fd < 0 && options.err_fd < 0;
  if (handed && g_handover.hand_over) g_handover.hand_over();
  // as system(3) does; a termination goes to the program, which then ends
  struct sigaction old_int {}, old_quit {};
  set_handler(SIGINT, SIG_IGN, &old_int);
  set_handler(SIGQUIT, SIG_IGN, &old_quit);
  hold_termination_signals();

  // the directory and the answer pipes, when asked for
  AnswerFeed feed;
  bool feeding = options.feed_answers && !isatty(STDIN_FILENO) && answer_feed_open(feed);
  // a watched output on the terminal: through a pseudo-terminal of its own
  OutputRelay relay;
  bool on_terminal = handed && isatty(STDOUT_FILENO);
  bool relaying = (options.watch || !options.line_start.empty()) && !feeding && on_terminal && output_relay_open(relay);
  static const OutputWatch kAsItIs = {
      [](std::string_view piece, std::string& shown) { shown.append(piece); },
      [](bool, std::string&) { return -1; },
      [](std::string&) {},
  };
  const OutputWatch& watch = options.watch ? *options.watch : kAsItIs;
  shown_line_start(on_terminal ? options.line_start : std::string(), options.line_width,
                   feeding ? nullptr : options.known_questions);
  pid_t pid = 0;
  int rc = termination_signal() ? ECANCELED
                                : start_program(file, argv.data(), options, feeding ? &feed : nullptr,
                                                relaying ? &relay : nullptr, pid);
  if (feeding) feed.known = options.known_questions;
  if (feeding) feed.watch = options.watch;
  if (feeding) answer_feed_started(feed);  // only our ends stay open here
  if (relaying) output_relay_started(relay);
  if (rc != 0) {
    r.spawn_errno = rc;
    r.started = rc == ECANCELED;  // asked to end before it began: it counts as ended by the signal
    if (r.started) {
      r.signal = termination_signal();
      r.exit_code = 2;
    }
  } else {
    r.started = true;
    pass_held_signals_to(pid);
    if (feeding) answer_feed_run(feed);  // until the program's output ends
    if (relaying) output_relay_run(relay, watch);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pass_held_signals_to(0);
    if (WIFEXITED(status)) {
      r.exit_code = WEXITSTATUS(status);
    } else {
      r.exit_code = 2;
      r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (termination_signal()) {  // however it ended, it was stopped by the signal
      r.exit_code = 2;
      r.signal = termination_signal();
    }
  }
  if (feeding) answer_feed_close(feed);
  if (relaying) output_relay_close(relay);
  shown_line_start("");
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  // SIGTERM, SIGHUP and SIGPIPE stay held from here on: one that comes just after
  // the program ended (a hang-up ends arj through its read a moment before
  // the signal arrives) still lets the job remove its scratch files and
  // complete its record; the next key read then ends the program by it.
  if (handed && g_handover.take_back) g_handover.take_back();
  return r;
}
