/*
 * Reads a DOSBox configuration and keeps the drive letters that the mount lines of its [autoexec]
 * section give. read_dosbox_conf opens the file, bounds its size and passes the text to
 * parse_dosbox_conf, which hands each line of that section to a Reader. The Reader gathers mounts,
 * notes and at most one error in one DosboxConf; the first error ends the parse and empties the
 * mounts, so a malformed file maps nothing. Directories are checked on the host only after the
 * parse, which works on text alone.
 */
#include "platform/dosbox_conf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host_io.h"
#include "platform/text.h"

namespace {
const char* const kBlanks = " \t\r";  // around words and lines of a configuration file
// The error text in read_dosbox_conf spells this limit out as 1 MiB, so the two must change
// together.
constexpr off_t kMaxConfBytes = 1 << 20;  // real ones hold a few tens of kB

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits a command line on blanks; double quotes keep blanks inside a word.
// False for an unterminated quote.
bool split_words(const std::string& s, std::vector<std::string>& words) {
  std::string w;
  bool in_word = false, quoted = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      // Set even if nothing stands between the quotes, so mount c "" yields an empty third word,
      // which command refuses as an empty directory rather than a missing one.
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(w);
      w.clear();
      in_word = false;
    } else {
      w += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(w);
  return !quoted;
}

// mount options that take a value
bool takes_value(const std::string& opt) {
  // An option left out of this list would leave its value among the arguments: the floppy of -t
  // floppy would count as a second directory.
  for (const char* o : {"-t", "-label", "-freesize", "-size", "-usecd"})
    if (opt == o) return true;
  return false;
}

std::string host_path(const std::string& p, const std::string& conf_dir, const std::string& home) {
  std::string r;
  // Only ~ alone or before a slash means home; ~games is an ordinary relative name.
  if (p == "~" || p.rfind("~/", 0) == 0)
    r = home + p.substr(1);
  else if (!p.empty() && p[0] == '/')
    r = p;
  else {
    // The dot also keeps base.back() below from being called on an empty string.
    std::string base = conf_dir.empty() ? std::string(".") : conf_dir;
    r = base + (base.back() == '/' ? "" : "/") + p;
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// Holds references to the caller's strings, so it must not outlive them. line has to be advanced
// before command runs, because notes, errors and mounts take their number from it.
struct Reader {
  const std::string& name;
  const std::string& conf_dir;
  const std::string& home;
  DosboxConf conf;
  int line = 0;

  std::string where() const { return name + ":" + std::to_string(line) + ": "; }
  void note(const std::string& s) { conf.notes.push_back(where() + s); }
  // Returns false so that command can record the error and stop in one return statement.
  bool fail(const std::string& s) {
    conf.error = where() + s;
    return false;
  }

  void set(char letter, const std::string& dir) {
    // The old entry is erased and the new one appended, so C, D, C again leaves the order D, C. An
    // empty dir only erases, which is how mount -u works.
    for (auto it = conf.mounts.begin(); it != conf.mounts.end(); ++it)
      if (it->letter == letter) {
        conf.mounts.erase(it);
        break;
      }
    if (!dir.empty()) conf.mounts.push_back({letter, dir, line});
  }

  // One line of [autoexec]; false when it is malformed.
  bool command(const std::string& text) {
    std::string t = text;
    if (!t.empty() && t[0] == '@') t = trim(t.substr(1), kBlanks);
    if (t.empty() || t[0] == '#') return true;
    std::vector<std::string> w;
    if (!split_words(t, w)) return fail("a quote is not closed: " + text);
    // w[0] exists because t is not empty and starts with something other than a blank.
    std::string cmd = lower(w[0]);
    if (cmd == "rem") return true;
    if (cmd == "imgmount") {
      note("imgmount ignored (a disk image is not a drive here): " + text);
      return true;
    }
    if (cmd != "mount") {
      note("ignored: " + text);
      return true;
    }
    std::vector<std::string> args;
    bool unmount = false;
    for (size_t i = 1; i < w.size(); ++i) {
      std::string opt = lower(w[i]);
      // A lone - is taken as an argument, not an option.
      if (opt.size() > 1 && opt[0] == '-') {
        if (opt == "-u") {
          unmount = true;
        } else if (takes_value(opt)) {
          if (i + 1 >= w.size()) return fail("mount option " + w[i] + " needs a value");
          note("mount option " + w[i] + " " + w[i + 1] + " ignored");
          // Steps over the value so that it is not read as an argument.
          ++i;
        } else {
          note("mount option " + w[i] + " ignored");
        }
      } else {
        args.push_back(w[i]);
      }
    }
    if (args.empty()) {
      if (unmount) return fail("mount -u needs a drive letter");
      note("mount without a drive ignored");
      return true;
    }
    const std::string& d = args[0];
    char l = d[0];
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
    if (l < 'A' || l > 'Z' || d.size() > 2 || (d.size() == 2 && d[1] != ':'))
      return fail("not a drive letter: " + d);
    if (unmount) {
      if (args.size() > 1) return fail("mount -u takes only a drive letter");
      set(l, "");
      return true;
    }
    if (args.size() < 2) return fail("mount " + d + " needs a directory");
    if (args.size() > 2) return fail("mount " + d + " has more than one directory (quote a path with blanks)");
    if (args[1].empty()) return fail("mount " + d + " has an empty directory");
    set(l, host_path(args[1], conf_dir, home));
    return true;
  }
};
}  // namespace

DosboxConf parse_dosbox_conf(const std::string& text, const std::string& name, const std::string& conf_dir,
                             const std::string& home) {
  Reader r{.name = name, .conf_dir = conf_dir, .home = home, .conf = {}, .line = 0};
  bool autoexec = false;
  for (const std::string& raw : split_lines(text)) {
    ++r.line;
    std::string t = trim(raw, kBlanks);
    if (t.empty()) continue;
    if (t[0] == '[') {
      // A lone [ fails here too, so the text has at least two characters when the substr below
      // takes off both brackets.
      if (t.back() != ']') {
        r.fail("a section header without ']': " + t);
        break;
      }
      autoexec = lower(trim(t.substr(1, t.size() - 2), kBlanks)) == "autoexec";
      continue;
    }
    // Lines of other sections are passed over unread, so only [autoexec] lines and section headers
    // can make a file malformed.
    if (autoexec && !r.command(t)) break;
  }
  if (!r.conf.error.empty()) r.conf.mounts.clear();
  return r.conf;
}

DosboxConf read_dosbox_conf(const std::string& path) {
  DosboxConf conf;
  // Only a regular file, never waited on (a FIFO), and no bigger than any
  // real configuration: refused at once, before a byte is read.
  bool refused = false;
  int fd = open_without_waiting(path, O_RDONLY, 0, OpenRule{true, true}, &refused);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    conf.error = path + ": cannot read this DOSBox configuration" + (refused ? " (not a regular file)" : "");
    return conf;
  }
  std::string text;
  // A file already too large is refused before reading; the size is tested again afterwards
  // because the file may have grown since fstat.
  bool whole = st.st_size <= kMaxConfBytes && read_all(fd, text, kMaxConfBytes) &&
               text.size() <= static_cast<size_t>(kMaxConfBytes);
  close(fd);
  if (!whole) {
    bool large = st.st_size > kMaxConfBytes || text.size() > static_cast<size_t>(kMaxConfBytes);
    conf.error = path + ": cannot read this DOSBox configuration" + (large ? " (larger than 1 MiB)" : "");
    return conf;
  }
  size_t slash = path.rfind('/');
  // A bare file name gives ".", and /x.conf gives an empty string, which becomes / in the call
  // below.
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "" : path.substr(0, slash));
  const char* home = std::getenv("HOME");
  conf = parse_dosbox_conf(text, path, dir.empty() ? "/" : dir, home && *home ? home : "/");
  std::vector<DosboxMount> kept;
  for (const DosboxMount& m : conf.mounts) {
    struct stat ds {};
    // stat follows symbolic links, so a link to a directory is kept as a mount.
    if (stat(m.dir.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode))
      kept.push_back(m);
    else
      conf.notes.push_back(path + ":" + std::to_string(m.line) + ": not a directory, drive " + m.letter +
                           ": not mapped: " + m.dir);
  }
  conf.mounts = kept;
  return conf;
}
