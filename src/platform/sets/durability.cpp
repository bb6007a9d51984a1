#include "platform/sets/durability.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"

namespace {
struct Opened {
  std::string dos;
  int fd;
  dev_t dev;
};

std::string failure(const std::string& what, const std::string& dos, int err) {
  return what + " " + dos + " could not be flushed to the disk (" + std::strerror(err) + ")";
}
}  // namespace

bool make_drives_durable(const std::vector<std::string>& dos_dirs, std::string& why) {
  std::vector<Opened> dirs;
  bool ok = true;
  for (const std::string& dos : dos_dirs) {
    DosPath p = resolve_dos_path(dos, PathRule::lenient);
    if (p.error || !p.exists || !p.is_directory) continue;
    // Flushing writes nothing: a link to a directory is as good as the
    // directory (a drive is often mapped through one).
    int fd = open(p.host.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      if (errno == ENOENT || errno == ENOTDIR) continue;  // gone since it was looked up
      why = failure("the directory", dos, errno);
      ok = false;
      break;
    }
    dirs.push_back({dos, fd, st.st_dev});
  }
  // each file system once, everything on it: the volumes, the index, the
  // log, the restored files
  for (size_t i = 0; ok && i < dirs.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || dirs[j].dev == dirs[i].dev;
    if (!seen && syncfs(dirs[i].fd) != 0) {
      why = failure("the drive of", dirs[i].dos, errno);
      ok = false;
    }
  }
  // and the directories' own entries, where a file system keeps them apart
  for (size_t i = 0; ok && i < dirs.size(); ++i) {
    if (fsync(dirs[i].fd) != 0 && errno != EINVAL) {
      why = failure("the directory", dirs[i].dos, errno);
      ok = false;
    }
  }
  for (const Opened& d : dirs) close(d.fd);
  return ok;
}
