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
#include <vector>

#include "platform/host/host_io.h"
#include "platform/host/question_line.h"

namespace {
constexpr long kGatherNs = 8 * 1000 * 1000;  // 8 ms: at most 125 wakings a second while it writes

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Where the output's lines start and end on the terminal, and how far the
// cursor is along the line (escape sequences take no room; ESC 7 and ESC 8
// save and put back the cursor, and its column with it).
struct LineShift {
  std::string start;
  int width = 0;
  const std::vector<std::string>* questions = nullptr;
  std::string line;  // the text of the line so far
  int column = 0, saved = 0;
  enum { text, escape, sequence } state = text;
};
LineShift g_shift;

bool show(const std::string& shown) { return show_output(shown); }
}  // namespace

void shown_line_start(const std::string& start, int width, const std::vector<std::string>* questions) {
  g_shift = LineShift{};
  g_shift.start = start;
  g_shift.width = width;
  g_shift.questions = questions;
}

bool show_output(std::string_view out) {
  if (out.empty()) return true;
  LineShift& s = g_shift;
  if (s.start.empty()) return write_all(STDOUT_FILENO, out.data(), out.size()) == out.size();
  std::string moved;
  moved.reserve(out.size() + 64);
  // a question left open, and now the program writes on: its answer was
  // typed on the terminal, whose echo of Enter went to the terminal's
  // first column, not the screen's
  auto first = static_cast<unsigned char>(out[0]);
  if (s.column > 0 && s.state == LineShift::text && (first >= 0x20 || first == '\r' || first == '\n') &&
      is_question_line(s.line, false, s.questions)) {
    moved += s.start;
    s.column = 0;
    s.line.clear();
  }
  for (char c : out) {
    auto u = static_cast<unsigned char>(c);
    if (s.state == LineShift::escape) {
      s.state = c == '[' ? LineShift::sequence : LineShift::text;
      if (c == '7') s.saved = s.column;
      if (c == '8') s.column = s.saved;
    } else if (s.state == LineShift::sequence) {
      if (u >= 0x40 && u <= 0x7e) s.state = LineShift::text;
    } else if (c == '\x1b') {
      s.state = LineShift::escape;
    } else if (c == '\n' || c == '\r') {
      moved += c;
      moved += s.start;
      s.column = 0;
      s.line.clear();
      continue;
    } else if (c == '\b') {
      if (s.column > 0) --s.column;
    } else if (u >= 0x20 && (u < 0x80 || u >= 0xc0)) {  // a character's first byte
      if (s.width > 0 && s.column == s.width) {  // the line goes on at the screen's edge, as it would on a terminal its width
        moved += "\r\n" + s.start;
        s.column = 0;
      }
      ++s.column;
    }
    if (s.state == LineShift::text && u >= 0x20 && s.line.size() < 256) s.line += c;
    moved += c;
  }
  return write_all(STDOUT_FILENO, moved.data(), moved.size()) == moved.size();
}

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
