#include "platform/child.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/answer_feed.h"
#include "platform/host_io.h"
#include "platform/terminal.h"

namespace {
volatile sig_atomic_t g_child = 0;        // the running program's pid, 0 when none
volatile sig_atomic_t g_termination = 0;  // the signal passed on, 0 when none

void pass_on(int sig) {
  if (!g_termination) g_termination = sig;
  pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, sig);
}

// Starts file (looked up on PATH) as a child that gets SIGTERM whenever
// this process dies, by any means, even SIGKILL: arj then removes its work
// files and ends, instead of writing on with nobody to answer it. The
// signals a program expects at their defaults are set so, none blocked.
// It starts in dir_fd when that is not -1, and reads and writes the answer
// feed's pipes when feed is given. 0, or the errno of the failure to start it.
int start_program(const std::string& file, char** argv, int dir_fd, const AnswerFeed* feed, pid_t& pid) {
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

int termination_signal() { return g_termination; }
void hold_broken_pipe() { set_handler(SIGPIPE, pass_on, nullptr); }

void clear_termination_signal() { g_termination = 0; }

ChildResult run_child(const std::string& file, const std::vector<std::string>& args, const ChildOptions& options) {
  ChildResult r;
  std::vector<std::string> all;
  all.push_back(file);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  terminal_hand_over();
  // as system(3) does; a termination goes to the program, which then ends
  struct sigaction old_int {}, old_quit {};
  set_handler(SIGINT, SIG_IGN, &old_int);
  set_handler(SIGQUIT, SIG_IGN, &old_quit);
  set_handler(SIGTERM, pass_on, nullptr);
  set_handler(SIGHUP, pass_on, nullptr);
  set_handler(SIGPIPE, pass_on, nullptr);

  // the directory and the answer pipes, when asked for
  AnswerFeed feed;
  bool feeding = options.feed_answers && !isatty(STDIN_FILENO) && answer_feed_open(feed);
  pid_t pid = 0;
  int rc = g_termination ? ECANCELED
                         : start_program(file, argv.data(), options.dir_fd, feeding ? &feed : nullptr, pid);
  if (feeding) answer_feed_started(feed);  // only our ends stay open here
  if (rc != 0) {
    r.spawn_errno = rc;
    r.started = rc == ECANCELED;  // asked to end before it began: it counts as ended by the signal
    if (r.started) {
      r.signal = g_termination;
      r.exit_code = 2;
    }
  } else {
    r.started = true;
    g_child = pid;
    if (g_termination) kill(pid, g_termination);  // it came while the program was being started
    if (feeding) answer_feed_run(feed);  // until the program's output ends
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child = 0;
    if (WIFEXITED(status)) {
      r.exit_code = WEXITSTATUS(status);
    } else {
      r.exit_code = 2;
      r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (g_termination) {  // however it ended, it was stopped by the signal
      r.exit_code = 2;
      r.signal = g_termination;
    }
  }
  if (feeding) answer_feed_close(feed);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  // SIGTERM, SIGHUP and SIGPIPE stay held from here on: one that comes just after
  // the program ended (a hang-up ends arj through its read a moment before
  // the signal arrives) still lets the job remove its scratch files and
  // complete its record; the next key read then ends the program by it.
  terminal_take_back();
  return r;
}
