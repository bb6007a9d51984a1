/*
 * Turns a DOS path into a host path by walking it one component at a time from the drive's root
 * directory. The text is split on either slash and laid over the drive's current directory unless
 * it starts at the root; . and .. are settled on the list alone, before the host is looked at.
 * Each name is then matched against the host directory without regard to case. A missing directory
 * on the way ends the walk with an error number, while a missing last component only leaves exists
 * false, so a caller can still create it.
 */
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/drives.h"
#include "platform/errors.h"

namespace {
std::string fold(const std::string& s) {
  std::string r = s;
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 are where char is signed.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string rtrim_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// lstat, not stat, so a symbolic link whose target is missing still counts as a name that is
// present.
bool lstat_ok(const std::string& path, struct stat& st) { return lstat(path.c_str(), &st) == 0; }
bool stat_dir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool valid_dos_name(const std::string& name) {
  if (name.empty()) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || c == ' ' || std::strchr("\"*+,/:;<=>?[]|\\", c)) return false;
  }
  return true;
}

std::string find_host_name(const std::string& dir, const std::string& name) {
  struct stat st {};
  std::string exact = dir + "/" + name;
  // The exact spelling wins over other spellings and spares reading the directory.
  if (lstat_ok(exact, st)) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::vector<std::string> matches;
  std::string want = fold(name);
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (fold(e->d_name) == want) matches.push_back(e->d_name);
  }
  closedir(d);
  if (matches.empty()) return "";
  // readdir promises no order, so among names that differ only in case the smallest in byte order
  // is taken: with Readme and README present, readme finds README.
  return *std::min_element(matches.begin(), matches.end());
}

std::string host_join(const std::string& root, const std::vector<std::string>& components) {
  std::string s = root;
  for (const auto& c : components) s += (s.empty() || s.back() != '/' ? "/" : "") + c;
  return s.empty() ? "/" : s;
}

DosPath resolve_dos_path(const std::string& dos_path) {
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
  std::vector<std::string> wanted;
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    // from the root
  } else {
    wanted = current_dir_components(r.drive);
  }
  std::vector<std::string> parts;
  {
    size_t i = 0;
    while (i <= rest.size()) {
      size_t j = rest.find_first_of("\\/", i);
      if (j == std::string::npos) j = rest.size();
      std::string part = rtrim_blanks(rest.substr(i, j - i));
      if (!part.empty()) parts.push_back(part);
      i = j + 1;
    }
  }
  // Components already in the current directory are host names; new ones are DOS names.
  size_t known = wanted.size();
  for (const auto& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!wanted.empty()) wanted.pop_back();
      // Names typed after a .. must count as new: in GAMES\OLD, the path ..\NEW lowers known from
      // 2 to 1, so NEW is checked as a DOS name.
      if (known > wanted.size()) known = wanted.size();
      continue;
    }
    wanted.push_back(p);
  }
  std::string dir = drive_root(r.drive);
  for (size_t i = 0; i < wanted.size(); ++i) {
    bool last = i + 1 == wanted.size();
    std::string name = wanted[i];
    if (i >= known && !valid_dos_name(name)) {
      r.error = last ? kErrAccess : kErrPathNotFound;
      return r;
    }
    std::string host = find_host_name(dir, name);
    if (last) {
      // A name not found keeps the caller's spelling, which a newly created file then gets.
      r.components.push_back(host.empty() ? name : host);
      r.exists = !host.empty();
      r.host = host_join(drive_root(r.drive), r.components);
      r.is_directory = r.exists && stat_dir(r.host);
      return r;
    }
    if (host.empty() || !stat_dir(dir + "/" + host)) {
      r.error = kErrPathNotFound;
      return r;
    }
    r.components.push_back(host);
    dir += "/" + host;
  }
  // Reached only when no component is left, so the path is the drive's root; components stays
  // empty, which open_file relies on to refuse it.
  r.exists = stat_dir(drive_root(r.drive));
  r.is_directory = r.exists;
  r.host = host_join(drive_root(r.drive), {});
  return r;
}
