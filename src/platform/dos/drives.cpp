/*
 * Keeps one process-wide table of drive letters: the host root of each, its current directory as a
 * list of components, and for image or device drives the files behind it. Mapping a letter fills
 * the table, staging swaps a host directory in as the root of a media drive and out again, and the
 * path functions join root and components into host or DOS text. Letters are folded to capitals on
 * entry, so callers may pass either case. Setting the current drive or directory changes the table
 * alone; follow_current_directory must run afterwards to move the process.
 */
#include "platform/dos/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/host/host_io.h"
#include "platform/host/removable_media.h"

extern char** environ;

namespace {
// A key in roots is what makes a letter mapped. Its value may be empty, which means media that is
// not staged, so test for the key and not for the text.
struct DrivesState {
  std::map<char, std::string> roots;              // host directories, by drive letter
  std::map<char, std::vector<std::string>> dirs;  // each drive's current directory
  std::map<char, std::string> origins;            // where each mapping came from
  std::map<char, DriveKind> kinds;                // media drives only
  std::map<char, std::vector<std::string>> media; // their images or device
  std::map<char, std::string> staged;             // the staging directory of a media drive in a job
  char current = 'C';
};
DrivesState g_drives;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Resolving links lets a root be compared with the working directory as plain text. A path that
// cannot be resolved is kept as given, less its trailing slashes; a lone "/" stays.
std::string absolute(const std::string& dir) {
  char buf[PATH_MAX];
  std::string d = dir;
  if (realpath(dir.c_str(), buf)) d = buf;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}
}  // namespace

void drives_reset() { g_drives = DrivesState{}; }

// Remapping a letter replaces all that was known of it, including its current directory and any
// staging.
void drive_map(char letter, const std::string& host_path, const std::string& origin) {
  letter = upper(letter);
  g_drives.origins[letter] = origin;
  g_drives.dirs[letter].clear();
  g_drives.staged.erase(letter);
  struct stat st {};
  bool is_stat = stat(host_path.c_str(), &st) == 0;
  if (is_stat && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    g_drives.kinds[letter] = S_ISREG(st.st_mode) ? DriveKind::images : DriveKind::device;
    g_drives.media[letter] = {absolute(host_path)};
    // Indexing creates the key even though the root stays empty, so drive_mapped holds for media
    // too.
    g_drives.roots[letter].clear();
    return;
  }
  // Entries left from an earlier media mapping would make drive_kind report the wrong kind.
  g_drives.kinds.erase(letter);
  g_drives.media.erase(letter);
  g_drives.roots[letter] = absolute(host_path);
}

void drive_add_image(char letter, const std::string& image) {
  letter = upper(letter);
  // A letter that has no images yet, or is a directory or device, is mapped afresh, with an empty
  // origin.
  if (drive_kind(letter) != DriveKind::images) {
    drive_map(letter, image);
    return;
  }
  g_drives.media[letter].push_back(absolute(image));
}

// An unmapped letter also answers directory; drive_mapped tells the two apart.
DriveKind drive_kind(char letter) {
  auto it = g_drives.kinds.find(upper(letter));
  return it == g_drives.kinds.end() ? DriveKind::directory : it->second;
}

const std::vector<std::string>& drive_media_files(char letter) {
  static const std::vector<std::string> none;
  auto it = g_drives.media.find(upper(letter));
  return it == g_drives.media.end() ? none : it->second;
}

std::string drive_media_words(char letter) {
  const auto& files = drive_media_files(letter);
  if (files.empty()) return "the directory " + drive_root(letter);
  if (drive_kind(letter) == DriveKind::device) return "the disk in " + files[0];
  std::string s = files.size() == 1 ? "the image " : "the images ";
  for (size_t i = 0; i < files.size(); ++i) s += (i ? ", " : "") + files[i];
  return s;
}

// Meant for media drives: drive_unstage empties the root, which a directory drive could not get
// back.
void drive_stage(char letter, const std::string& host_dir) {
  letter = upper(letter);
  g_drives.staged[letter] = absolute(host_dir);
  g_drives.roots[letter] = g_drives.staged[letter];
  g_drives.dirs[letter].clear();
}

void drive_unstage(char letter) {
  letter = upper(letter);
  // Without a staging in force nothing is touched, so a second call does no harm and a directory
  // drive keeps its root.
  if (!g_drives.staged.erase(letter)) return;
  g_drives.roots[letter].clear();
  g_drives.dirs[letter].clear();
}

void drives_from_environment() {
  // one pass over the environment, not a lookup a letter
  static const char kPrefix[] = "KEEPSAKE_DRIVE_";
  const size_t n = sizeof kPrefix - 1;
  std::string found[26];
  for (char** e = environ; e && *e; ++e) {
    const char* v = *e;
    // The order of the tests matters: a matching prefix guarantees that v[n] can be read, and a
    // letter there guarantees v[n + 1].
    if (std::strncmp(v, kPrefix, n) != 0 || v[n] < 'A' || v[n] > 'Z' || v[n + 1] != '=') continue;
    if (found[v[n] - 'A'].empty()) found[v[n] - 'A'] = v + n + 2;  // the first, as getenv takes it
  }
  // An empty value counts as unset, and a letter without a variable keeps the mapping it already
  // had.
  for (char l = 'A'; l <= 'Z'; ++l)
    if (!found[l - 'A'].empty()) drive_map(l, found[l - 'A'], std::string(kPrefix) + l);
  if (!drive_mapped('C')) {
    const char* home = std::getenv("HOME");
    drive_map('C', home && *home ? home : "/", home && *home ? "HOME (nothing else maps C:)" : "/ (nothing maps C: and HOME is unset)");
  }
}

