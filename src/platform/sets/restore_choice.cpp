#include "platform/sets/restore_choice.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"

#include "platform/runtime/text.h"
#include "platform/sets/durability.h"
#include "platform/sets/tree_check.h"

namespace {
RestoreChoice g_choice;

// The pattern in host form ('/'), without a leading '/', split at its
// last '/': the directory part ("" at none) and the last part.
struct Split {
  bool has_dir = false;
  std::string dir, last;
};
Split split_pattern(std::string_view dos_pattern) {
  std::string p(dos_pattern);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  Split s;
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) {
    s.last = p;
  } else {
    s.has_dir = true;
    s.dir = p.substr(0, slash);
    s.last = p.substr(slash + 1);
  }
  return s;
}

void split_name(std::string_view name, std::string_view& dir, std::string_view& last) {
  size_t slash = name.rfind('/');
  dir = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  last = slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The last part of a pattern for arj, which matches with case: a letter
// becomes the set of its two cases, a '[' of the pattern stays one.
std::string without_case(const std::string& last) {
  std::string out;
  for (char c : last) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::toupper(u));
      out += static_cast<char>(std::tolower(u));
      out += ']';
    } else if (c == '[') {
      out += "[[]";
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

void set_restore_choice(const RestoreChoice& choice) { g_choice = choice; }
const RestoreChoice& restore_choice() { return g_choice; }

bool read_overwrite_rule(const std::string& word, OverwriteRule& rule) {
  const std::pair<const char*, OverwriteRule> rules[] = {{"ask", OverwriteRule::ask},
                                                         {"older", OverwriteRule::older},
                                                         {"never", OverwriteRule::never},
                                                         {"always", OverwriteRule::always}};
  for (const auto& [w, r] : rules)
    if (word == w) {
      rule = r;
      return true;
    }
  return false;
}

bool restore_pattern_selects(std::string_view dos_pattern, std::string_view name) {
  Split s = split_pattern(dos_pattern);
  std::string_view dir, last;
  split_name(name, dir, last);
  if (s.has_dir && !same_in_any_case(std::string(dir), s.dir)) return false;
  // a '[' of a DOS name is a character of it, as the arj patterns keep it
  std::string lit;
  for (char c : s.last) lit += c == '[' ? std::string("[[]") : std::string(1, c);
  return arj_wildcard_match(lit, last);
}

std::vector<std::string> arj_patterns_for(std::string_view dos_pattern, const std::vector<std::string>& names) {
  Split s = split_pattern(dos_pattern);
  std::string last = without_case(s.last);
  if (!s.has_dir) return {last};
  std::vector<std::string> spellings;
  for (const std::string& n : names) {
    std::string_view dir, ignored;
    split_name(n, dir, ignored);
    std::string d(dir);
    if (same_in_any_case(d, s.dir) && std::find(spellings.begin(), spellings.end(), d) == spellings.end())
      spellings.push_back(d);
  }
  if (spellings.empty()) spellings.push_back(s.dir);
  std::vector<std::string> out;
  for (const std::string& d : spellings) out.push_back(d + "/" + last);
  return out;
}

bool make_restore_directory(const std::string& dos_path, std::string& why) {
  DosPath p = resolve_dos_path(dos_path);
  if (p.error || (p.exists && p.is_directory)) return true;  // the probe of the directory tells what is wrong
  if (p.exists) {
    why = dos_path + " is not a directory";
    return false;
  }
  if (mkdir(p.host.c_str(), 0777) == 0) {
    // its name is on the disk before anything is restored into it
    std::string parent = p.host.substr(0, p.host.find_last_of('/') + 1);
    int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : flush_entries(fd);
    if (fd >= 0) close(fd);
    if (err == 0) return true;
    why = "cannot flush the new directory " + dos_path + " to the disk (" + std::strerror(err) + ")";
    return false;
  }
  if (errno == EEXIST) return true;
  why = "cannot make the directory " + dos_path + " to restore into (" + std::strerror(errno) + ")";
  return false;
}
