#include "platform/cli/dosbox_conf.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "platform/host/host_io.h"
#include "platform/runtime/text.h"

namespace {
const char* const kBlanks = " \t\r";  // around words and lines of a configuration file
constexpr off_t kMaxConfBytes = 1 << 20;  // real ones hold a few tens of kB

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Splits a command line on blanks; double quotes keep blanks inside a word,
// and a quote left open runs to the end of the line. Redirections outside
// quotes (">", ">>", "<", each with its file) are left out, as the shell
// takes them off before the command sees its words.
std::vector<std::string> command_words(const std::string& s) {
  std::vector<std::string> words;
  std::string w;
  bool in_word = false, quoted = false, redirect = false;
  auto end_word = [&] {
    if (in_word && !redirect) words.push_back(w);
    if (in_word) redirect = false;  // the redirection's file is this word
    w.clear();
    in_word = false;
  };
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      end_word();
    } else if (!quoted && (c == '>' || c == '<')) {
      end_word();
      redirect = true;  // a second '>' of ">>" changes nothing
    } else {
      w += c;
      in_word = true;
    }
  }
  end_word();
  return words;
}

// The command a word runs: "mount", "MOUNT.COM" and "Z:\MOUNT" are all
// DOSBox's mount program.
std::string command_name(const std::string& word) {
  std::string n = lower(word);
  size_t cut = n.find_last_of("\\:");
  if (cut != std::string::npos) n = n.substr(cut + 1);
  if (n.size() > 4 && n.compare(n.size() - 4, 4, ".com") == 0) n.resize(n.size() - 4);
  return n;
}

// mount and imgmount options that take a value
bool takes_value(const std::string& opt) {
  for (const char* o : {"-t", "-label", "-freesize", "-size", "-usecd", "-fs"})
    if (opt == o) return true;
  return false;
}

// "c", "C" or "c:" as the letter; 0 for any other word
char drive_letter(const std::string& d) {
  if (d.empty() || d.size() > 2 || (d.size() == 2 && d[1] != ':')) return 0;
  char l = d[0];
  if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
  return l >= 'A' && l <= 'Z' ? l : 0;
}

