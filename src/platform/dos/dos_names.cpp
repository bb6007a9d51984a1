/*
 * Turns a DOS path into a host path under the drive's root, matching names without regard to case.
 * resolve_dos_path settles the drive, builds the list of wanted components from the current
 * directory and the path, then walks it from the root, looking names up through find_host_name.
 * Each host name found extends the directory in which the next one is sought. Failures are
 * reported in the result's error field.
 */
#include "platform/dos/dos_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/dos/drives.h"
#include "platform/host/host_io.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/text.h"

namespace {
bool is_separator(char c) { return c == '\\' || c == '/'; }

bool stat_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The components a path names, blanks at their ends dropped, empty ones
// and "." left out.
std::vector<std::string> path_parts(const std::string& rest) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The <= gives the piece after a final separator its turn; it is empty and dropped.
  while (i <= rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string::npos) j = rest.size();
    std::string part = rest.substr(i, j - i);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty() && part != ".") parts.push_back(part);
    i = j + 1;
  }
  return parts;
}
}  // namespace

bool valid_dos_name(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The test below 32 also stops a NUL, which strchr would find as the end of its list. Dots
    // pass.
    if (c < 32 || c == 127 || c == ' ' || std::strchr("\"*+,/:;<=>?[]|\\", c)) return false;
  }
  return true;
}

std::string find_host_name(const std::string& dir, const std::string& name) {
  struct stat st {};
  // An exact spelling wins over one differing in case; lstat also finds a symbolic link whose
  // target is missing.
  if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  return least_name_where(dir, [&](std::string_view n) { return same_in_any_case(n, name); });
}

DosPath resolve_dos_path(const std::string& dos_path, PathRule rule) {
  bool strict = rule == PathRule::strict;
  DosPath r;
  std::string rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    unsigned char l = static_cast<unsigned char>(rest[0]);
    if (!std::isalpha(l)) {
      r.error = kErrPathNotFound;
      return r;
    }
    r.drive = static_cast<char>(std::toupper(l));
    rest = rest.substr(2);
  } else {
    r.drive = current_drive();
  }
  if (!drive_mapped(r.drive)) {
    r.error = kErrPathNotFound;
    return r;
  }
  r.trailing_separator = !rest.empty() && is_separator(rest.back());
  std::vector<std::string> wanted;
  // Without a leading separator the path starts from that drive's current directory, so C:X and
  // C:\X can differ.
  if (rest.empty() || !is_separator(rest[0])) wanted = current_dir_components(r.drive);
  // Components already in the current directory are host names; new ones are DOS names.
  size_t known = wanted.size();
  for (const auto& p : path_parts(rest)) {
    if (p == "..") {
      if (!wanted.empty()) wanted.pop_back();
      // A component that replaces a popped one must count as new. From A\B, "..\C" leaves A with
      // known at 1, so C at index 1 is checked as a DOS name. At the root ".." does nothing.
      if (known > wanted.size()) known = wanted.size();
      continue;
    }
    wanted.push_back(p);
  }
  const std::string root = drive_root(r.drive);
  std::string dir = root;
  for (size_t i = 0; i < wanted.size(); ++i) {
    bool last = i + 1 == wanted.size();
    const std::string& name = wanted[i];
    // no host name holds a NUL: the host would read a shorter path, another file
    bool host_cannot_hold = name.find('\0') != std::string::npos;
    if (host_cannot_hold || (strict && i >= known && !valid_dos_name(name))) {
      r.error = last ? kErrAccess : kErrPathNotFound;
      return r;
    }
    std::string host = strict || i >= known ? find_host_name(dir, name) : name;
    if (last) {
      // A last component not found keeps the spelling given, so the caller still gets a host path
      // for it, with exists false.
      r.components.push_back(host.empty() ? name : host);
      r.exists = !host.empty();
      r.host = host_join(root, r.components);
      r.is_directory = r.exists && stat_dir(r.host);
      return r;
    }
    // Only the strict rule insists that each directory on the way exists; otherwise the walk goes
    // on with the name as given.
    if (strict && (host.empty() || !stat_dir(dir + "/" + host))) {
      r.error = kErrPathNotFound;
      return r;
    }
    r.components.push_back(host.empty() ? name : host);
    dir = host_join(root, r.components);
  }
  // Reached only when no components remain, as for "\": the path is the drive's root itself.
  r.exists = stat_dir(root);
  r.is_directory = r.exists;
  r.host = host_join(root, {});
  return r;
}
