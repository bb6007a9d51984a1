#include "platform/arj/arj_capture.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>

#include "platform/arj/arj_output_follower.h"
#include "platform/host/host_io.h"

namespace {
// The module that makes arj's output line-buffered (arj_line_output.cpp):
// beside the program (its build directory), or where it is installed
// (libexec/keepsake beside bin/); "" when neither holds it.
std::string line_output_module() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string dir(exe, static_cast<size_t>(n));
  dir.erase(dir.rfind('/') + 1);
  for (const std::string& p : {dir + "keepsake-arj-lines.so", dir + "../libexec/keepsake/keepsake-arj-lines.so"})
    if (access(p.c_str(), R_OK) == 0) return p;
  return "";
}

// While it lives, arj started from here gets the module: LD_PRELOAD holds
// it before whatever the user's held, which comes back afterwards.
struct LineOutput {
  bool had = false;
  std::string before;
  LineOutput() {
    std::string module = line_output_module();
    if (module.empty() || module.find_first_of(": ") != std::string::npos) return;
    const char* old = std::getenv("LD_PRELOAD");
    had = old != nullptr;
    if (old) before = old;
    setenv("LD_PRELOAD", (module + (had && *old ? ":" + before : "")).c_str(), 1);
  }
  ~LineOutput() {
    if (had) setenv("LD_PRELOAD", before.c_str(), 1);
    else unsetenv("LD_PRELOAD");
  }
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;
};
}  // namespace

ArjRun run_arj(const std::vector<std::string>& args, bool want_names) {
  ArjRun run;
  Follow f;
  f.want_names = want_names;
  std::fflush(stdout);
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) == 0) {
    f.fd = pipe_fds[0];
    fcntl(f.fd, F_SETFL, O_NONBLOCK);
    // room for what arj writes between two looks, and more
    fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
  }
  f.done_fd = eventfd(0, EFD_CLOEXEC);
  int saved_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (f.fd < 0 || f.done_fd < 0 || saved_out < 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) {
    for (int fd : {saved_out, pipe_fds[0], pipe_fds[1], f.done_fd})
      if (fd >= 0) close(fd);
    return run;
  }
  close(pipe_fds[1]);  // arj's standard output is now the only writing end
  run.captured = true;
  // set before the reader starts and put back after it ended: no other
  // thread runs while the environment changes
  LineOutput line_output;
  std::thread reader(follow, std::ref(f));
  // arj writes no file when it lists or tests, and is started where none
  // could land even if it did
  int cwd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool moved = chdir("/") == 0;
  run.child = run_child("arj", args);
  if (moved && cwd >= 0 && fchdir(cwd) != 0) {
    // the working directory is of no further use to these runs
  }
  if (cwd >= 0) close(cwd);
  dup2(saved_out, STDOUT_FILENO);  // the pipe's last writing end closes
  close(saved_out);
  f.done = true;  // the reader takes what is left, then ends
  uint64_t one = 1;
  write_all(f.done_fd, reinterpret_cast<const char*>(&one), sizeof one);
  reader.join();
  close(f.fd);
  close(f.done_fd);
  run.out = std::move(f.out);
  run.volumes = std::move(f.volumes);
  return run;
}
