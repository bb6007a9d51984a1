/*
 * Adds up the sizes of the volumes find_volume_set lists for a drive, finds their latest
 * modification time, and words both as one sentence.
 */
#include "platform/sets/set_summary.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/sets/volume_set.h"

namespace {
std::string size_text(unsigned long long bytes) {
  char buf[32];
  // Units are powers of ten, not 1024: 999 gives "999 bytes", 1500 gives "1.5 KB".
  if (bytes < 1000) {
    std::snprintf(buf, sizeof buf, "%llu bytes", bytes);
  } else if (bytes < 1000000) {
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return buf;
}
}  // namespace

std::string set_summary(char drive) {
  VolumeSet set;
  std::string why;
  if (!find_volume_set(drive, set, why)) return {};
  std::string d = std::string(1, drive) + ":";
  if (set.names.empty()) return d + " holds no set";
  unsigned long long bytes = 0;
  time_t newest = 0;
  for (const std::string& name : set.names) {
    struct stat st {};
    // A volume that stat cannot read adds neither size nor date, yet still counts in the number of
    // volumes, which comes from set.names.
    if (stat((set.dir + "/" + name).c_str(), &st) != 0) continue;
    bytes += static_cast<unsigned long long>(st.st_size);
    if (st.st_mtime > newest) newest = st.st_mtime;
  }
  char when[32] = "";
  struct tm tm {};
  if (localtime_r(&newest, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
  size_t n = set.names.size();
  return d + " holds a set of " + std::to_string(n) + (n == 1 ? " volume, " : " volumes, ") + size_text(bytes) +
         ", last written " + when;
}
