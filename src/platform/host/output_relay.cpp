#include "platform/host/output_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/host/host_io.h"

namespace {
constexpr long kGatherNs = 8 * 1000 * 1000;  // 8 ms: at most 125 wakings a second while it writes

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool show(const std::string& shown) {
  return shown.empty() || write_all(STDOUT_FILENO, shown.data(), shown.size()) == shown.size();
}
}  // namespace

bool watch_show(const OutputWatch& watch, std::string_view piece, int& next_ms) {
  std::string shown;
  watch.take(piece, shown);
  bool whole = show(shown);
  shown.clear();
  next_ms = watch.settle(false, shown);
  return show(shown) && whole;
}

bool watch_timed_out(const OutputWatch& watch, int& next_ms) {
  std::string shown;
  next_ms = watch.settle(true, shown);
  return show(shown);
}

void watch_ended(const OutputWatch& watch) {
  std::string shown;
  watch.ended(shown);
  show(shown);
}

bool output_relay_open(OutputRelay& relay) {
  termios raw{};
  cfmakeraw(&raw);
  winsize ws{};
  bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, &raw, sized ? &ws : nullptr) != 0) return false;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  relay = OutputRelay{slave, master};
  return true;
}

void output_relay_started(OutputRelay& relay) { close_fd(relay.program_out); }

void output_relay_run(OutputRelay& relay, const OutputWatch& watch) {
  char buf[65536];
  int next_ms = -1;
  for (;;) {
    struct pollfd p {relay.from_program, POLLIN, 0};
    int n = poll(&p, 1, next_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) {
      watch_timed_out(watch, next_ms);
      continue;
    }
    ssize_t got = read(relay.from_program, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: every writer has closed it
    watch_show(watch, std::string_view(buf, static_cast<size_t>(got)), next_ms);
    // arj writes a few bytes at a time: what it writes meanwhile gathers
    // in the pseudo-terminal for a moment, and one waking takes it all
    timespec gather{0, kGatherNs};
    while (nanosleep(&gather, &gather) != 0 && errno == EINTR) {
    }
  }
  watch_ended(watch);
}

void output_relay_close(OutputRelay& relay) {
  close_fd(relay.program_out);
  close_fd(relay.from_program);
}
