#include "platform/host/answer_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/output_relay.h"
#include "platform/host/question_line.h"
#include "platform/host/stdin_line.h"

namespace {
constexpr long kGatherMs = 8;  // at most about 125 wakings a second while it writes fast

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool terminating() { return termination_signal() != 0; }

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
// The wait until the earlier of two moments (-1: none), from now.
int wait_until(long long a, long long b) {
  long long due = a < 0 ? b : b < 0 ? a : (a < b ? a : b);
  if (due < 0) return -1;
  long long left = due - now_ms();
  return left < 0 ? 0 : static_cast<int>(left);
}

// One line of standard input (its line end included), byte by byte; false
// at the end of the input with nothing read, when a termination came, or
// when the program ended (or spoke again) while it waited.
bool read_answer(std::string& line, int from_program, bool& program_moved) {
  LineWait wait;
  wait.also_fd = from_program;
  wait.stop = terminating;
  switch (read_stdin_line(line, wait)) {
    case StdinLine::line:
    case StdinLine::last_line: return true;
    case StdinLine::failed: return !line.empty();
    case StdinLine::other_fd: program_moved = true; return false;
    case StdinLine::ended:
    case StdinLine::stopped: return false;
  }
  return false;
}
}  // namespace

bool answer_feed_open(AnswerFeed& feed) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  fcntl(out[1], F_SETPIPE_SZ, 1 << 20);  // room for what it writes while the output gathers (where allowed)
  feed = AnswerFeed{in[0], in[1], out[1], out[0], 0, nullptr, nullptr};
  return true;
}

void answer_feed_started(AnswerFeed& feed) {
  close_fd(feed.program_in);
  close_fd(feed.program_out);
}

void answer_feed_run(AnswerFeed& feed) {
  // a program gone before its answer arrives must not end us by SIGPIPE
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  std::string tail;  // its output since the last line end
  bool broken_pipe = false;
  char buf[65536];
  // asleep in poll until the program writes, ends or asks: each waking
  // takes all its output there is, in one read
  long long watch_due = -1;  // when the watch wants its call
  long long answer_due = -1;  // when a question is answered
  long long last_output = -1000;  // when its output last woke the feed
  for (bool asked = false;;) {
    struct pollfd p {feed.from_program, POLLIN, 0};
    int n = poll(&p, 1, wait_until(asked ? answer_due : -1, watch_due));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0 && watch_due >= 0 && now_ms() >= watch_due) {
      int next = -1;
      watch_timed_out(*feed.watch, next);
      watch_due = next < 0 ? -1 : now_ms() + next;
      if (!asked || now_ms() < answer_due) continue;
    }
    if (n == 0) {
      if (!asked) continue;
      asked = false;
      std::string line;
      if (feed.to_program < 0) continue;  // the input has ended: the program finds that out itself
      bool program_moved = false;
      if (read_answer(line, feed.from_program, program_moved)) {
        ++feed.questions;
        if (write_all(feed.to_program, line.data(), line.size()) != line.size()) close_fd(feed.to_program);
      } else if (!program_moved) {
        close_fd(feed.to_program);  // end of input (or a termination): the program sees the end
      }
      if (!program_moved) tail.clear();
      continue;
    }
    ssize_t got = read(feed.from_program, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // a standard output nobody reads any more is what it would have been
    // to the program writing it itself: a SIGPIPE, passed on to it
    bool whole = true;
    if (feed.watch) {
      int next = -1;
      whole = watch_show(*feed.watch, std::string_view(buf, static_cast<size_t>(got)), next);
      watch_due = next < 0 ? -1 : now_ms() + next;
    } else {
      whole = show_output(std::string_view(buf, static_cast<size_t>(got)));
    }
    if (!whole && errno == EPIPE && !broken_pipe) {
      broken_pipe = true;
      sigaction(SIGPIPE, &old, nullptr);
      raise(SIGPIPE);
      sigaction(SIGPIPE, &ignore, nullptr);
    }
    std::string_view chunk(buf, static_cast<size_t>(got));
    size_t nl = chunk.rfind('\n');
    if (nl != std::string_view::npos) tail.clear();
    tail.append(nl == std::string_view::npos ? chunk : chunk.substr(nl + 1));
    if (tail.size() > 1024) tail.erase(0, tail.size() - 1024);
    asked = is_question_line(tail, true, feed.known);
    // a question is answered once no more output follows it at once; an
    // unknown one after a tenth of a second
    if (asked) answer_due = now_ms() + (is_question_line(tail, false, feed.known) ? 0 : 100);
    // arj writes a few bytes at a time: while it writes fast (its output
    // came again within a moment) and waits for no answer, what it writes
    // next gathers in the pipe for a moment, and one waking takes it all (a
    // signal ends the moment at once); output that comes now and then
    // wakes the feed once for each write
    long long now = now_ms();
    if (!asked && now - last_output < kGatherMs) {
      timespec gather{0, kGatherMs * 1000 * 1000};
      nanosleep(&gather, nullptr);
    }
    last_output = now;
  }
  if (feed.watch) watch_ended(*feed.watch);
  sigaction(SIGPIPE, &old, nullptr);
}

void answer_feed_close(AnswerFeed& feed) {
  close_fd(feed.program_in);
  close_fd(feed.to_program);
  close_fd(feed.program_out);
  close_fd(feed.from_program);
}
