#include "platform/host/host_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {
// Directory listings are kept between lookups, one a directory (by device
// and inode). A listing is only ever used while it is known to match the
// directory: an inotify watch reports every name created, removed or
// renamed there, by this program or any other, and those changes are
// applied to the listing as they come; the directory's modification time
// must still be the one last seen unless such a change explains it (a
// change the watch cannot see, on a network file system, is caught so).
// Anything else (a different directory at that path, a lost event, no
// watch to be had) means reading it again.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  int watch = -1;        // -1: none (then every change means a new read)
  bool changed = false;  // changes applied since the modification time was taken
  std::vector<std::string> names;
  std::vector<unsigned char> types;  // each name's DT_* as listed (DT_UNKNOWN once it may have changed)
};

struct ListingCache {
  int inotify = -1;
  pid_t owner = 0;  // the process the inotify instance belongs to
  std::vector<Listing> listings;  // most recently used last
  std::function<void(const std::string&)> observer;
};
ListingCache g_cache;
constexpr size_t kMaxListings = 8;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void drop(size_t i) {
  if (g_cache.listings[i].watch >= 0 && g_cache.inotify >= 0) inotify_rm_watch(g_cache.inotify, g_cache.listings[i].watch);
  g_cache.listings.erase(g_cache.listings.begin() + static_cast<std::ptrdiff_t>(i));
}

// Makes the cache this process's own: a child of fork must neither read
// its parent's inotify queue (that would take the parent's events) nor
// use the parent's listings.
void own_process() {
  if (g_cache.owner == getpid()) return;
  if (g_cache.inotify >= 0) close(g_cache.inotify);
  g_cache.listings.clear();
  g_cache.owner = getpid();
  g_cache.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

Listing* by_watch(int watch) {
  for (Listing& l : g_cache.listings)
    if (l.watch == watch) return &l;
  return nullptr;
}

void apply(const inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) {  // events were lost: nothing kept can be trusted
    while (!g_cache.listings.empty()) drop(g_cache.listings.size() - 1);
    return;
  }
  Listing* l = by_watch(e.wd);
  if (!l) return;
  if (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
    l->watch = -1;  // the watch is gone: read again next time
    drop(static_cast<size_t>(l - g_cache.listings.data()));
    return;
  }
  if (!e.len) return;
  std::string name(e.name);
  auto at = std::find(l->names.begin(), l->names.end(), name);
  size_t i = static_cast<size_t>(at - l->names.begin());
  if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
    // a name made again may be another kind of entry than the one listed
    unsigned char type = e.mask & IN_ISDIR ? DT_DIR : DT_UNKNOWN;
    if (at == l->names.end()) {
      l->names.push_back(std::move(name));
      l->types.push_back(type);
    } else {
      l->types[i] = DT_UNKNOWN;
    }
  } else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (at != l->names.end()) {
      *at = std::move(l->names.back());
      l->names.pop_back();
      l->types[i] = l->types.back();
      l->types.pop_back();
    }
  }
  l->changed = true;
}

// Applies every change reported so far.
void apply_changes() {
  if (g_cache.inotify < 0) return;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = read(g_cache.inotify, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
      apply(*e);
      off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// Reads the directory open as dir_fd (named dir, for the observer) in full
// into a fresh listing, in one getdents64 pass on a descriptor of its own
// (watched first, so that no change made during the read is missed);
// nullptr when it cannot be read.
Listing* read_listing_at(int dir_fd, const std::string& dir) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Listing l;
  int in = g_cache.inotify;
  if (in >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);  // this very directory, whatever the path names now
    l.watch = inotify_add_watch(in, self.c_str(),
                                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
  }
  auto give_up = [&] {
    close(fd);
    if (l.watch >= 0 && !by_watch(l.watch)) inotify_rm_watch(in, l.watch);
    return nullptr;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return give_up();
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  if (g_cache.observer) g_cache.observer(dir);
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return give_up();
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buffer.data() + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      l.names.emplace_back(name);
      l.types.push_back(d->d_type);
    }
  }
  close(fd);
  // the same watch when the inode was watched already: that listing is this one now
  for (size_t i = g_cache.listings.size(); i-- > 0;) {
    const Listing& old = g_cache.listings[i];
    if ((old.dev == l.dev && old.ino == l.ino) || (l.watch >= 0 && old.watch == l.watch)) {
      g_cache.listings[i].watch = -1;  // handed on, not removed
      drop(i);
    }
  }
  if (g_cache.listings.size() >= kMaxListings) drop(0);
  g_cache.listings.push_back(std::move(l));
  return &g_cache.listings.back();
}

