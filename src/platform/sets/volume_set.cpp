#include "platform/sets/volume_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/runtime/text.h"
#include "platform/sets/durability.h"

namespace {
// The program's bookkeeping in the root of a target (the state table in
// doc/sets.md says what each combination means and what the next job does).
const char* const kNew = "KEEPSAKE.NEW";    // the new set, written and tested there by arj
const char* const kMoving = "KEEPSAKE.HLD"; // the previous volumes, while they go aside
const char* const kAside = "KEEPSAKE.OLD";  // the previous volumes, all aside
const char* const kDropped = "KEEPSAKE.DEL"; // an earlier version's name: never trusted
// Marker files in KEEPSAKE.NEW.
const char* const kReady = "READY";   // the set is whole and tested
const char* const kPlaced = "PLACED"; // its volumes are at the root

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The new set this job writes.
struct NewSet {
  char drive = 0;
  int root = -1;  // the drive's root
  int dir = -1;   // KEEPSAKE.NEW, as this job made it
  std::vector<std::string> previous;  // the root's volumes when it was made
};
NewSet g_new;

void forget_new_set() {
  if (g_new.dir >= 0) close(g_new.dir);
  if (g_new.root >= 0) close(g_new.root);
  g_new = NewSet{};
}

std::string why_errno(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

std::string named(char drive, const std::string& name) {
  return std::string(1, drive) + ":\\" + name + " (" + drive_root(drive) + "/" + name + ")";
}

void in_volume_order(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::tie(a[9], a[10], a[11], a) < std::tie(b[9], b[10], b[11], b);
  });
}

// Every name in the directory open as fd, read through that descriptor
// itself (no other is opened: a job short of descriptors still sees the
// whole directory, or knows that it did not). False with errno set when
// the directory cannot be read.
bool list_dir(int fd, std::vector<std::string>& names) {
  names.clear();
  if (lseek(fd, 0, SEEK_SET) < 0) return false;
  alignas(8) char buf[16384];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      auto* e = reinterpret_cast<dirent64*>(buf + off);
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.emplace_back(e->d_name);
      off += e->d_reclen;
    }
  }
}

const char* kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "a file";
  return "not a regular file";
}

