#include "platform/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/answer_feed.h"
#include "platform/host_io.h"
#include "platform/terminal.h"

extern char** environ;

namespace {
volatile sig_atomic_t g_child = 0;        // the running program's pid, 0 when none
volatile sig_atomic_t g_termination = 0;  // the signal passed on, 0 when none

void pass_on(int sig) {
  if (!g_termination) g_termination = sig;
  pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) kill(child, sig);
}

void set_handler(int sig, void (*fn)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}
}  // namespace

int termination_signal() { return g_termination; }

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

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
    sigaddset(&defaults, sig);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // the directory and the answer pipes, when asked for
  AnswerFeed feed;
  bool feeding = options.feed_answers && !isatty(STDIN_FILENO) && answer_feed_open(feed);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.dir_fd >= 0) posix_spawn_file_actions_addfchdir_np(&actions, options.dir_fd);
  if (feeding) {
    posix_spawn_file_actions_adddup2(&actions, feed.program_in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, feed.program_out, STDOUT_FILENO);
  }
  pid_t pid = 0;
  int rc = g_termination ? ECANCELED : posix_spawnp(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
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
  // SIGTERM and SIGHUP stay held from here on: one that comes just after
  // the program ended (a hang-up ends arj through its read a moment before
  // the signal arrives) still lets the job remove its scratch files and
  // complete its record; the next key read then ends the program by it.
  terminal_take_back();
  return r;
}
