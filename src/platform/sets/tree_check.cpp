#include "platform/sets/tree_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/host/host_io.h"

namespace {
std::atomic<uint64_t> g_files{0};
std::atomic<uint64_t> g_bytes{0};
std::atomic<bool> g_bytes_counted{false};
std::atomic<bool> g_whole{false};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One set "[...]" at p (p[0] == '['), matched against c. Returns the
// position after the closing ']', or npos when the set is not closed.
size_t match_set(std::string_view p, size_t i, char c, bool& matched) {
  ++i;
  bool negate = i < p.size() && p[i] == '!';
  if (negate) ++i;
  bool in = false;
  bool first = true;
  for (; i < p.size() && (first || p[i] != ']'); first = false) {
    char lo = p[i];
    char hi = lo;
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      hi = p[i + 2];
      i += 3;
    } else {
      ++i;
    }
    for (char k : {c, upper(c), lower(c)})
      if (static_cast<unsigned char>(k) >= static_cast<unsigned char>(lo) &&
          static_cast<unsigned char>(k) <= static_cast<unsigned char>(hi))
        in = true;
  }
  if (i >= p.size()) return std::string_view::npos;
  matched = in != negate;
  return i + 1;
}

bool all_stars(std::string_view p) { return !p.empty() && p.find_first_not_of('*') == std::string_view::npos; }

// Whether the patterns leave out every name that could be in the directory
// at rel_dir ("" for the top).
bool excludes_every_name_in(const std::vector<std::string>& patterns, const std::string& rel_dir) {
  for (const std::string& p : patterns) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
      if (all_stars(p)) return true;
    } else if (!rel_dir.empty() && arj_wildcard_match(std::string_view(p).substr(0, slash), rel_dir)) {
      std::string_view name = std::string_view(p).substr(slash + 1);
      if (name.empty() || all_stars(name)) return true;
    }
  }
  return false;
}

// A directory that could not be opened or listed: unreadable, unless the
// program itself ran short.
UnkeptKind directory_kind(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM ? UnkeptKind::unchecked_directory
                                                          : UnkeptKind::unreadable_directory;
}

struct Walk {
  Walk(const std::string& t, const std::vector<std::string>& p, size_t keep) : top(t), patterns(p), keep_first(keep) {}
  const std::string& top;  // the host directory checked
  const std::vector<std::string>& patterns;
  size_t keep_first;
  // Readable for the effective ids; where they are the real ones too, the
  // plain check is the same and a little cheaper.
  int access_flags = getuid() == geteuid() && getgid() == getegid() ? 0 : AT_EACCESS;
  TreeCheck result;
  // the top's entries, taken from the kept listing by the thread that
  // started the check (that listing is not to be shared between threads)
  bool top_taken = false;
  bool top_read = false;
  std::vector<std::pair<std::string, unsigned char>> top_entries;
  bool count_bytes = false;  // beside arj: each file's size too
  std::vector<char> buffer = std::vector<char>(64 * 1024);

  void report(const std::string& rel, UnkeptKind kind) {
    ++result.count;
    if (result.entries.size() < keep_first) {
      std::string dos = rel;
      std::replace(dos.begin(), dos.end(), '/', '\\');
      result.entries.push_back({dos, kind});
    }
  }

