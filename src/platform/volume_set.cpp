#include "platform/volume_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/drives.h"
#include "platform/host_io.h"
#include "platform/text.h"

namespace {
// The previous set while the volumes are being moved aside (not yet all
// there), while arj writes the new set, and once the new set is kept.
const char* const kMoving = "KEEPSAKE.HLD";
const char* const kHeld = "KEEPSAKE.OLD";
const char* const kDropped = "KEEPSAKE.DEL";

struct Dir {
  int fd = -1;
  explicit Dir(int f) : fd(f) {}
  ~Dir() {
    if (fd >= 0) close(fd);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
};

std::string why_errno(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

int open_dir_at(int at, const char* name) { return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// The names in the directory open as fd that are volume names, in volume order.
std::vector<std::string> volume_names(int fd) {
  std::vector<std::string> names;
  for (std::string& n : names_in_directory(fd))
    if (is_volume_name(n)) names.push_back(std::move(n));
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::tie(a[9], a[10], a[11], a) < std::tie(b[9], b[10], b[11], b);
  });
  return names;
}

const char* kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Every volume name in fd holds a regular file.
bool only_regular_volumes(int fd, char drive, const std::vector<std::string>& names, std::string& why) {
  for (const std::string& n : names) {
    struct stat st {};
    if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (!S_ISREG(st.st_mode)) {
      why = std::string(1, drive) + ":\\" + n + " is " + kind_of(st.st_mode) + ", not a volume of a set";
      return false;
    }
  }
  return true;
}

int open_root(char drive, std::string& why) {
  if (!drive_mapped(drive)) {
    why = std::string("drive ") + drive + ": is not mapped";
    return -1;
  }
  int fd = open(drive_root(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) why = why_errno(std::string("cannot open drive ") + drive + ":");
  return fd;
}

bool sync_dir(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

// Moves the volumes from one directory to another (same file system).
bool move_volumes(int from, int to, std::string& why) {
  for (const std::string& n : volume_names(from)) {
    if (renameat(from, n.c_str(), to, n.c_str()) != 0) {
      why = why_errno("cannot move " + n);
      return false;
    }
  }
  return true;
}

// Removes the volumes of fd (whatever kind they are: they are this run's,
// or planted).
bool remove_volumes(int fd, std::string& why) {
  for (const std::string& n : volume_names(fd)) {
    if (unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
      why = why_errno("cannot remove " + n + " of the set that was not completed");
      return false;
    }
  }
  return true;
}

// Removes what stands at name in fd when it is not a directory (a planted
// link or file at a name of ours); true when a directory, or nothing, is
// there afterwards.
bool clear_non_directory(int fd, const char* name) {
  struct stat st {};
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
  if (S_ISDIR(st.st_mode)) return true;
  return unlinkat(fd, name, 0) == 0 || errno == ENOENT;
}

bool exists_dir(int fd, const char* name) {
  struct stat st {};
  return fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Puts the volumes held in name back into the root, after removing the
// root's own; then the holding directory goes.
bool restore_from(int root, const std::string& root_path, const char* name, bool remove_root_volumes,
                  std::string& why) {
  Dir held(open_dir_at(root, name));
  if (held.fd < 0) {
    why = why_errno(std::string("cannot open ") + name);
    return false;
  }
  if (remove_root_volumes && !remove_volumes(root, why)) return false;
  if (!move_volumes(held.fd, root, why)) return false;
  if (!sync_dir(root)) {
    why = why_errno("cannot make the volumes put back durable");
    return false;
  }
  if (!remove_tree(root_path + "/" + name)) {
    why = std::string("cannot remove ") + name;
    return false;
  }
  sync_dir(root);
  return true;
}
}  // namespace

bool is_volume_name(std::string_view name) {
  if (name.size() != 12 || !same_in_any_case(std::string(name.substr(0, 9)), "keepsake.")) return false;
  return std::all_of(name.begin() + 9, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool find_volume_set(char drive, VolumeSet& set, std::string& why) {
  set = VolumeSet{};
  Dir root(open_root(drive, why));
  if (root.fd < 0) return false;
  std::vector<std::string> names = volume_names(root.fd);
  if (!only_regular_volumes(root.fd, drive, names, why)) return false;
  set.dir = drive_root(drive);
  set.names = names;
  return true;
}

bool hold_previous_set(char drive, size_t& held, std::string& why) {
  held = 0;
  Dir root(open_root(drive, why));
  if (root.fd < 0) {
    why.clear();
    return true;  // no set there to keep: arj says what is wrong with the drive
  }
  std::vector<std::string> names = volume_names(root.fd);
  if (!only_regular_volumes(root.fd, drive, names, why)) return false;
  held = names.size();
  for (const char* n : {kMoving, kHeld, kDropped}) {
    if (!clear_non_directory(root.fd, n) || exists_dir(root.fd, n)) {
      why = std::string(1, drive) + ":\\" + n + " is in the way of holding the previous set";
      return false;
    }
  }
  if (mkdirat(root.fd, kMoving, 0700) != 0) {
    if (names.empty() && (errno == EACCES || errno == EPERM || errno == EROFS)) return true;  // arj says why
    why = why_errno(std::string("cannot make ") + drive + ":\\" + kMoving + " to hold the previous set");
    return false;
  }
  Dir moving(open_dir_at(root.fd, kMoving));
  bool ok = moving.fd >= 0 && move_volumes(root.fd, moving.fd, why);
  // only once every volume is durably aside is the holder named as held:
  // a killed run's next job then knows that the root holds this run's
  ok = ok && sync_dir(moving.fd) && sync_dir(root.fd);
  ok = ok && renameat(root.fd, kMoving, root.fd, kHeld) == 0 && sync_dir(root.fd);
  if (!ok) {
    held = 0;
    if (why.empty()) why = why_errno("cannot hold the previous set aside");
    std::string ignored;
    if (exists_dir(root.fd, kMoving)) restore_from(root.fd, drive_root(drive), kMoving, false, ignored);
    return false;
  }
  return true;
}

bool keep_new_set(char drive, std::string& why) {
  Dir root(open_root(drive, why));
  if (root.fd < 0) return false;
  if (syncfs(root.fd) != 0 || !sync_dir(root.fd)) {
    why = why_errno(std::string("the new set on ") + drive + ": could not be made durable");
    return false;
  }
  if (!exists_dir(root.fd, kHeld)) return true;
  if (renameat(root.fd, kHeld, root.fd, kDropped) != 0 || !sync_dir(root.fd)) {
    why = why_errno("cannot drop the previous set");
    return false;
  }
  remove_tree(drive_root(drive) + "/" + kDropped);
  sync_dir(root.fd);
  return true;
}

bool put_previous_set_back(char drive, std::string& why) {
  Dir root(open_root(drive, why));
  if (root.fd < 0) {
    why.clear();
    return true;
  }
  if (!exists_dir(root.fd, kHeld)) return remove_volumes(root.fd, why);
  return restore_from(root.fd, drive_root(drive), kHeld, true, why);
}

bool held_set_left_no_room(char drive) {
  std::string why;
  Dir root(open_root(drive, why));
  if (root.fd < 0) return false;
  Dir held(open_dir_at(root.fd, kHeld));
  struct statvfs vfs {};
  if (held.fd < 0 || fstatvfs(root.fd, &vfs) != 0) return false;
  off_t largest = 0;
  for (const std::string& n : volume_names(held.fd)) {
    struct stat st {};
    if (fstatat(held.fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) largest = std::max(largest, st.st_size);
  }
  return largest > 0 && static_cast<off_t>(vfs.f_bavail * vfs.f_frsize) < largest;
}

bool killed_backup_left(char drive) {
  std::string why;
  Dir root(open_root(drive, why));
  return root.fd >= 0 && (exists_dir(root.fd, kHeld) || exists_dir(root.fd, kMoving));
}

bool tidy_killed_backup(char drive, std::string& note) {
  note.clear();
  std::string why;
  Dir root(open_root(drive, why));
  if (root.fd < 0) return true;  // nothing to tidy on a drive that is not there
  std::string d = std::string(1, drive) + ":\\";
  if (exists_dir(root.fd, kDropped)) {
    remove_tree(drive_root(drive) + "/" + kDropped);
    sync_dir(root.fd);
    note = "the set on " + d + " had been completed by a job that was killed; the set it replaced was removed";
  }
  if (exists_dir(root.fd, kHeld)) {
    if (!restore_from(root.fd, drive_root(drive), kHeld, true, why)) {
      note = "a job that was killed left " + d + kHeld + ", and its set could not be put back: " + why;
      return false;
    }
    note = "a backup onto " + d + " was killed before its set was whole; the previous set was put back";
  }
  if (exists_dir(root.fd, kMoving)) {
    if (!restore_from(root.fd, drive_root(drive), kMoving, false, why)) {
      note = "a job that was killed left " + d + kMoving + ", and its set could not be put back: " + why;
      return false;
    }
    note = "a backup onto " + d + " was killed while it held the previous set aside; the set was put back";
  }
  return true;
}
