#include "platform/media/bad_media.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/host/host_io.h"

namespace {
std::string parent_dir(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The /sys path of a block device's number, resolved ("" when none).
std::string sys_block(dev_t dev) {
  std::string link = "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  char buf[PATH_MAX];
  return realpath(link.c_str(), buf) ? std::string(buf) : std::string();
}

// Undoes mountinfo's octal escapes ("\040" for a blank).
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}
// Whether the kernel grants a write lease on the regular file: then no
// open file anywhere but the one just opened here holds it. The lease is
// given back at once; should another open break it meanwhile, the
// kernel's notice comes as SIGURG, which is ignored unless caught (and
// the program catches it nowhere), not as SIGIO, which would end the
// program.
bool no_open_file_elsewhere(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool free = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETSIG, SIGURG) == 0 &&
              fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (free) fcntl(fd, F_SETLEASE, F_UNLCK);
  close(fd);
  return free;
}
}  // namespace

bool medium_present(const std::string& file, DriveKind kind, std::string& why) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    why = file + ": " + std::strerror(errno);
    return false;
  }
  if (kind == DriveKind::images && !S_ISREG(st.st_mode)) {
    why = file + " is not a regular file (an image)";
    return false;
  }
  if (kind == DriveKind::device && !S_ISBLK(st.st_mode)) {
    why = file + " is not a block device";
    return false;
  }
  return true;
}

bool medium_writable(const std::string& file, DriveKind kind, std::string& why) {
  int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    why = (kind == DriveKind::device && e == EROFS ? file + " is write-protected"
           : kind == DriveKind::images ? "the image " + file + " is read-only"
                                       : file + " cannot be written") +
          " (" + std::strerror(e) + ")";
    return false;
  }
  if (kind == DriveKind::device) {
    int ro = 0;
    bool locked = ioctl(fd, BLKROGET, &ro) == 0 && ro;
    close(fd);
    if (locked) {
      why = "the disk in " + file + " is write-protected";
      return false;
    }
    return true;
  }
  close(fd);
  std::string dir = parent_dir(file);
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    why = "the directory " + dir + " of the image " + file + " is read-only (a new copy of the image is written beside it)";
    return false;
  }
  return true;
}

bool device_mounted(const std::string& device, std::string& where) {
  struct stat st {};
  if (stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  std::string self = sys_block(st.st_rdev);
  std::string text;
  int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  read_all(fd, text);
  close(fd);
  for (const std::string& line : split_lines(text)) {
    std::istringstream in(line);
    std::string id, parent, numbers, root, point;
    if (!(in >> id >> parent >> numbers >> root >> point)) continue;
    unsigned ma = 0, mi = 0;
    if (std::sscanf(numbers.c_str(), "%u:%u", &ma, &mi) != 2) continue;
    dev_t d = makedev(ma, mi);
    bool same = d == st.st_rdev;
    if (!same && !self.empty()) {  // a partition of the device
      std::string p = sys_block(d);
      same = !p.empty() && p.size() > self.size() && p.compare(0, self.size(), self) == 0 && p[self.size()] == '/';
    }
    if (same) {
      where = unescape(point);
      return true;
    }
  }
  return false;
}

bool open_elsewhere(const std::string& file, std::string& who) { return open_elsewhere(std::vector{file}, who) >= 0; }

int open_elsewhere(const std::vector<std::string>& files, std::string& who) {
  // The kernel grants a write lease only on a file that no other open file
  // holds: where it grants one on every file, no process has any of them
  // open, and no process needs to be looked at. Where it refuses (the
  // file is open somewhere, is not ours to lease, or is no regular file),
  // the processes are looked at to name the one that holds it.
  bool all_free = true;
  for (size_t i = 0; i < files.size() && all_free; ++i) all_free = no_open_file_elsewhere(files[i]);
  if (all_free) return -1;
  // the names the kernel gives open files: their real paths
  std::vector<std::string> real;
  for (const std::string& f : files) {
    char buf[PATH_MAX];
    real.push_back(realpath(f.c_str(), buf) ? std::string(buf) : f);
  }
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  std::string self = std::to_string(getpid());
  int found = -1;
  char link[PATH_MAX];
  while (found < 0) {
    dirent* e = readdir(proc);
    if (!e) break;
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])) || self == e->d_name) continue;
    std::string fds = std::string("/proc/") + e->d_name + "/fd";
    int dfd = open(fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) continue;  // gone, or not ours to look at
    DIR* d = fdopendir(dfd);
    if (!d) {
      close(dfd);
      continue;
    }
    while (dirent* f = readdir(d)) {
      if (f->d_name[0] == '.') continue;
      ssize_t n = readlinkat(dfd, f->d_name, link, sizeof link - 1);
      if (n <= 0 || link[0] != '/') continue;
      link[n] = 0;
      for (size_t i = 0; i < real.size() && found < 0; ++i)
        if (real[i] == link) found = static_cast<int>(i);
      if (found >= 0) break;
    }
    closedir(d);
    if (found >= 0) {
      std::string name;
      int fd = open((std::string("/proc/") + e->d_name + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        read_all(fd, name, 64);
        close(fd);
      }
      while (!name.empty() && name.back() == '\n') name.pop_back();
      who = (name.empty() ? "a process" : name) + " (pid " + e->d_name + ")";
    }
  }
  closedir(proc);
  return found;
}

std::string open_elsewhere_reason(const std::string& file, const std::string& who) {
  return file + " is open in " + who + " (a program that has it mounted writes it from its own cache: end it first)";
}

bool medium_usable(const std::string& file, DriveKind kind, bool for_writing, std::string& why,
                   bool look_at_processes) {
  if (!medium_present(file, kind, why)) return false;
  std::string where, who;
  if (kind == DriveKind::device && device_mounted(file, where)) {
    why = file + " is mounted on " + where + " (unmount it first: it is never used mounted)";
    return false;
  }
  if (look_at_processes && open_elsewhere(file, who)) {
    why = open_elsewhere_reason(file, who);
    return false;
  }
  return !for_writing || medium_writable(file, kind, why);
}

bool volume_fits(uint64_t volume_bytes, uint64_t room, std::string& why) {
  if (volume_bytes <= room) return true;
  why = "too small: a volume of " + std::to_string(volume_bytes) + " bytes needs " +
        std::to_string(volume_bytes - room) + " bytes more than its " + std::to_string(room) + " bytes of room";
  return false;
}
