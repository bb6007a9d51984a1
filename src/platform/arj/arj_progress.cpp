#include "platform/arj/arj_progress.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {
constexpr std::string_view kAdding = "Adding    ";
constexpr std::string_view kCreating = "\aCreating archive  : ";
constexpr std::string_view kBarStart = "\b\b\b\b\b\b\b\b\b\b";  // where a bar begins (or starts again)
constexpr std::string_view kDots = "..........";
constexpr std::string_view kSplit = "starting at position ";
constexpr size_t kLongestLine = 8192;  // what is kept of a line (arj's paths end at 512 characters)

// The size of the regular file of the tree at name; arj pads its names
// with blanks, so one that is not there may be a name that ends in blanks.
bool regular_size(int tree_fd, const std::string& name, uint64_t& size) {
  if (tree_fd < 0 || name.empty()) return false;
  struct stat st {};
  if (fstatat(tree_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    size = static_cast<uint64_t>(st.st_size);
    return S_ISREG(st.st_mode);
  }
  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  int fd = openat(tree_fd, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() <= base.size() || n.compare(0, base.size(), base) != 0) continue;
    if (n.find_first_not_of(' ', base.size()) != std::string_view::npos) continue;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      size = static_cast<uint64_t>(st.st_size);
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string trimmed_right(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

void update_bytes(ArjProgress& p) { p.at.bytes = p.done_bytes + (p.in_file ? p.best : 0); }

void finish_file(ArjProgress& p) {
  if (p.in_file) p.done_bytes += p.size;
  p.in_file = false;
  update_bytes(p);
}

// The line so far is an Adding line (or the rest of a name that holds a
// line end) and has reached its bar: which file it is, begun or going on.
void classify_adding(ArjProgress& p, size_t bar) {
  std::string_view before = std::string_view(p.line).substr(0, bar);
  uint64_t from = 0;
  bool going_on = false;
  if (size_t at = before.rfind(kSplit); at != std::string_view::npos) {
    going_on = true;
    from = std::strtoull(std::string(before.substr(at + kSplit.size())).c_str(), nullptr, 10);
    before = before.substr(0, at);
  }
  uint64_t size = 0;
  // a name holding a line end: the line before ended right after its first part
  bool regular = !p.broken_name.empty() && regular_size(p.tree_fd, p.broken_name + "\n" + trimmed_right(before), size);
  if (!regular && before.compare(0, kAdding.size(), kAdding) == 0)
    regular = regular_size(p.tree_fd, trimmed_right(before.substr(kAdding.size())), size);
  p.broken_name.clear();
  p.counting = regular;
  if (!regular) return;  // no file of the tree: a line within a name, or a file gone since
  if (going_on && p.in_file) {
    p.base = from < p.size ? from : p.size;
    if (p.best < p.base) p.best = p.base;
    if (p.volume_fresh) p.at.volume_began = p.done_bytes + p.base;
  } else {
    finish_file(p);
    p.in_file = true;
    p.size = size;
    p.base = going_on ? from : 0;
    p.best = p.base;
    ++p.at.files;
  }
  p.volume_fresh = false;
  update_bytes(p);
}

// How far the line's first bar stands (a second pass of arj's starts
// again from dots): its '#' marks, a tenth of the file each.
void follow_bar(ArjProgress& p) {
  if (!p.in_file) return;
  size_t dots = p.line.find(kDots, p.bar_at);
  if (dots == std::string::npos) return;
  // each '#' fills the next cell, each backspace steps back: the marks
  // are the cells filled, up to the blanks that begin a second pass
  size_t i = dots + kDots.size();
  for (size_t back = 0; back < kDots.size() && i < p.line.size() && p.line[i] == '\b'; ++back) ++i;
  int64_t cell = 0, marks = 0;
  for (; i < p.line.size() && p.line[i] != ' '; ++i) {
    if (p.line[i] == '#') marks = std::max(marks, ++cell);
    if (p.line[i] == '\b') --cell;
  }
  uint64_t m = static_cast<uint64_t>(marks > 10 ? 10 : marks);
  uint64_t read = p.size / 10 * m + p.size % 10 * m / 10;
  if (read > p.best) p.best = read;
  update_bytes(p);
}

// Looks at the line so far (more of it came).
void look_at_line(ArjProgress& p) {
  if (p.line_done) {
    if (p.counting) follow_bar(p);
    return;
  }
  std::string_view l = p.line;
  bool adding = l.compare(0, kAdding.size(), kAdding) == 0;
  if (!adding && p.broken_name.empty()) {
    if (l.size() >= kAdding.size() || kAdding.compare(0, l.size(), l) != 0) p.line_done = true;
    return;
  }
  size_t bar = l.find(kBarStart);
  if (bar == std::string_view::npos) return;
  p.line_done = true;
  p.bar_at = bar;
  classify_adding(p, bar);
  if (p.counting) follow_bar(p);
}

// A whole line (its line end not in it).
void line_ended(ArjProgress& p) {
  std::string_view l = p.line;
  if (!p.line_done && l.compare(0, kAdding.size(), kAdding) == 0) {
    // an Adding line without a bar: a directory or other entry (its
    // ratio follows the name), or a name that goes on in the next line
    std::string rest = trimmed_right(l.substr(kAdding.size()));
    bool ratio = rest.size() >= 4 && rest.back() == '%';
    p.broken_name = ratio ? std::string() : std::string(l.substr(kAdding.size()));
    if (ratio) finish_file(p);
  } else if (!p.line_done && !p.broken_name.empty() && p.broken_name.size() < kLongestLine) {
    p.broken_name += "\n" + p.line;  // a name with more than one line end
  } else {
    p.broken_name.clear();
  }
  // a volume begun: "Creating archive  : " and the set's own name
  size_t at = l.find(kCreating.substr(1));
  if (at != std::string_view::npos) {
    std::string_view path = l.substr(at + kCreating.size() - 1);
    if (path.size() == p.archive_base.size() + 3 && path.compare(0, p.archive_base.size(), p.archive_base) == 0 &&
        std::isdigit(static_cast<unsigned char>(path[path.size() - 3])) &&
        std::isdigit(static_cast<unsigned char>(path[path.size() - 2])) &&
        std::isdigit(static_cast<unsigned char>(path[path.size() - 1])))
      if (int v = std::atoi(std::string(path.substr(path.size() - 3)).c_str()) + 1; v != p.at.volume) {
        p.at.volume = v;
        p.at.volume_began = p.at.bytes;
        p.volume_fresh = true;
      }
  }
  p.line.clear();
  p.line_done = false;
  p.counting = false;
}

// Whether the held bytes are a whole announcement of the set's next volume.
bool announces_next_volume(const ArjProgress& p, std::string_view held_line) {
  if (held_line.compare(0, kCreating.size(), kCreating) != 0) return false;
  std::string_view path = held_line.substr(kCreating.size());
  std::string next = std::to_string(p.at.volume);
  while (next.size() < 3) next.insert(0, "0");
  return path.size() == p.archive_base.size() + 3 && path.compare(0, p.archive_base.size(), p.archive_base) == 0 &&
         path.substr(p.archive_base.size()) == next;
}

void take_byte(ArjProgress& p, char c) {
  if (c == '\n') {
    line_ended(p);
    return;
  }
  if (p.line.size() < kLongestLine) p.line += c;
}

void take_text(ArjProgress& p, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n') continue;
    for (size_t k = from; k < i; ++k) take_byte(p, s[k]);
    look_at_line(p);
    take_byte(p, '\n');
    from = i + 1;
  }
  for (size_t k = from; k < s.size(); ++k) take_byte(p, s[k]);
  if (from < s.size()) look_at_line(p);
}
}  // namespace

void arj_progress_begin(ArjProgress& p, const std::string& tree_dir, const std::string& first_volume, bool announce) {
  if (p.tree_fd >= 0) close(p.tree_fd);
  p = ArjProgress{};
  p.tree_fd = open(tree_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  p.archive_base = first_volume.size() > 3 ? first_volume.substr(0, first_volume.size() - 3) : first_volume;
  p.announce = announce;
  p.at.volume = 0;
}

void arj_progress_take(ArjProgress& p, std::string_view chunk, std::string& shown) {
  for (size_t i = 0; i < chunk.size(); ++i) {
    char c = chunk[i];
    bool line_start = p.line.empty();
    if (!p.held.empty() || (line_start && c == kCreating[0])) {
      p.held += c;
      std::string_view h = p.held;
      if (c == '\n' || h.size() > kLongestLine) {
        if (c == '\n' && p.announce && p.at.volume > 0 && announces_next_volume(p, h.substr(0, h.size() - 1)))
          shown += "volume " + std::to_string(p.at.volume) + " written\n";
        shown += p.held;
        take_text(p, p.held);
        p.held.clear();
      } else if (kCreating.compare(0, std::min(h.size(), kCreating.size()), h.substr(0, std::min(h.size(), kCreating.size()))) != 0) {
        // not arj's announcement after all
        shown += p.held;
        take_text(p, p.held);
        p.held.clear();
      }
      continue;
    }
    // the run up to the next byte that may start a held line
    size_t end = i;
    while (end < chunk.size() && !(end > i && chunk[end - 1] == '\n' && chunk[end] == kCreating[0])) ++end;
    std::string_view run = chunk.substr(i, end - i);
    shown.append(run);
    take_text(p, run);
    i = end - 1;
  }
}

bool arj_progress_holding(const ArjProgress& p) { return !p.held.empty(); }

void arj_progress_release(ArjProgress& p, std::string& shown) {
  if (p.held.empty()) return;
  shown += p.held;
  std::string h;
  h.swap(p.held);
  take_text(p, h);
}

void arj_progress_end(ArjProgress& p, std::string& shown) {
  arj_progress_release(p, shown);
  if (!p.line.empty()) {
    look_at_line(p);
    line_ended(p);
  }
  finish_file(p);
  if (p.tree_fd >= 0) close(p.tree_fd);
  p.tree_fd = -1;
}

uint64_t arj_volume_bytes(const std::string& value) {
  if (value == "360") return 362000;
  if (value == "720") return 730000;
  if (value == "1200") return 1213000;
  if (value == "1440") return 1457000;
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return 0;
  char* end = nullptr;
  uint64_t n = std::strtoull(value.c_str(), &end, 10);
  if (*end == 'K' || *end == 'k') return n * 1000;
  return *end ? 0 : n;
}
