/*
 * Takes a baseline of the job's scratch names in the current directory, then looks for newcomers
 * in two ways: queued inotify events and a second listing compared with the baseline. Both work on
 * ".", so the current directory must stay the same between construction and the later calls.
 */
#include "platform/sets/top_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/host/host_io.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_names.h"

TopWatch::TopWatch() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, ".", IN_CREATE | IN_MOVED_TO) < 0) {
    close(fd_);
    fd_ = -1;
  }
  // Listed only after the watch is armed, so a name made in between still raises an event.
  before_ = standing();
}

TopWatch::~TopWatch() {
  if (fd_ >= 0) close(fd_);
}

std::string TopWatch::foreign() const {
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return "";
  std::string found;
  for (const auto& e : before_) {
    struct stat st {};
    if (fstatat(here, std::get<0>(e).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISLNK(st.st_mode) || st.st_uid != geteuid())) {
      found = std::get<0>(e);
      break;
    }
  }
  close(here);
  return found;
}

std::string TopWatch::appeared() {
  if (fd_ >= 0) {
    alignas(inotify_event) char buf[16384];
    // The descriptor is non-blocking, so read fails once the queue is empty and ends the loop;
    // events read here are used up.
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
      for (ssize_t off = 0; off < n;) {
        auto* e = reinterpret_cast<inotify_event*>(buf + off);
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) return "*";
        if (e->len && watched(e->name)) return e->name;
      }
  }
  // Also runs when the watch reported nothing. Entries compare by name, device and inode, so a
  // baseline name now on another inode counts as new.
  for (const auto& e : standing())
    if (std::find(before_.begin(), before_.end(), e) == before_.end()) return std::get<0>(e);
  return "";
}

bool TopWatch::watched(std::string_view n) {
  return job_scratch_name(n) && !same_in_any_case(n, "TEMPWORK.BAT") && !same_in_any_case(n, "KEEPSAKE.LOG");
}

// The watched names standing in the current directory: name, device, inode.
TopWatch::Standing TopWatch::standing() {
  Standing found;
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return found;
  // from the listing the tree check and the name lookups keep: the host
  // directory is read once per job
  directory_entries(here, current_dir_host(current_drive()), [&](const std::string& n, unsigned char) {
    struct stat st {};
    // A name gone since the listing fails fstatat and is skipped.
    if (watched(n) && fstatat(here, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      found.emplace_back(n, st.st_dev, st.st_ino);
  });
  close(here);
  return found;
}
