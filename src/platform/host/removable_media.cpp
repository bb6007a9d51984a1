/*
 * Finds a path's disk by way of its device number and sysfs, then reads that disk's removable
 * flag.
 */
#include "platform/host/removable_media.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace {
bool exists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}
}  // namespace

std::string block_disk_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  std::string link = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  char buf[PATH_MAX];
  if (!realpath(link.c_str(), buf)) return {};
  // For a partition realpath ends in something like .../block/sdb/sdb1; cutting at the last slash
  // leaves .../block/sdb, where the removable file is.
  std::string dir = buf;
  // a partition's directory lies inside its disk's
  if (exists(dir + "/partition")) dir = dir.substr(0, dir.rfind('/'));
  return exists(dir + "/removable") ? dir : std::string();
}

bool on_removable_media(const std::string& path) {
  std::string disk = block_disk_of(path);
  if (disk.empty()) return false;
  std::ifstream in(disk + "/removable");
  int flag = 0;
  return static_cast<bool>(in >> flag) && flag == 1;
}