  // Opens the directory name in parent for listing (through a link only
  // when told); -1 when it cannot be listed or its entries cannot be reached.
  int open_listable(int parent, const char* name, bool follow = false) const {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    if (faccessat(fd, ".", X_OK, access_flags) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // The entries of the directory open at fd (rel its path, "" for the top):
  // what is wrong with them reported, the subdirectories walked. The top
  // is the host directory, whose names the job looks up too: its entries
  // come from the listing those lookups keep (one pass over it per job).
  void walk(int fd, const std::string& rel) {
    // Only the entries that matter are kept: the subdirectories, and what
    // arj cannot store. Readable regular files are the bulk and are let go.
    std::vector<std::pair<std::string, int>> kept;  // name, DT_* (DT_UNKNOWN: an unreadable file)
    auto consider = [&](const char* name, unsigned char type) {
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // gone since
        type = S_ISDIR(st.st_mode)    ? DT_DIR
               : S_ISREG(st.st_mode)  ? DT_REG
               : S_ISLNK(st.st_mode)  ? DT_LNK
               : S_ISFIFO(st.st_mode) ? DT_FIFO
               : S_ISSOCK(st.st_mode) ? DT_SOCK
                                      : DT_CHR;
      }
      if (type == DT_REG) {
        if (faccessat(fd, name, R_OK, access_flags) == 0) {
          // the totals are of what arj stores: a file it leaves out is no part of them
          if (!patterns.empty() && arj_excludes(patterns, rel.empty() ? std::string(name) : rel + "/" + name)) return;
          g_files.fetch_add(1, std::memory_order_relaxed);
          struct stat st {};
          if (count_bytes && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            g_bytes.fetch_add(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
          return;
        }
        if (errno == ENOENT) return;
        type = DT_UNKNOWN;
      }
      kept.emplace_back(name, type);
    };
    if (rel.empty() && top_taken) {
      for (const auto& [n, t] : top_entries) consider(n.c_str(), t);
      if (!top_read && !excludes_every_name_in(patterns, rel)) report(rel, directory_kind(errno));
    } else if (rel.empty()) {
      if (!directory_entries(fd, top, [&](const std::string& n, unsigned char t) { consider(n.c_str(), t); }) &&
          !excludes_every_name_in(patterns, rel))
        report(rel, directory_kind(errno));
    } else {
      for (;;) {
        ssize_t n = getdents64(fd, buffer.data(), buffer.size());
        if (n < 0 && !excludes_every_name_in(patterns, rel)) report(rel, directory_kind(errno));
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
          auto* d = reinterpret_cast<struct dirent64*>(buffer.data() + off);
          off += d->d_reclen;
          consider(d->d_name, d->d_type);
        }
      }
    }
    std::sort(kept.begin(), kept.end());
    std::string path;
    for (const auto& [name, type] : kept) {
      path = rel.empty() ? name : rel + "/" + name;
      if (type == DT_DIR) {
        int sub = open_listable(fd, name.c_str());
        if (sub >= 0) {
          walk(sub, path);
          close(sub);
        } else if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
          result.resource_errno = errno;  // not the directory's fault: the check is not whole
        } else if (errno != ENOENT && !excludes_every_name_in(patterns, path)) {
          report(path, directory_kind(errno));
        }
        continue;
      }
      if (arj_excludes(patterns, path)) continue;
      report(path, type == DT_UNKNOWN ? UnkeptKind::unreadable_file
                   : type == DT_LNK   ? UnkeptKind::symbolic_link
                   : type == DT_FIFO  ? UnkeptKind::fifo
                   : type == DT_SOCK  ? UnkeptKind::socket
                                      : UnkeptKind::device);
    }
  }
};
}  // namespace

const char* unkept_kind_text(UnkeptKind kind) {
  switch (kind) {
    case UnkeptKind::unreadable_directory: return "unreadable directory";
    case UnkeptKind::unreadable_file: return "unreadable file";
    case UnkeptKind::symbolic_link: return "symbolic link";
    case UnkeptKind::fifo: return "FIFO";
    case UnkeptKind::device: return "device";
    case UnkeptKind::socket: return "socket";
    case UnkeptKind::unchecked_directory: return "not checked: no descriptor or memory left";
  }
  return "";
}

