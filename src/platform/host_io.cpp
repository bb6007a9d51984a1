/*
 * Low-level file helpers: whole writes and bounded reads over interrupted system calls, line
 * splitting, guarded opening, directory search and tree removal. Directory listing goes through
 * one function, which reports each directory it opens to an optional observer.
 */
#include "platform/host_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
std::function<void(const std::string&)> g_read_observer;

// Every name of dir but "." and ".."; false when it cannot be read.
bool read_names(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  if (g_read_observer) g_read_observer(dir);
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  return true;
}
}  // namespace

// A result below size means failure, with errno telling why; the bytes counted have already been
// written.
size_t write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      // A write that returns 0 sets no errno, so a reason is supplied for the caller.
      errno = ENOSPC;
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor that is full is waited for here instead of being tried in a busy
      // loop.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

// Appends to out, and what it already holds counts toward limit. Passing the limit also returns
// true, and out may overshoot by part of a buffer, so callers must compare its size.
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
    // "a\r\n\nb" gives "a", "" and "b"; a final '\n' adds no empty line.
    i = end + 1;
  }
  return lines;
}

int open_without_waiting(const std::string& path, int flags, mode_t mode, OpenRule rule, bool* refused) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no other end; it is taken off again
  // once the file is accepted.
  flags |= O_CLOEXEC | O_NONBLOCK;
  if (!rule.follow_links) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (rule.regular_only && !S_ISREG(st.st_mode))) {
    close(fd);
    // Set only for a file that opened and was then turned down, and never cleared here, so the
    // caller must start it at false.
    if (refused) *refused = true;
    errno = EACCES;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string least_name_where(const std::string& dir, const std::function<bool(std::string_view)>& match) {
  std::vector<std::string> names;
  if (!read_names(dir, names)) return "";
  // Points into names, which must stay unchanged until the return.
  const std::string* least = nullptr;
  for (const std::string& n : names)
    if (match(n) && (!least || n < *least)) least = &n;
  return least ? *least : "";
}

void set_directory_read_observer(std::function<void(const std::string& dir)> observer) {
  g_read_observer = std::move(observer);
}

bool remove_tree(const std::string& path) {
  if (path.empty()) return true;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // removes links, never what they point at
  return !ec;
}
