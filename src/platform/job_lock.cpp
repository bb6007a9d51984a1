/*
 * Takes exclusive flock locks on a job's directories, all or none. Directories are first opened
 * and collected without duplicates, then sorted and locked without waiting. Only when every lock
 * is taken do the descriptors move to g_locks, where they stay open, and so locked, until
 * job_locks_reset.
 */
#include "platform/job_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/dos_names.h"

namespace {
struct Held {
  int fd;
  dev_t dev;
  ino_t ino;
};

struct LockState {
  std::vector<Held> held;
};
LockState g_locks;

struct Wanted {
  int fd;
  dev_t dev;
  ino_t ino;
  std::string dos;
};

// Goes by device and inode, so two spellings of one directory count as the same.
bool already_held(dev_t dev, ino_t ino) {
  return std::any_of(g_locks.held.begin(), g_locks.held.end(),
                     [&](const Held& h) { return h.dev == dev && h.ino == ino; });
}
}  // namespace

bool lock_job_directories(const std::vector<std::string>& dos_dirs, std::string& why) {
  std::vector<Wanted> wanted;
  auto close_wanted = [&] {
    for (const Wanted& w : wanted) close(w.fd);
    wanted.clear();
  };
  for (const std::string& dos : dos_dirs) {
    // "C:" becomes "C:\", so that the drive's root is named; the message below takes the backslash
    // off again.
    std::string path = dos.size() == 2 && dos[1] == ':' ? dos + "\\" : dos;
    DosPath p = resolve_dos_path(path);
    if (p.error || !p.exists || !p.is_directory) continue;
    // the lock is on the directory itself: no file is made in a directory
    // that others may write, and none is left behind
    int fd = open(p.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      continue;
    }
    // A second open of the same directory would conflict with this process's own flock and look
    // like another job.
    bool seen = already_held(st.st_dev, st.st_ino) ||
                std::any_of(wanted.begin(), wanted.end(),
                            [&](const Wanted& w) { return w.dev == st.st_dev && w.ino == st.st_ino; });
    if (seen) {
      close(fd);
      continue;
    }
    wanted.push_back({fd, st.st_dev, st.st_ino, path});
  }
  // One fixed order for all jobs: of two that want the same directories, whichever gets the first
  // lock is not refused a later one by the other.
  std::sort(wanted.begin(), wanted.end(),
            [](const Wanted& a, const Wanted& b) { return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino); });
  for (size_t i = 0; i < wanted.size(); ++i) {
    int rc;
    while ((rc = flock(wanted[i].fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      // Saved at once, since the string work below may change errno.
      int err = errno;
      std::string dos = wanted[i].dos;
      if (dos.size() == 3 && dos[1] == ':') dos.pop_back();
      why = err == EWOULDBLOCK ? "another keepsake job is using " + dos + "; nothing was changed"
                               : "cannot lock " + dos + " (" + std::strerror(err) + "); nothing was changed";
      close_wanted();  // closing lets go of the ones taken
      return false;
    }
  }
  for (const Wanted& w : wanted) g_locks.held.push_back({w.fd, w.dev, w.ino});
  // Clears without closing: the descriptors now belong to g_locks, and closing them would drop the
  // locks.
  wanted.clear();
  return true;
}

void job_locks_reset() {
  for (const Held& h : g_locks.held) close(h.fd);
  g_locks = LockState{};
}