// The kept listing of the directory st describes, made most recently used,
// while it still matches the directory; nullptr otherwise.
Listing* kept_listing(const struct stat& st) {
  for (size_t i = 0; i < g_cache.listings.size(); ++i) {
    Listing& l = g_cache.listings[i];
    if (l.dev != st.st_dev || l.ino != st.st_ino) continue;
    bool explained = l.watch >= 0 && l.changed;
    if (!same_time(l.mtime, st.st_mtim) && !explained) return nullptr;  // changed unseen: read again
    l.mtime = st.st_mtim;
    l.changed = false;
    std::rotate(g_cache.listings.begin() + static_cast<std::ptrdiff_t>(i),
                g_cache.listings.begin() + static_cast<std::ptrdiff_t>(i) + 1, g_cache.listings.end());
    return &g_cache.listings.back();
  }
  return nullptr;
}

// The listing of dir, read again only when it may have changed otherwise
// than reported; nullptr when it cannot be read.
Listing* listing_of(const std::string& dir) {
  own_process();
  apply_changes();
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (Listing* l = kept_listing(st)) return l;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  Listing* l = read_listing_at(fd, dir);
  close(fd);
  return l;
}
}  // namespace

size_t write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      errno = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

bool read_all(int fd, std::string& out, size_t limit) {
  char buf[4096];
  while (out.size() <= limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string l = text.substr(i, end - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    i = end + 1;
  }
  return lines;
}

int open_without_waiting(const std::string& path, int flags, mode_t mode, OpenRule rule, bool* refused) {
  flags |= O_CLOEXEC | O_NONBLOCK;
  if (!rule.follow_links) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (rule.regular_only && !S_ISREG(st.st_mode))) {
    close(fd);
    if (refused) *refused = true;
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string least_name_where(const std::string& dir, const std::function<bool(std::string_view)>& match) {
  const Listing* l = listing_of(dir);
  if (!l) return "";
  const std::vector<std::string>* names = &l->names;
  const std::string* least = nullptr;
  for (const std::string& n : *names)
    if (match(n) && (!least || n < *least)) least = &n;
  return least ? *least : "";
}

bool directory_entries(int dir_fd, const std::string& dir,
                       const std::function<void(const std::string& name, unsigned char type)>& each) {
  own_process();
  apply_changes();
  struct stat st {};
  if (fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const Listing* l = kept_listing(st);
  if (!l) l = read_listing_at(dir_fd, dir);
  if (!l) return false;
  for (size_t i = 0; i < l->names.size(); ++i) each(l->names[i], l->types[i]);
  return true;
}

void set_directory_read_observer(std::function<void(const std::string& dir)> observer) {
  g_cache.observer = std::move(observer);
}

bool directory_changes_followed() {
  own_process();
  return g_cache.inotify >= 0;
}

void forget_directory_listings() {
  own_process();
  apply_changes();
  while (!g_cache.listings.empty()) drop(g_cache.listings.size() - 1);
}

std::vector<std::string> names_in_directory(int dir_fd) {
  std::vector<std::string> names;
  int copy = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // readdir takes its own descriptor
  DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!d) {
    if (copy >= 0) close(copy);
    return names;
  }
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool remove_tree(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // removes links, never what they point at
  return !ec;
}

std::string host_join(const std::string& root, const std::vector<std::string>& components) {
  std::string s = root;
  for (const auto& c : components) s += (s.empty() || s.back() != '/' ? "/" : "") + c;
  return s.empty() ? "/" : s;
}