// The volumes at the root open as fd, in volume order; false with the
// reason when the root cannot be read or a volume name holds anything but
// a regular file.
bool root_volumes(int fd, char drive, std::vector<std::string>& volumes, std::string& why) {
  std::vector<std::string> names;
  volumes.clear();
  if (!list_dir(fd, names)) {
    why = why_errno(std::string("cannot read the root of drive ") + drive + ":");
    return false;
  }
  for (std::string& n : names) {
    if (!is_volume_name(n)) continue;
    struct stat st {};
    if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (!S_ISREG(st.st_mode)) {
      why = std::string(1, drive) + ":\\" + n + " is " + kind_of(st.st_mode) + ", not a volume of a set";
      return false;
    }
    volumes.push_back(std::move(n));
  }
  in_volume_order(volumes);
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

// One bookkeeping name at the root, as found.
struct Keep {
  const char* name = nullptr;
  bool present = false;
  bool foreign = false;  // there, and not provably the program's own
  std::string problem;   // foreign, or it could not be looked at: why
  std::vector<std::string> volumes;
  bool ready = false, placed = false;
  bool bad() const { return !problem.empty(); }
};

void read_contents(int fd, const std::string& at, Keep& k);

// Looks at name in the root: absent, or a directory this program made (the
// user's own, open to nobody else, not a link) holding only the program's
// files (regular, the user's own: volumes and markers).
Keep inspect(int root, char drive, const char* name) {
  Keep k;
  k.name = name;
  struct stat st {};
  if (fstatat(root, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      k.present = true;
      k.problem = why_errno("cannot look at " + named(drive, name));
    }
    return k;
  }
  k.present = true;
  std::string at = named(drive, name);
  k.foreign = true;
  if (!S_ISDIR(st.st_mode)) {
    k.problem = at + " is " + kind_of(st.st_mode) + ", not a directory keepsake made";
    return k;
  }
  if (st.st_uid != geteuid()) {
    k.problem = at + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return k;
  }
  if (st.st_mode & 077) {
    char mode[8];
    snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    k.problem = at + " is open to other users (mode " + mode + "): keepsake did not make it";
    return k;
  }
  k.foreign = false;
  Fd d(openat(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat now {};
  if (d.fd < 0 || fstat(d.fd, &now) != 0) {
    k.problem = why_errno("cannot read " + at);
    return k;
  }
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    k.foreign = true;
    k.problem = at + " was replaced while it was looked at";
    return k;
  }
  read_contents(d.fd, at, k);
  return k;
}

// What the program's directory open as fd holds: volumes and markers, all
// regular files of the user's own; anything else makes it foreign.
void read_contents(int fd, const std::string& at, Keep& k) {
  std::vector<std::string> names;
  if (!list_dir(fd, names)) {
    k.problem = why_errno("cannot read " + at);
    return;
  }
  for (std::string& n : names) {
    struct stat e {};
    bool own_file = fstatat(fd, n.c_str(), &e, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(e.st_mode) &&
                    e.st_uid == geteuid();
    bool marker = n == kReady || n == kPlaced;
    if (!own_file || !(marker || is_volume_name(n))) {
      k.foreign = true;
      k.problem = at + " holds " + n + ", which keepsake did not put there";
      return;
    }
    if (n == kReady) k.ready = true;
    else if (n == kPlaced) k.placed = true;
    else k.volumes.push_back(std::move(n));
  }
  in_volume_order(k.volumes);
}

// What a job of this program can leave at the root.
enum class Left {
  none,      // no bookkeeping
  unmarked,  // KEEPSAKE.NEW without a marker: a new set not known whole
  ready,     // KEEPSAKE.NEW marked READY: whole and tested, nothing moved yet
  moving,    // ... and KEEPSAKE.HLD: the previous volumes going aside
  aside,     // ... and KEEPSAKE.OLD: all previous volumes aside, the new coming in
  placed,    // KEEPSAKE.NEW marked PLACED (KEEPSAKE.OLD perhaps): the previous set being removed
  unknown,   // anything else: not the program's, never touched
};

struct Found {
  Left left = Left::none;
  Keep n, h, o;
  bool foreign = false;
  std::string why;  // for unknown
};

Found survey(int root, char drive) {
  Found f;
  f.n = inspect(root, drive, kNew);
  f.h = inspect(root, drive, kMoving);
  f.o = inspect(root, drive, kAside);
  Keep del = inspect(root, drive, kDropped);
  for (const Keep* k : {&f.n, &f.h, &f.o, &del}) {
    if (k->bad()) {
      f.left = Left::unknown;
      f.foreign = k->foreign;
      f.why = k->problem;
      return f;
    }
  }
  f.left = Left::unknown;
  f.foreign = true;
  bool n = f.n.present, h = f.h.present, o = f.o.present;
  if (del.present) {
    f.why = named(drive, kDropped) + " was left by an earlier version of keepsake";
  } else if (!n && !h && !o) {
    f.left = Left::none;
  } else if (n && f.n.placed && !f.n.ready && !h) {
    f.left = Left::placed;
  } else if (n && f.n.ready && !f.n.placed && !f.n.volumes.empty()) {
    if (!h && !o) f.left = Left::ready;
    if (h && !o) f.left = Left::moving;
    if (o && !h) f.left = Left::aside;
  } else if (n && f.n.ready && !f.n.placed && o && !h) {
    f.left = Left::aside;  // every new volume already came in
  } else if (n && !f.n.ready && !f.n.placed && !h && !o) {
    f.left = Left::unmarked;
  }
  if (f.left != Left::unknown) {
    f.foreign = false;
  } else if (f.why.empty()) {
    const Keep& k = h ? f.h : o ? f.o : f.n;
    f.why = named(drive, k.name) + " is not in any state keepsake leaves there";
  }
  return f;
}

// Flushes the root's entries (a rename there; the files renamed were
// flushed before); the first failure is kept in flush_why, and the step
// goes on: what was renamed is renamed, only its durability is in doubt.
void flush(int root, char drive, std::string& flush_why) {
  int err = flush_entries(root);
  if (!err) return;
  errno = err;
  if (flush_why.empty()) flush_why = why_errno(std::string("drive ") + drive + ": could not be flushed to the disk");
}

bool move_at(int root, const std::string& from, const std::string& to, std::string& why) {
  if (renameat2(root, from.c_str(), root, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  why = why_errno("cannot move " + from + " to " + to);
  return false;
}

bool remove_at(int root, const std::string& name, int flags, std::string& why) {
  if (unlinkat(root, name.c_str(), flags) == 0 || errno == ENOENT) return true;
  why = why_errno("cannot remove " + name);
  return false;
}

// From the state found to the new set in place and no bookkeeping, going
// only forward. Every name it moves or removes was listed before the first
// step (no descriptor is opened on the way): the previous volumes at the
// root, the new ones in KEEPSAKE.NEW, the held ones in KEEPSAKE.OLD.
bool roll_forward(int root, char drive, Found f, std::string& why, std::string& flush_why) {
  std::vector<std::string> previous;
  if ((f.left == Left::ready || f.left == Left::moving) && !root_volumes(root, drive, previous, why)) return false;
  const std::string n = std::string(kNew) + "/", h = std::string(kMoving) + "/", o = std::string(kAside) + "/";
  if (f.left == Left::ready) {
    struct stat st {};
    if (mkdirat(root, kMoving, 0700) != 0 || fstatat(root, kMoving, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077)) {
      why = why_errno("cannot make " + named(drive, kMoving) + " to put the previous set aside");
      return false;
    }
    f.h = Keep{};
    f.h.name = kMoving;
    f.h.present = true;
    f.left = Left::moving;
  }
  if (f.left == Left::moving) {
    for (const std::string& v : previous) {
      if (!move_at(root, v, h + v, why)) return false;
      f.h.volumes.push_back(v);
    }
    flush(root, drive, flush_why);
    if (!move_at(root, kMoving, kAside, why)) return false;
    flush(root, drive, flush_why);
    f.o = f.h;
    f.left = Left::aside;
  }
  if (f.left == Left::aside) {
    for (const std::string& v : f.n.volumes)
      if (!move_at(root, n + v, v, why)) return false;
    flush(root, drive, flush_why);
    if (!move_at(root, n + kReady, n + kPlaced, why)) return false;
    flush(root, drive, flush_why);
    f.left = Left::placed;
  }
  if (f.left == Left::placed) {
    if (f.o.present) {
      for (const std::string& v : f.o.volumes)
        if (!remove_at(root, o + v, 0, why)) return false;
      if (!remove_at(root, kAside, AT_REMOVEDIR, why)) return false;
      flush(root, drive, flush_why);
    }
    if (!remove_at(root, n + kPlaced, 0, why) || !remove_at(root, kNew, AT_REMOVEDIR, why)) return false;
    flush(root, drive, flush_why);
  }
  return true;
}

// Removes a new set that is not known whole: its volumes, then its
// directory. The root is not touched.
bool remove_unmarked(int root, const Found& f, std::string& why) {
  const std::string n = std::string(kNew) + "/";
  for (const std::string& v : f.n.volumes)
    if (!remove_at(root, n + v, 0, why)) return false;
  return remove_at(root, kNew, AT_REMOVEDIR, why);
}

std::string placing_stopped(char drive, const std::string& why) {
  std::string d = std::string(1, drive) + ":";
  return "the new set is whole in " + d + "\\" + kNew + " but could not be put in place: " + why +
         "; the next backup or restore on " + d + " finishes putting it in place";
}
}  // namespace

bool is_volume_name(std::string_view name) {
  if (name.size() != 12 || !same_in_any_case(std::string(name.substr(0, 9)), "keepsake.")) return false;
  return std::all_of(name.begin() + 9, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool find_volume_set(char drive, VolumeSet& set, std::string& why) {
  set = VolumeSet{};
  Fd root(open_root(drive, why));
  if (root.fd < 0) return false;
  if (!root_volumes(root.fd, drive, set.names, why)) return false;
  set.dir = drive_root(drive);
  return true;
}

bool target_bookkeeping_is_ours(char drive, std::string& why) {
  std::string ignored;
  Fd root(open_root(drive, ignored));
  if (root.fd < 0) return true;  // the job says what is wrong with the drive
  Found f = survey(root.fd, drive);
  if (f.left != Left::unknown || !f.foreign) return true;  // ours, or an error the job reports
  why = f.why + "; keepsake does not touch it";
  return false;
}

std::string target_bookkeeping_state(char drive) {
  std::string ignored;
  Fd root(open_root(drive, ignored));
  if (root.fd < 0) return "";
  Found f = survey(root.fd, drive);
  std::string d = std::string(1, drive) + ":";
  std::string next = "; the next backup or restore on " + d;
  switch (f.left) {
    case Left::none:
      return "";
    case Left::unmarked:
      return "a backup onto " + d + " was stopped before its new set was whole (" + d + "\\" + kNew +
             "): the set at the root is the previous one" + next + " removes the unfinished one";
    case Left::ready:
    case Left::moving:
    case Left::aside:
      return "a backup onto " + d + " was stopped while it put its whole, tested new set in place: " + d + "\\" +
             kNew + " holds what of it is not yet at the root" + next + " finishes putting it in place";
    case Left::placed:
      return "a backup onto " + d + " was stopped after it put its new set in place" + next +
             " removes what is left of the previous set";
    case Left::unknown:
      break;
  }
  return f.why + "; keepsake does not touch it";
}

bool target_inside_tree(char drive, const std::string& host_dir, std::string& why) {
  if (!drive_mapped(drive)) return false;
  DosPath p = resolve_dos_path(host_dir, PathRule::lenient);
  struct stat host {};
  if (p.error || !p.exists || stat(p.host.c_str(), &host) != 0) return false;
  int fd = open(drive_root(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool same = true;
  while (fd >= 0) {
    struct stat st {}, up_st {};
    if (fstat(fd, &st) != 0) break;
    if (st.st_dev == host.st_dev && st.st_ino == host.st_ino) {
      close(fd);
      std::string target = std::string(1, drive) + ":\\ (" + drive_root(drive) + ")";
      std::string dir = host_dir + " (" + p.host + ")";
      why = same ? "the target " + target + " is the host directory " + dir + " itself"
                 : "the target " + target + " is inside the tree of the host directory " + dir;
      return true;
    }
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = up;
    if (fd >= 0 && fstat(fd, &up_st) == 0 && up_st.st_dev == st.st_dev && up_st.st_ino == st.st_ino) break;  // "/"
    same = false;
  }
  if (fd >= 0) close(fd);
  return false;
}

bool tidy_killed_backup(char drive, std::string& note) {
  note.clear();
  std::string why, flush_why;
  Fd root(open_root(drive, why));
  if (root.fd < 0) return true;  // nothing to tidy on a drive that is not there
  Found f = survey(root.fd, drive);
  std::string d = std::string(1, drive) + ":";
  switch (f.left) {
    case Left::none:
      return true;
    case Left::unknown:
      note = f.why + (f.foreign ? "; keepsake does not touch it" : "");
      return false;
    case Left::unmarked:
      if (!remove_unmarked(root.fd, f, why)) {
        note = "a backup onto " + d + " was stopped before its new set was whole, and that set could not be removed: " + why;
        return false;
      }
      flush(root.fd, drive, flush_why);
      note = "a backup onto " + d + " was stopped before its new set was whole; that set was removed, and " + d +
             " holds the set it held before";
      return true;
    default:
      break;
  }
  if (!roll_forward(root.fd, drive, f, why, flush_why)) {
    note = "a backup onto " + d + " was stopped while it put its new set in place; " + placing_stopped(drive, why);
    return false;
  }
  note = "a backup onto " + d + " was stopped while it put its whole, tested new set in place; that was finished";
  if (!flush_why.empty()) note += ", but " + flush_why;
  return true;
}

bool begin_new_set(char drive, size_t& previous, std::string& why) {
  forget_new_set();
  previous = 0;
  std::string ignored;
  Fd root(open_root(drive, ignored));
  if (root.fd < 0) return true;  // no set there to keep: arj says what is wrong with the drive
  std::vector<std::string> volumes;
  if (!root_volumes(root.fd, drive, volumes, why)) return false;
  struct stat rst {};
  if (fstat(root.fd, &rst) != 0) {
    why = why_errno(std::string("cannot look at drive ") + drive + ":");
    return false;
  }
  // a volume this user could not move aside in a shared directory is
  // refused now, not half way through putting the new set in place
  for (const std::string& v : volumes) {
    struct stat st {};
    if (geteuid() != 0 && (rst.st_mode & S_ISVTX) && rst.st_uid != geteuid() &&
        fstatat(root.fd, v.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != geteuid()) {
      why = named(drive, v) + " belongs to another user and could not be replaced";
      return false;
    }
  }
  previous = volumes.size();
  Found f = survey(root.fd, drive);
  if (f.left != Left::none) {
    why = f.left == Left::unknown ? f.why : named(drive, kNew) + " is in the way of the new set";
    return false;
  }
  if (mkdirat(root.fd, kNew, 0700) != 0) {
    if (volumes.empty() && (errno == EACCES || errno == EPERM || errno == EROFS)) return true;  // arj says why
    why = why_errno("cannot make " + named(drive, kNew) + " for the new set");
    return false;
  }
  struct stat made {}, opened {};
  bool made_ok = fstatat(root.fd, kNew, &made, AT_SYMLINK_NOFOLLOW) == 0;
  int dir = openat(root.fd, kNew, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0 && made_ok && S_ISDIR(made.st_mode) && made.st_uid == geteuid()) {
    // made, but not to be opened (no descriptor left): the empty directory
    // goes again, and the reason is the real one
    why = why_errno("cannot open " + named(drive, kNew) + " for the new set");
    struct stat again {};
    if (fstatat(root.fd, kNew, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino == made.st_ino &&
        again.st_dev == made.st_dev)
      unlinkat(root.fd, kNew, AT_REMOVEDIR);
    return false;
  }
  if (dir < 0 || !made_ok || fstat(dir, &opened) != 0 || opened.st_dev != made.st_dev ||
      opened.st_ino != made.st_ino || opened.st_dev != rst.st_dev || opened.st_uid != geteuid() ||
      (opened.st_mode & 077)) {
    int err = errno;
    if (dir >= 0) close(dir);
    why = named(drive, kNew) + " is not the directory this job made";
    if (dir < 0) why += std::string(" (") + std::strerror(err) + ")";
    return false;
  }
  g_new.drive = drive;
  g_new.root = root.fd;
  root.fd = -1;
  g_new.dir = dir;
  g_new.previous = volumes;
  return true;
}

std::string new_set_volume_path(char drive, const std::string& name) {
  if (g_new.dir < 0 || g_new.drive != drive) return "";
  return "/proc/self/fd/" + std::to_string(g_new.dir) + "/" + name;
}

void new_set_inherited(bool inherit) {
  if (g_new.dir >= 0) fcntl(g_new.dir, F_SETFD, inherit ? 0 : FD_CLOEXEC);
}

namespace {
// This job's new set as it stands, read through the descriptor the job
// holds (no other is opened); false when it is no longer the directory the
// job made.
bool own_new_set(Found& f, std::string& why) {
  f = Found{};
  f.n.name = kNew;
  f.n.present = true;
  struct stat now {}, mine {};
  if (fstatat(g_new.root, kNew, &now, AT_SYMLINK_NOFOLLOW) != 0 || fstat(g_new.dir, &mine) != 0 ||
      now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) {
    why = named(g_new.drive, kNew) + " is no longer the directory this job made";
    return false;
  }
  read_contents(g_new.dir, named(g_new.drive, kNew), f.n);
  struct stat st {};
  for (const char* other : {kMoving, kAside, kDropped})
    if (fstatat(g_new.root, other, &st, AT_SYMLINK_NOFOLLOW) == 0 && f.n.problem.empty())
      f.n.problem = named(g_new.drive, other) + " appeared while arj wrote the new set";
  if (f.n.bad()) {
    why = f.n.problem;
    return false;
  }
  f.left = f.n.ready ? Left::ready : Left::unmarked;
  return true;
}
}  // namespace

PlacedSet place_new_set(std::string& why) {
  if (g_new.dir < 0) return PlacedSet::nothing;
  char drive = g_new.drive;
  int root = g_new.root;
  std::string d = std::string(1, drive) + ":";
  // still the very directory this job made, holding a set from .000 on
  Found f;
  if (!own_new_set(f, why)) {
    why += "; the new set was not kept";
    bool dummy = false;
    std::string ignored;
    drop_new_set(dummy, ignored);
    return PlacedSet::not_marked;
  }
  if (f.left == Left::unmarked && f.n.volumes.empty()) {
    bool dummy = false;
    std::string ignored;
    drop_new_set(dummy, ignored);
    return PlacedSet::nothing;
  }
  bool whole = f.left == Left::unmarked;
  for (size_t i = 0; whole && i < f.n.volumes.size(); ++i)
    whole = std::stoul(f.n.volumes[i].substr(9)) == i;
  if (!whole) {
    why = f.left == Left::unknown ? f.why : "the new set in " + d + "\\" + kNew + " is not whole";
    bool dummy = false;
    std::string ignored;
    if (f.left == Left::unmarked) drop_new_set(dummy, ignored);
    return PlacedSet::not_marked;
  }
  // the volumes on the disk, then the marker, then the marker's entry
  int unflushed = flush_directory(g_new.dir);
  errno = unflushed;
  bool marked = unflushed == 0;
  if (!marked) why = why_errno("the new set on " + d + " could not be flushed to the disk");
  if (marked && mknodat(g_new.dir, kReady, S_IFREG | 0600, 0) != 0) {
    marked = false;
    why = why_errno("cannot mark the new set on " + d + " whole");
  }
  if (marked && !durability_passed_over(root) && (fsync(g_new.dir) != 0 || fsync(root) != 0)) {
    marked = false;
    why = why_errno("the mark of the new set on " + d + " could not be flushed to the disk");
    unlinkat(g_new.dir, kReady, 0);
  }
  if (!marked) {
    bool dummy = false;
    std::string ignored;
    drop_new_set(dummy, ignored);
    return PlacedSet::not_marked;
  }
  f.n.ready = true;
  f.left = Left::ready;
  std::string flush_why;
  bool done = roll_forward(root, drive, f, why, flush_why);
  forget_new_set();
  if (!done) {
    why = placing_stopped(drive, why);
    return PlacedSet::stopped;
  }
  if (!flush_why.empty()) {
    why = flush_why;
    return PlacedSet::not_flushed;
  }
  return PlacedSet::placed;
}

bool drop_new_set(bool& room_short, std::string& why) {
  room_short = false;
  if (g_new.dir < 0) return true;
  int root = g_new.root;
  char drive = g_new.drive;
  struct statvfs vfs {};
  off_t largest = 0;
  for (const std::string& v : g_new.previous) {
    struct stat st {};
    if (fstatat(root, v.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) largest = std::max(largest, st.st_size);
  }
  if (fstatvfs(root, &vfs) == 0)
    room_short = largest > 0 && static_cast<off_t>(vfs.f_bavail * vfs.f_frsize) < largest;
  Found f;
  bool ok = own_new_set(f, why) && f.left == Left::unmarked;
  if (ok) {
    for (const std::string& v : f.n.volumes)
      ok = ok && remove_at(g_new.dir, v, 0, why);
    ok = ok && remove_at(root, kNew, AT_REMOVEDIR, why);
  } else if (why.empty()) {
    why = named(drive, kNew) + " is marked whole";
  }
  if (ok) {
    std::string flush_why;
    flush(root, drive, flush_why);
  }
  forget_new_set();
  return ok;
}
