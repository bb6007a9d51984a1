/*
 * Reads a line from standard input with one-byte reads, each after a poll that can also watch a
 * second descriptor. The stop callback is asked at the points LineWait chooses, and the result
 * tells why the reading ended.
 */
#include "platform/host/stdin_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

StdinByte read_stdin_byte(char& c) {
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) return StdinByte::got;
  if (n == 0) return StdinByte::ended;
  if (errno == EINTR) return StdinByte::interrupted;
  if (errno == EAGAIN) return StdinByte::again;
  return StdinByte::failed;
}

StdinLine read_stdin_line(std::string& line, const LineWait& wait) {
  line.clear();
  auto stop = [&] { return wait.stop && wait.stop(); };
  for (char c;;) {
    if (wait.stop_first && stop()) return StdinLine::stopped;
    struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wait.also_fd, POLLIN, 0}};
    int n = poll(p, wait.also_fd >= 0 ? 2 : 1, wait.poll_ms);
    if (n < 0 && errno != EINTR) continue;
    if (n <= 0) {  // a signal or the end of one wait
      if (!wait.stop_first && stop()) return StdinLine::stopped;
      continue;
    }
    // When both descriptors are ready, standard input goes first. A hang-up or error is also
    // passed on to read, which tells the end of input from a failure.
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) return StdinLine::other_fd;
    switch (read_stdin_byte(c)) {
      case StdinByte::got:
        line += c;
        if (c == '\n') return StdinLine::line;
        break;
      case StdinByte::ended: return line.empty() ? StdinLine::ended : StdinLine::last_line;
      case StdinByte::interrupted:
        if (!wait.stop_first && stop()) return StdinLine::stopped;
        break;
      case StdinByte::again:
      case StdinByte::failed: return StdinLine::failed;
    }
  }
}
