#include "platform/sets/durability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/dos/dos_names.h"

namespace {
std::vector<std::string> g_noted;  // host paths
std::string g_passed_over;  // a directory's real path, or ""
std::string g_passed_over_as_named;  // and its path as named
std::map<std::string, std::string> g_dos_name;  // of the host paths the caller named

// How a reason names a host path: as the caller named it, where it did.
std::string shown(const std::string& host) {
  auto it = g_dos_name.find(host);
  return it == g_dos_name.end() ? host : it->second;
}

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr size_t kBatch = 256;

std::string failure(const std::string& what, const std::string& name, int err) {
  return what + " " + name + " could not be flushed to the disk (" + std::strerror(err) + ")";
}

std::string fd_path(int fd) {
  char link[64], buf[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

bool under(const std::string& path, const std::string& dir) {
  return !dir.empty() && path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

// Whether a host path (real, or through the directory as it was named) is
// the directory passed over or below it.
bool under_passed_over(const std::string& path) {
  return under(path, g_passed_over) || under(path, g_passed_over_as_named);
}

// The real path of a directory ("" when there is none).
std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The regular files and directories of a tree the job put in place.
void walk_tree(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& dirs) {
  dirs.push_back(path);
  DIR* d = opendir(path.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string p = path + "/" + n;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (lstat(p.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) walk_tree(p, files, dirs);
    else if (type == DT_REG) files.push_back(p);
  }
  closedir(d);
}

// fsync of each file, started on its way first, a batch at a time.
bool flush_files(const std::vector<std::string>& files, std::string& why) {
  for (size_t at = 0; at < files.size(); at += kBatch) {
    std::vector<int> fds;
    size_t end = std::min(files.size(), at + kBatch);
    for (size_t i = at; i < end; ++i) {
      int fd = open(files[i].c_str(), kOpenFlags);
      if (fd >= 0) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      fds.push_back(fd);  // a file gone since (or a link now) was not kept there
    }
    bool ok = true;
    for (size_t i = at; i < end; ++i) {
      int fd = fds[i - at];
      if (fd < 0) continue;
      if (ok && fsync(fd) != 0 && errno != EINVAL) {
        why = failure("the file", shown(files[i]), errno);
        ok = false;
      }
      close(fd);
    }
    if (!ok) return false;
  }
  return true;
}
}  // namespace

void durability_job_begins() { g_noted.clear(); }

void durability_pass_over(const std::string& host_dir) {
  g_passed_over = host_dir.empty() ? std::string() : real_path(host_dir);
  g_passed_over_as_named = g_passed_over.empty() ? std::string() : host_dir;
  while (g_passed_over_as_named.size() > 1 && g_passed_over_as_named.back() == '/') g_passed_over_as_named.pop_back();
}

bool durability_passed_over(int dir_fd) { return !g_passed_over.empty() && under_passed_over(fd_path(dir_fd)); }

void note_written_at(int dir_fd, const std::string& name) {
  std::string dir = fd_path(dir_fd);
  if (!dir.empty()) g_noted.push_back(dir + "/" + name);
}

bool make_drives_durable(const std::vector<std::string>& dos_dirs, const std::vector<std::string>& dos_files,
                         std::string& why) {
  g_dos_name.clear();
  std::vector<std::string> files, dirs;
  for (const std::string& dos : dos_files) {
    DosPath p = resolve_dos_path(dos, PathRule::lenient);
    if (!p.error && p.exists && !p.is_directory) {
      files.push_back(p.host);
      g_dos_name[p.host] = dos;
    }
  }
  for (const std::string& dos : dos_dirs) {
    DosPath p = resolve_dos_path(dos, PathRule::lenient);
    if (p.error || !p.exists || !p.is_directory) continue;
    // Flushing writes nothing: a link to a directory is as good as the
    // directory (a drive is often mapped through one).
    int fd = open(p.host.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;  // gone since it was looked up
      why = failure("the directory", dos, errno);
      return false;
    }
    std::string host = fd_path(fd);
    dirs.push_back(host.empty() ? p.host : host);
    g_dos_name[dirs.back()] = dos;
    close(fd);
  }
  for (const std::string& n : g_noted) {
    struct stat st {};
    if (lstat(n.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) walk_tree(n, files, dirs);
    else if (S_ISREG(st.st_mode)) files.push_back(n);
    dirs.push_back(parent_of(n));
  }
  if (!g_passed_over.empty()) {
    auto passed = [](const std::string& p) { return under_passed_over(p); };
    files.erase(std::remove_if(files.begin(), files.end(), passed), files.end());
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), passed), dirs.end());
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  if (files.size() >= kSyncfsFromFiles) {
    // each file system once, everything on it
    std::vector<dev_t> seen;
    for (const std::string& d : dirs) {
      int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        continue;
      }
      bool again = std::find(seen.begin(), seen.end(), st.st_dev) != seen.end();
      if (!again && syncfs(fd) != 0) {
        why = failure("the drive of", shown(d), errno);
        close(fd);
        return false;
      }
      if (!again) seen.push_back(st.st_dev);
      close(fd);
    }
  } else {
    if (!flush_files(files, why)) return false;
  }
  // and the directories' own entries, where a file system keeps them apart
  for (const std::string& d : dirs) {
    int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int err = errno;
    close(fd);
    if (!ok) {
      why = failure("the directory", shown(d), err);
      return false;
    }
  }
  return true;
}

int flush_entries(int dir_fd) {
  if (durability_passed_over(dir_fd)) return 0;
  if (fsync(dir_fd) == 0) return 0;
  if (errno == EROFS) return 0;  // nothing can have changed there
  if (errno != EINVAL) return errno;
  return syncfs(dir_fd) == 0 ? 0 : errno;
}

int flush_directory(int dir_fd) {
  if (durability_passed_over(dir_fd)) return 0;
  std::vector<std::string> names;
  int fd = dup(dir_fd);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    int err = errno;
    if (fd >= 0) close(fd);
    return err;
  }
  rewinddir(d);
  while (dirent* e = readdir(d))
    if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) names.push_back(e->d_name);
  closedir(d);
  std::vector<int> fds;
  for (const std::string& n : names) {
    int f = openat(dir_fd, n.c_str(), kOpenFlags);
    struct stat st {};
    if (f >= 0 && (fstat(f, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(f);
      f = -1;
    }
    if (f >= 0) sync_file_range(f, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(f);
  }
  int err = 0;
  for (int f : fds) {
    if (f < 0) continue;
    if (!err && fsync(f) != 0 && errno != EINVAL) err = errno;
    close(f);
  }
  return err ? err : flush_entries(dir_fd);
}
