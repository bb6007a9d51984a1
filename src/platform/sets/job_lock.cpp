#include "platform/sets/job_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"

namespace {
struct Held {
  int fd;
  dev_t dev;
  ino_t ino;
  bool exclusive;
};

struct LockState {
  std::vector<Held> held;
};
LockState g_locks;

struct Wanted {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  bool exclusive = false;
  std::string host;  // the directory
  std::string own;   // the job's directory it lies above (or is), as the job named it
  std::string shown;  // how a refusal names it ("" : the directory in DOS terms)
  Held* upgrade = nullptr;  // held shared already: the lock is made exclusive
};

Held* held_lock(dev_t dev, ino_t ino) {
  for (Held& h : g_locks.held)
    if (h.dev == dev && h.ino == ino) return &h;
  return nullptr;
}

// A host directory in DOS terms, through the drive that holds it (the
// longest root wins); the host path itself when no drive does.
std::string dos_name_of(const std::string& host) {
  char best = 0;
  size_t best_len = 0;
  for (char l = 'A'; l <= 'Z'; ++l) {
    if (!drive_mapped(l)) continue;
    std::string root = drive_root(l);
    if (root.empty()) continue;  // FAT media, not staged: no directory
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    bool inside = host == root || (host.compare(0, root.size(), root) == 0 &&
                                   (root == "/" || (host.size() > root.size() && host[root.size()] == '/')));
    if (inside && (best == 0 || root.size() > best_len)) {
      best = l;
      best_len = root.size();
    }
  }
  if (!best) return host;
  std::string rest = host.substr(best_len);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return std::string(1, best) + ":" + (rest.empty() ? "" : "\\" + rest);
}

bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

// Adds the directory at host (with the lock it needs) to wanted; false
// with the reason when it cannot be opened for want of descriptors.
bool want(std::vector<Wanted>& wanted, const std::string& host, bool exclusive, const std::string& own,
          std::string& why, const std::string& shown = "") {
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    int err = errno;
    if (fd >= 0) close(fd);
    if (out_of_descriptors(err)) {
      why = "cannot lock " + dos_name_of(host) + " (" + std::strerror(err) + "); nothing was changed";
      return false;
    }
    return true;  // an ancestor this user may not read: it cannot be locked, and is passed over
  }
  for (Wanted& w : wanted)
    if (w.dev == st.st_dev && w.ino == st.st_ino) {
      close(fd);
      if (exclusive && !w.exclusive) {
        w.exclusive = true;
        w.own = own;
        w.shown = shown;
      }
      return true;
    }
  Held* h = held_lock(st.st_dev, st.st_ino);
  if (h && (h->exclusive || !exclusive)) {
    close(fd);
    return true;
  }
  Wanted w;
  w.fd = fd;
  w.dev = st.st_dev;
  w.ino = st.st_ino;
  w.exclusive = exclusive;
  w.host = host;
  w.own = own;
  w.shown = shown;
  w.upgrade = h;
  wanted.push_back(std::move(w));
  return true;
}

// Why the lock of w could not be taken.
std::string refusal(const Wanted& w, int err) {
  std::string dir = w.shown.empty() ? dos_name_of(w.host) : w.shown;
  if (err != EWOULDBLOCK) return "cannot lock " + dir + " (" + std::strerror(err) + "); nothing was changed";
  if (!w.exclusive) return "another keepsake job is using " + dir + ", which holds " + w.own + "; nothing was changed";
  // another job holds it exclusively (the same directory) or shared (one
  // of its directories lies below it)
  int probe = open(w.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool below = probe >= 0 && flock(probe, LOCK_SH | LOCK_NB) == 0;
  if (probe >= 0) close(probe);
  if (below) return "another keepsake job is using a directory inside " + dir + "; nothing was changed";
  return "another keepsake job is using " + dir + "; nothing was changed";
}
}  // namespace

bool lock_for_job(const std::string& host_path, const std::string& target_drive, std::string& why, bool* busy) {
  std::vector<std::string> dirs = {host_path};
  if (!target_drive.empty()) dirs.push_back(target_drive.substr(0, 1) + ":");
  return lock_job_directories(dirs, why, busy);
}

bool lock_job_directories(const std::vector<std::string>& dos_dirs, std::string& why, bool* busy) {
  if (busy) *busy = false;
  std::vector<Wanted> wanted;
  auto close_wanted = [&] {
    for (const Wanted& w : wanted) close(w.fd);
    wanted.clear();
  };
  // what lies above a directory a job holds: each shared
  auto want_above = [&](const std::string& host, const std::string& own) {
    for (std::string up = host; up.size() > 1;) {
      size_t slash = up.find_last_of('/');
      up = slash == 0 ? "/" : up.substr(0, slash);
      if (!want(wanted, up, false, own, why)) return false;
    }
    return true;
  };
  for (const std::string& dos : dos_dirs) {
    std::string path = dos.size() == 2 && dos[1] == ':' ? dos + "\\" : dos;
    // floppy images: the directory each is in stands for the drive's root
    // (a copy of each image is written there and renamed over it)
    if (path.size() == 3 && path[1] == ':' && drive_kind(path[0]) == DriveKind::images) {
      for (const std::string& image : drive_media_files(path[0])) {
        size_t slash = image.find_last_of('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : image.substr(0, slash);
        char* real = realpath(dir.c_str(), nullptr);
        std::string host = real ? real : dir;
        free(real);
        std::string own = path.substr(0, 2) + " (" + drive_media_words(path[0]) + ")";
        if (!want(wanted, host, true, own, why, own) || !want_above(host, own)) {
          close_wanted();
          return false;
        }
      }
      continue;
    }
    DosPath p = resolve_dos_path(path);
    if (p.error || !p.exists || !p.is_directory) continue;
    std::string own = path.size() == 3 && path[1] == ':' ? path.substr(0, 2) : path;
    // the directory itself, exclusively; each one above it, shared (the
    // real path: a link in the drive's root does not hide the tree it is in)
    char* real = realpath(p.host.c_str(), nullptr);
    std::string host = real ? real : p.host;
    free(real);
    if (!want(wanted, host, true, own, why)) {
      close_wanted();
      return false;
    }
    if (!want_above(host, own)) {
      close_wanted();
      return false;
    }
  }
  std::sort(wanted.begin(), wanted.end(),
            [](const Wanted& a, const Wanted& b) { return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino); });
  for (size_t i = 0; i < wanted.size(); ++i) {
    Wanted& w = wanted[i];
    int fd = w.upgrade ? w.upgrade->fd : w.fd;
    int rc;
    while ((rc = flock(fd, (w.exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      int err = errno;
      why = refusal(w, err);
      if (busy) *busy = err == EWOULDBLOCK;
      // closing lets go of the ones taken; a lock made exclusive goes back
      // (a conversion that fails has let go of the shared lock too)
      for (size_t j = 0; j <= i; ++j)
        if (wanted[j].upgrade) flock(wanted[j].upgrade->fd, LOCK_SH | LOCK_NB);
      close_wanted();
      return false;
    }
  }
  for (const Wanted& w : wanted) {
    if (w.upgrade) {
      w.upgrade->exclusive = true;
      close(w.fd);
    } else {
      g_locks.held.push_back({w.fd, w.dev, w.ino, w.exclusive});
    }
  }
  wanted.clear();
  return true;
}

void job_locks_reset() {
  for (const Held& h : g_locks.held) close(h.fd);
  g_locks = LockState{};
}

int lock_own_directory(int dir_fd) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool directory_in_use(int dir_fd) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: taken as in use
  bool in_use = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return in_use;
}