bool drive_mapped(char letter) { return g_drives.roots.count(upper(letter)) > 0; }
std::string drive_root(char letter) {
  auto it = g_drives.roots.find(upper(letter));
  return it == g_drives.roots.end() ? std::string() : it->second;
}
std::string drive_origin(char letter) {
  auto it = g_drives.origins.find(upper(letter));
  return it == g_drives.origins.end() ? std::string() : it->second;
}

std::string mapped_letters() {
  std::string s;
  for (const auto& entry : g_drives.roots) s += entry.first;
  return s;
}

std::string drive_unusable_reason(char letter) {
  letter = upper(letter);
  std::string d = std::string(1, letter) + ":";
  if (!drive_mapped(letter)) return d + " is not mapped to a host directory";
  struct stat st {};
  if (drive_kind(letter) != DriveKind::directory) {
    // Each image must be there, and the first missing one is named. For a device this checks its
    // node, not whether a disk is in it.
    for (const std::string& f : drive_media_files(letter))
      if (stat(f.c_str(), &st) != 0) return d + " is " + f + ", which is missing";
    return {};
  }
  if (stat(drive_root(letter).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return d + " is " + drive_root(letter) + ", which is not a directory";
  return {};
}

bool drive_is_removable(char letter) {
  letter = upper(letter);
  // A listed letter counts as removable even when it is not mapped.
  if (const char* listed = std::getenv("KEEPSAKE_REMOVABLE"))
    for (const char* c = listed; *c; ++c)
      if (upper(*c) == letter) return true;
  if (drive_mapped(letter) && drive_kind(letter) != DriveKind::directory) return true;  // a disk of its own
  return drive_mapped(letter) && on_removable_media(drive_root(letter));
}

// Works on the text alone. With C: at /home/u and CV30 current, "..\X" starts from CV30, drops it
// and adds X, giving /home/u/X.
std::string host_path_for_message(const std::string& dos_path) {
  char letter = current_drive();
  std::string rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    letter = upper(rest[0]);
    rest = rest.substr(2);
  }
  if (!drive_mapped(letter)) return std::string("drive ") + letter + ": is not mapped";
  std::vector<std::string> comps;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) comps = current_dir_components(letter);
  std::string part;
  // Doubled separators and "." add nothing, and ".." at the root stays there.
  auto flush = [&] {
    if (part == "..") {
      if (!comps.empty()) comps.pop_back();
    } else if (!part.empty() && part != ".") {
      comps.push_back(part);
    }
    part.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/') flush();
    else part += c;
  }
  flush();
  return host_join(drive_root(letter), comps);
}

char current_drive() { return g_drives.current; }
void set_current_drive(char letter) { g_drives.current = upper(letter); }

// Asking about a letter not seen before adds an empty list for it, which does not make it mapped.
const std::vector<std::string>& current_dir_components(char letter) { return g_drives.dirs[upper(letter)]; }
void set_current_dir_components(char letter, const std::vector<std::string>& components) {
  g_drives.dirs[upper(letter)] = components;
}

std::string current_dir_text(char letter) {
  std::string s = std::string(1, upper(letter)) + ":\\";
  const auto& comps = current_dir_components(letter);
  for (size_t i = 0; i < comps.size(); ++i) s += (i ? "\\" : "") + comps[i];
  return s;
}

std::string current_dir_host(char letter) { return host_join(drive_root(letter), current_dir_components(letter)); }

void drives_start_from_working_directory() {
  char buf[PATH_MAX];
  std::string cwd = getcwd(buf, sizeof buf) ? absolute(buf) : std::string();
  char best = 0;
  size_t best_len = 0;
  for (const auto& [letter, root] : g_drives.roots) {
    if (root.empty()) continue;  // media
    // The character after the root must be a slash, or /home/u2 would pass as inside /home/u. The
    // root "/" already ends in one and is let through.
    bool inside = cwd == root || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                                  (root == "/" || cwd[root.size()] == '/'));
    // When two letters share the same root, the later letter wins.
    if (inside && root.size() >= best_len) {
      best = letter;
      best_len = root.size();
    }
  }
  if (!best) {
    g_drives.current = 'C';
    follow_current_directory();
    return;
  }
  std::vector<std::string> comps;
  // For /home/u/CV30/X under /home/u this leaves "/CV30/X", parted into CV30 and X. Under "/"
  // there is no leading slash, which the loop also accepts.
  std::string rest = cwd.substr(best_len);
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == '/') ++i;
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    if (j > i) comps.push_back(rest.substr(i, j - i));
    i = j;
  }
  g_drives.current = best;
  g_drives.dirs[best] = comps;
}

void follow_current_directory() {
  if (!drive_mapped(g_drives.current)) return;
  // On failure the table keeps its drive and directory while the process stays where it was.
  if (chdir(current_dir_host(g_drives.current).c_str()) != 0) {
    // The directory went away under us; the next command that needs it fails.
  }
}
