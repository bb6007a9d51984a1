#include "platform/arj/arj_capture.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "platform/arj/arj_output_follower.h"
#include "platform/host/host_io.h"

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