bool arj_wildcard_match(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0;
  size_t star = std::string_view::npos, star_t = 0;  // the last '*' seen, and where its run ends now
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      star_t = ti;
      continue;
    }
    if (pi < p.size()) {
      bool ok = false;
      size_t next = pi + 1;
      if (p[pi] == '?') {
        ok = true;
      } else if (p[pi] == '[') {
        next = match_set(p, pi, t[ti], ok);
        if (next == std::string_view::npos) return false;
      } else {
        ok = upper(p[pi]) == upper(t[ti]);
      }
      if (ok) {
        pi = next;
        ++ti;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    pi = star + 1;  // let the last '*' take one character more
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool arj_excludes(const std::vector<std::string>& patterns, std::string_view rel_path) {
  size_t slash = rel_path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : rel_path.substr(0, slash);
  std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  if (arj_wildcard_match("ARJTEMP.$??", name)) return true;  // arj's own work files, never stored
  for (const std::string& p : patterns) {
    size_t ps = p.rfind('/');
    if (ps == std::string::npos) {
      if (arj_wildcard_match(p, name)) return true;
    } else if (!dir.empty() && arj_wildcard_match(std::string_view(p).substr(0, ps), dir) &&
               (ps + 1 == p.size() || arj_wildcard_match(std::string_view(p).substr(ps + 1), name))) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> arj_list_patterns(const std::string& list_text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < list_text.size()) {
    size_t end = list_text.find('\n', start);
    if (end == std::string::npos) end = list_text.size();
    size_t b = list_text.find_first_not_of(" \t", start);
    if (b != std::string::npos && b < end) {
      size_t e = list_text.find_last_not_of(" \t", end - 1);
      out.push_back(list_text.substr(b, e + 1 - b));
    }
    start = end + 1;
  }
  return out;
}

namespace {
// The check that runs: its walk, its top's descriptor, and its thread
// (none when it ran at once).
struct Running {
  std::unique_ptr<Walk> walk;
  std::string host_dir;
  std::vector<std::string> patterns;
  int fd = -1;
  std::thread thread;
  bool begun = false;
} g_run;

void reset_totals(bool bytes) {
  g_files = 0;
  g_bytes = 0;
  g_bytes_counted = bytes;
  g_whole = false;
}

// Where the walk is opened: false when host_dir itself cannot be listed
// (the result says why).
bool open_top(Walk& w, const std::string& host_dir, const std::vector<std::string>& patterns, int& fd) {
  // arj runs in host_dir, reached as a current directory is: through links
  fd = w.open_listable(AT_FDCWD, host_dir.c_str(), true);
  if (fd >= 0) return true;
  if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
    w.result.resource_errno = errno;
  else if (!excludes_every_name_in(patterns, ""))
    w.report("", UnkeptKind::unreadable_directory);
  return false;
}

unsigned cores_of_this_process() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}
}  // namespace

TreeTotals tree_check_totals() {
  TreeTotals t;
  t.files = g_files.load(std::memory_order_relaxed);
  t.bytes = g_bytes.load(std::memory_order_relaxed);
  t.bytes_counted = g_bytes_counted.load();
  t.whole = g_whole.load();
  return t;
}

void tree_check_begin(const std::string& host_dir, const std::vector<std::string>& exclusion_patterns,
                      size_t keep_first) {
  tree_check_end();  // an earlier one not collected
  g_run.host_dir = host_dir;
  g_run.patterns = exclusion_patterns;
  g_run.walk = std::make_unique<Walk>(g_run.host_dir, g_run.patterns, keep_first);
  g_run.begun = true;
  Walk& w = *g_run.walk;
  bool beside = cores_of_this_process() > 1;
  reset_totals(beside);
  if (!open_top(w, g_run.host_dir, g_run.patterns, g_run.fd)) {
    g_whole = true;
    return;
  }
  if (!beside) {
    w.walk(g_run.fd, "");
    g_whole = true;
    return;
  }
  w.top_taken = true;
  w.count_bytes = true;
  w.top_read = directory_entries(g_run.fd, g_run.host_dir,
                                 [&](const std::string& n, unsigned char t) { w.top_entries.emplace_back(n, t); });
  int err = errno;
  try {
    g_run.thread = std::thread([err] {
      errno = err;  // why the top could not be read, for its report
      g_run.walk->walk(g_run.fd, "");
      g_whole = true;
    });
  } catch (const std::system_error&) {  // no thread to be had: here, then
    errno = err;
    w.walk(g_run.fd, "");
    g_whole = true;
  }
}

TreeCheck tree_check_end() {
  if (!g_run.begun) return TreeCheck{};
  if (g_run.thread.joinable()) g_run.thread.join();
  if (g_run.fd >= 0) close(g_run.fd);
  g_run.fd = -1;
  g_run.begun = false;
  TreeCheck result = std::move(g_run.walk->result);
  g_run.walk.reset();
  return result;
}

TreeCheck entries_arj_cannot_keep(const std::string& host_dir, const std::vector<std::string>& exclusion_patterns,
                                  size_t keep_first) {
  Walk w{host_dir, exclusion_patterns, keep_first};
  reset_totals(false);
  int fd = -1;
  if (!open_top(w, host_dir, exclusion_patterns, fd)) return w.result;
  w.walk(fd, "");
  g_whole = true;
  close(fd);
  return std::move(w.result);
}