// As DOSBox 0.74's mount takes a directory: "~" and "~/..." under home,
// "~user/..." under that user's home directory (an unknown user's stays as
// written), anything not absolute then relative to DOSBox's working
// directory (not the configuration's); ".." is left to the file system.
std::string host_path(const std::string& p, const std::string& working_dir, const std::string& home) {
  std::string r = p;
  if (p == "~" || p.rfind("~/", 0) == 0) {
    r = home + p.substr(1);
  } else if (!p.empty() && p[0] == '~') {
    size_t end = p.find('/');
    std::string user = p.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (const passwd* pw = getpwnam(user.c_str()); pw && pw->pw_dir)
      r = pw->pw_dir + (end == std::string::npos ? std::string() : p.substr(end));
  }
  if (r.empty() || r[0] != '/') {
    std::string base = working_dir.empty() ? std::string(".") : working_dir;
    r = base + (base.back() == '/' ? "" : "/") + r;
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// What holds a drive letter while the section runs.
struct Slot {
  enum Kind { free, directory, image, dosbox } kind = free;
  int line = 0;
};

struct Reader {
  const std::string& name;
  const std::string& working_dir;
  const std::string& home;
  const std::function<bool(const std::string&)>& is_directory;
  DosboxConf conf;
  std::array<Slot, 26> slots{};
  int line = 0;

  std::string where() const { return name + ":" + std::to_string(line) + ": "; }
  void note(const std::string& s) { conf.notes.push_back(where() + s); }
  Slot& slot(char letter) { return slots[static_cast<size_t>(letter - 'A')]; }

  // Splits the words after the command into options and the rest. No
  // option changes which directory a drive is, so none gets a note.
  std::vector<std::string> operands(const std::vector<std::string>& w, bool* unmount) {
    std::vector<std::string> args;
    for (size_t i = 1; i < w.size(); ++i) {
      std::string opt = lower(w[i]);
      if (opt.size() > 1 && opt[0] == '-') {
        if (opt == "-u" && unmount) {
          *unmount = true;
        } else if (takes_value(opt) && i + 1 < w.size()) {
          ++i;  // its value; no option changes where a drive is, so none gets a note
        }
      } else {
        args.push_back(w[i]);
      }
    }
    return args;
  }

  // A letter mounted before: the first mount of a letter wins, as in DOSBox.
  bool already_mounted(char l, const std::string& drive, const char* command, const std::string& text) {
    const Slot& taken = slot(l);
    if (taken.kind == Slot::free) return false;
    note("drive " + drive + " is already mounted" +
         (taken.kind == Slot::dosbox ? std::string(" (DOSBox's own drive)")
                                     : " (line " + std::to_string(taken.line) + ")") +
         ", this " + command + " is passed over: " + text);
    return true;
  }

  // "imgmount a floppy.img -t floppy": a floppy image is a drive (FAT media,
  // read and written through mtools). DOSBox 0.74 takes one image per
  // floppy line ("Using multiple files is only supported for cue/iso
  // images"); an image of another type (iso, hdd) is passed over.
  void imgmount(const std::string& text, const std::vector<std::string>& w) {
    std::string type;
    std::vector<std::string> args;
    for (size_t i = 1; i < w.size(); ++i) {
      std::string opt = lower(w[i]);
      if (opt.size() > 1 && opt[0] == '-') {
        if (takes_value(opt) && i + 1 < w.size()) {
          if (opt == "-t") type = lower(w[i + 1]);
          ++i;
        }
      } else {
        args.push_back(w[i]);
      }
    }
    char l = args.empty() ? 0 : drive_letter(args[0]);
    if (type != "floppy" || !l || args.size() < 2) {
      note("imgmount ignored (only a floppy image, imgmount A: FILE -t floppy, is a drive here): " + text);
      // an image on a free letter takes it (a drive number, "imgmount 2 ...", takes none)
      if (l && slot(l).kind == Slot::free && args.size() >= 2) slot(l) = {Slot::image, line};
      return;
    }
    std::string drive = std::string(1, l) + ":";
    if (args.size() > 2) {
      note("imgmount " + drive + " of several floppy images passed over (DOSBox takes several files only for " +
           "cue/iso images; one imgmount line per floppy image): " + text);
      return;
    }
    if (already_mounted(l, drive, "imgmount", text)) return;
    slot(l) = {Slot::image, line};
    conf.mounts.push_back({l, host_path(args[1], working_dir, home), line, true});
  }

  void mount(const std::string& text, const std::vector<std::string>& w) {
    bool unmount = false;
    std::vector<std::string> args = operands(w, &unmount);
    if (args.empty()) {
      // "mount" alone lists the drives; "mount -u" without a letter does nothing
      if (unmount) note("mount -u without a drive letter passed over: " + text);
      return;
    }
    char l = drive_letter(args[0]);
    if (!l) {
      note("not a drive letter, line passed over: " + text);
      return;
    }
    std::string drive = std::string(1, l) + ":";
    if (unmount) {
      if (slot(l).kind == Slot::dosbox) {
        note("drive " + drive + " is DOSBox's own drive, mount -u passed over: " + text);
        return;
      }
      if (slot(l).kind == Slot::directory || slot(l).kind == Slot::image)
        std::erase_if(conf.mounts, [l](const DosboxMount& m) { return m.letter == l; });
      slot(l) = {};
      return;
    }
    if (args.size() < 2 || args[1].empty()) {
      note("mount " + drive + " without a directory passed over: " + text);
      return;
    }
    if (already_mounted(l, drive, "mount", text)) return;
    std::string dir = host_path(args[1], working_dir, home);
    if (is_directory && !is_directory(dir)) {
      note("not a directory, drive " + drive + " not mapped: " + dir);
      return;
    }
    slot(l) = {Slot::directory, line};
    conf.mounts.push_back({l, dir, line, false});
    if (args.size() > 2) {
      std::string rest;
      for (size_t i = 2; i < args.size(); ++i) rest += " " + args[i];
      note("mount " + drive + " " + dir + ": the words after the directory are ignored (quote a path with blanks):" +
           rest);
    }
  }

  // One line of [autoexec].
  void command(const std::string& text) {
    std::string t = text;
    if (!t.empty() && t[0] == '@') t = trim(t.substr(1), kBlanks);
    if (t.empty() || t[0] == '#') return;
    std::vector<std::string> w = command_words(t);
    if (w.empty()) return;
    std::string cmd = command_name(w[0]);
    if (cmd == "imgmount") imgmount(text, w);
    if (cmd == "mount") mount(text, w);
  }
};
}  // namespace

DosboxConf parse_dosbox_conf(const std::string& text, const std::string& name, const std::string& working_dir,
                             const std::string& home, const std::function<bool(const std::string&)>& is_directory) {
  Reader r{.name = name, .working_dir = working_dir, .home = home, .is_directory = is_directory, .conf = {}, .slots = {},
           .line = 0};
  r.slot('Z') = {Slot::dosbox, 0};
  bool autoexec = false;
  for (const std::string& raw : split_lines(text)) {
    ++r.line;
    std::string t = trim(raw, kBlanks);
    if (t.empty()) continue;
    if (t[0] == '[') {
      if (t.back() != ']') {
        r.conf.error = r.where() + "a section header without ']': " + t;
        break;
      }
      autoexec = lower(trim(t.substr(1, t.size() - 2), kBlanks)) == "autoexec";
      continue;
    }
    if (autoexec) r.command(t);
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
  bool whole = st.st_size <= kMaxConfBytes && read_all(fd, text, kMaxConfBytes) &&
               text.size() <= static_cast<size_t>(kMaxConfBytes);
  close(fd);
  if (!whole) {
    bool large = st.st_size > kMaxConfBytes || text.size() > static_cast<size_t>(kMaxConfBytes);
    conf.error = path + ": cannot read this DOSBox configuration" + (large ? " (larger than 1 MiB)" : "");
    return conf;
  }
  // DOSBox resolves a relative mount against its working directory, which
  // is this process's now (before the interpreter moves it)
  char cwd[PATH_MAX];
  std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  const char* home = std::getenv("HOME");
  auto is_directory = [](const std::string& d) {
    struct stat ds {};
    return stat(d.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode);
  };
  return parse_dosbox_conf(text, path, dir, home && *home ? home : "/", is_directory);
}

std::string dosbox_own_conf_path() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  std::string h = home;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return (h == "/" ? "" : h) + "/.dosbox/dosbox-0.74-3.conf";
}
