#include "platform/arj/arj_output_follower.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/arj/arj_report.h"
#include "platform/host/host_io.h"

namespace {
// How long a prompt stays unchanged before it counts as a question.
constexpr int kQuestionSettlesMs = 150;
// How long arj's output gathers in the pipe between two looks while it writes.
constexpr int kGatherMs = 5;

// The volumes announced in the lines of out ended since the last look.
void read_announced_names(Follow& f) {
  static const std::string_view kAnnounce = "Processing archive: ";
  for (size_t nl; (nl = f.out.find('\n', f.scanned)) != std::string::npos; f.scanned = nl + 1) {
    std::string_view line = std::string_view(f.out).substr(f.scanned, nl - f.scanned);
    size_t at = line.find(kAnnounce);
    if (at == std::string_view::npos) continue;
    std::string path;
    for (char c : line.substr(at + kAnnounce.size()))
      if (c != '\r' && c != '\a') path += c;
    if (path.empty()) continue;
    if (path[0] != '/') path = "/" + path;  // arj runs from the root directory
    AnnouncedVolume v;
    v.line_at = f.scanned;
    v.read = read_arj_names(path, v.comment, v.names);
    f.volumes.push_back(std::move(v));
  }
}
}  // namespace

void follow(Follow& f) {
  size_t shown = 0;      // of out, what is on the screen or need not be
  size_t asked = 0;      // where the last question shown ended
  bool settled = false;  // the last wait ended with nothing new
  bool ended = false;    // the pipe's writing ends are all closed
  char buf[65536];
  for (;;) {
    bool finished = f.done.load();
    bool got_some = false;
    ssize_t n;
    while ((n = read(f.fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      f.out.append(buf, static_cast<size_t>(n));
      settled = false;
      got_some = true;
    }
    if (n == 0) ended = true;
    if (f.want_names) read_announced_names(f);
    if (finished) break;
    size_t line_start = f.out.rfind('\n');
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    if (line_start > shown) shown = line_start;
    bool prompt = shown < f.out.size() && is_arj_prompt(std::string_view(f.out).substr(shown));
    if (prompt && settled) {
      std::string say;
      for (size_t at = f.out.find("Can't open ", asked); at != std::string::npos && at < shown;
           at = f.out.find("Can't open ", at + 1)) {
        size_t e = f.out.find('\n', at);
        say += f.out.substr(at, e == std::string::npos ? std::string::npos : e - at + 1);
      }
      say += f.out.substr(shown);
      write_all(STDERR_FILENO, say.data(), say.size());
      shown = asked = f.out.size();
      prompt = false;
    }
    // arj writes a few bytes at a time: a reader asleep in poll would be
    // woken by each write, which costs arj a switch each time (measured:
    // --check and --list 1.6 times arj's own time); while it writes, its
    // output gathers in the pipe for a few milliseconds between looks
    pollfd end{f.done_fd, POLLIN, 0};
    if (got_some && !prompt) poll(&end, 1, kGatherMs);
    // asleep until arj writes or ends (never woken while it is silent); a
    // prompt left unchanged for a while is a question
    pollfd p[2] = {{ended ? -1 : f.fd, POLLIN, 0}, {f.done_fd, POLLIN, 0}};
    int ready = poll(p, 2, prompt ? kQuestionSettlesMs : -1);
    settled = ready == 0;
  }
}
