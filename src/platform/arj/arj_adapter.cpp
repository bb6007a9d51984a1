#include "platform/arj/arj_adapter.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/arj/arj_command_shape.h"
#include "platform/arj/exclusion_list.h"
#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/probe_files.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_lock.h"
#include "platform/sets/leftovers.h"
#include "platform/sets/staging.h"
#include "platform/sets/tree_check.h"
#include "platform/sets/volume_set.h"

namespace {
struct AdapterState {
  ChildResult last;  // arj's own result, before it is read as DOS ARJ's
};
AdapterState g_adapter;
constexpr off_t kMaxListBytes = 16 << 20;

// A DOS path as a host path, as the archiver takes it: existing components
// found without regard to case, missing ones kept as written; a trailing
// separator is kept.
bool host_path_for(const std::string& dos, std::string& host, std::string& why) {
  DosPath p = resolve_dos_path(dos, PathRule::lenient);
  if (p.error) {
    why = p.drive ? std::string("drive ") + p.drive + ": is not mapped (" + dos + ")" : "no such drive in " + dos;
    return false;
  }
  host = p.host;
  if (p.trailing_separator && host.back() != '/') host += '/';
  return true;
}

// The user's DOS list (CR LF, backslashes) as arj on Linux reads it; out
// is left empty when there is no list (nothing is excluded, as a note says).
bool convert_list(const std::string& dos, ConvertedLists& lists, std::string& out, std::string& why) {
  std::string host;
  if (!host_path_for(dos, host, why)) return false;
  // the user's list may be anything: never wait on a FIFO, never read a
  // device, never more than a real list ever holds
  ExclusionListState list = open_exclusion_list(dos);
  if (list.state == ExclusionList::missing) {
    add_exit_note("there is no " + exclusion_list_name(dos, list) + ": nothing was excluded");
    out.clear();
    return true;
  }
  if (list.state == ExclusionList::unusable) {
    why = exclusion_list_name(dos, list) + " cannot be used as the exclusion list: " + list.why;
    return false;
  }
  std::string text;
  bool small = read_all(list.fd, text, kMaxListBytes) && text.size() <= static_cast<size_t>(kMaxListBytes);
  close(list.fd);
  if (!small) {
    why = exclusion_list_name(dos, list) + " cannot be used as the exclusion list: it could not be read whole";
    return false;
  }
  std::string conv;
  for (char c : text) {
    if (c == '\r') continue;
    conv += c == '\\' ? '/' : c;
  }
  int fd = memfd_create("exclude.lst", 0);  // arj inherits it
  if (fd >= 0) lists.fds.push_back(fd);
  if (fd < 0 || write_all(fd, conv.data(), conv.size()) != conv.size() || access("/proc/self/fd", X_OK) != 0) {
    why = "cannot hand a converted copy of " + dos + " to arj";
    return false;
  }
  out = "/proc/self/fd/" + std::to_string(fd);
  lists.texts.push_back(std::move(conv));
  return true;
}

// arj's exit codes, in arj's own words.
const char* arj_exit_meaning(int code) {
  static const char* const kMeanings[] = {
      "success", "warning", "fatal error", "CRC error", "ARJ-SECURITY error", "disk full or write error",
      "cannot open archive or file", "simple user error (bad parameters)", "not enough memory", "not an ARJ archive",
      "XMS memory error", "user control break", "too many chapters"};
  if (code >= 0 && code < static_cast<int>(sizeof kMeanings / sizeof kMeanings[0])) return kMeanings[code];
  return "an exit code arj does not document";
}

std::string how_arj_ended(const ChildResult& r) {
  if (r.signal) return "arj was ended by signal " + std::to_string(r.signal) + " (counted as a fatal error)";
  return "arj exited with code " + std::to_string(r.exit_code) + " (" + arj_exit_meaning(r.exit_code) + ")";
}

// Runs arj on host arguments. An extract goes into a staging directory of
// its target, never into the target itself (the staging module puts the
// files in place once the job has seen the outcome): arj starts in that
// directory, given as a descriptor that no rename or link can redirect,
// and extracts into "./". Its questions get one piped line each, in a
// backup as in a restore: arj never takes the answers meant for later.
ChildResult run_archiver(std::vector<std::string> host_args, int stage_fd) {
  ChildOptions options;
  options.feed_answers = true;
  if (stage_fd >= 0) {
    host_args.back() = "./";
    options.dir_fd = stage_fd;
  }
  ChildResult r = run_child("arj", host_args, options);
  if (r.started && (r.exit_code != 0 || r.signal)) add_exit_note(how_arj_ended(r));
  if (stage_fd >= 0) staging_extraction_ended(r.started && r.exit_code == 0 && !r.signal && !termination_signal());
  return r;
}

// DOS ARJ's ladder reads 9 and up as "not enough memory"; Debian's arj
// means other things by 9, 11 and 12 (not an ARJ archive, a user break,
// too many chapters), all of them fatal to the job.
ChildResult as_dos_arj(ChildResult r) {
  if (r.started && !r.signal && (r.exit_code == 9 || r.exit_code == 11 || r.exit_code == 12)) r.exit_code = 2;
  return r;
}

// What arj will not store whole of the tree it is about to back up, named
// in the reason lines; true when there is any. resource_errno is set when
// the tree could not be checked whole for want of descriptors or memory.
bool report_what_arj_cannot_keep(const std::vector<std::string>& host_args, const ConvertedLists& lists,
                                 int& resource_errno) {
  std::vector<std::string> patterns;
  for (const std::string& a : host_args)
    if (a.rfind("-x", 0) == 0 && a.rfind("-x!", 0) != 0) patterns.push_back(a.substr(2));
  for (const std::string& text : lists.texts)
    for (const std::string& p : arj_list_patterns(text)) patterns.push_back(p);
  TreeCheck tc = entries_arj_cannot_keep(current_dir_host(current_drive()), patterns);
  resource_errno = tc.resource_errno;
  std::string dir = current_dir_text(current_drive());
  if (dir.back() != '\\') dir += '\\';
  for (const UnkeptEntry& e : tc.entries)
    add_exit_note("arj will not keep " + dir + e.path + " whole (" + unkept_kind_text(e.kind) + ")");
  if (tc.count > tc.entries.size())
    add_exit_note("... and " + std::to_string(tc.count - tc.entries.size()) + " more entries arj will not keep whole");
  return tc.count > 0;
}

// arj's work directory for one backup: made fresh by this job inside the
// directory the command line names (-w), mode 0700, locked while the job
// uses it, and removed afterwards; two jobs never share arj's work file.
constexpr const char* kWorkPrefix = "keepsake-arj-";

struct WorkDir {
  std::string path;  // the host path, ending in '/'
  std::string name;  // its name in the directory named
  int lock = -1;     // the directory, locked: a later job sees it is in use
  WorkDir() = default;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() {
    if (path.empty()) return;
    if (!remove_tree(path.substr(0, path.size() - 1)))
      add_exit_note("arj's work directory " + path + " could not be removed (" + std::strerror(errno) + ")");
    if (lock >= 0) close(lock);
  }
};

// Removes the work directories that jobs which are gone (killed: their
// lock is free) left in dir: only directories of this user, never a link.
void tidy_old_work_dirs(const std::string& dir) {
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  for (const std::string& n : names_in_directory(d)) {
    if (n.rfind(kWorkPrefix, 0) != 0) continue;
    int f = openat(d, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (f < 0) continue;
    bool ours = fstat(f, &st) == 0 && st.st_uid == geteuid();
    bool gone = ours && !directory_in_use(f);
    close(f);
    if (gone) remove_tree(dir + (dir.back() == '/' ? "" : "/") + n);
  }
  close(d);
}

bool make_work_dir(const std::string& dir, const std::string& dos, WorkDir& w, std::string& why) {
  tidy_old_work_dirs(dir);
  std::string tmpl = dir + (dir.back() == '/' ? "" : "/") + kWorkPrefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {  // made exclusively, mode 0700
    why = "cannot make a work directory for arj in " + dos + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string made = buf.data();
  int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int err = errno;
  if (fd >= 0) {
    w.lock = lock_own_directory(fd);
    err = errno;
    close(fd);
  }
  if (w.lock < 0) {
    rmdir(made.c_str());
    why = "cannot use a work directory for arj in " + dos + " (" + std::strerror(err) + ")";
    return false;
  }
  // a later job's tidy may have taken it between its making and its lock
  struct stat held {}, named {};
  if (fstat(w.lock, &held) != 0 || lstat(made.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(w.lock);
    w.lock = -1;
    why = "the work directory for arj in " + dos + " went away as it was made";
    return false;
  }
  w.path = made + "/";
  w.name = made.substr(made.find_last_of('/') + 1);
  return true;
}

// Watches the top of the tree while arj archives it, for the job's own
// names that never stand there then (the batch file and the log do, and
// are excluded by name): any that is made or moved in meanwhile, even one
// gone again before arj ends, is not this job's. An inotify watch on the
// current directory sees each; where none can be had, what stands at the
// end is compared with what stood at the start.
class TopWatch {
 public:
  TopWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, ".", IN_CREATE | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
    before_ = standing();
  }
  ~TopWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TopWatch(const TopWatch&) = delete;
  TopWatch& operator=(const TopWatch&) = delete;

  // The first such name that stands there at the start and is another
  // user's or a link (the job removed or refused its own leftovers
  // before), or "".
  std::string foreign() const {
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return "";
    std::string found;
    for (const auto& e : before_) {
      struct stat st {};
      if (fstatat(here, std::get<0>(e).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          (S_ISLNK(st.st_mode) || st.st_uid != geteuid())) {
        found = std::get<0>(e);
        break;
      }
    }
    close(here);
    return found;
  }

  // The first such name that appeared since the start, "*" when too much
  // happened there to tell, or "".
  std::string appeared() {
    if (fd_ >= 0) {
      alignas(inotify_event) char buf[16384];
      for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
        for (ssize_t off = 0; off < n;) {
          auto* e = reinterpret_cast<inotify_event*>(buf + off);
          off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          if (e->mask & IN_Q_OVERFLOW) return "*";
          if (e->len && watched(e->name)) return e->name;
        }
    }
    for (const auto& e : standing())
      if (std::find(before_.begin(), before_.end(), e) == before_.end()) return std::get<0>(e);
    return "";
  }

 private:
  using Standing = std::vector<std::tuple<std::string, dev_t, ino_t>>;
  int fd_ = -1;
  Standing before_;

  static bool watched(std::string_view n) {
    return job_scratch_name(n) && !same_in_any_case(n, "TEMPWORK.BAT") && !same_in_any_case(n, "KEEPSAKE.LOG");
  }
  // The watched names standing in the current directory: name, device, inode.
  static Standing standing() {
    Standing found;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return found;
    // from the listing the tree check and the name lookups keep: the host
    // directory is read once per job
    directory_entries(here, current_dir_host(current_drive()), [&](const std::string& n, unsigned char) {
      struct stat st {};
      if (watched(n) && fstatat(here, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        found.emplace_back(n, st.st_dev, st.st_ino);
    });
    close(here);
    return found;
  }
};

void refuse(const std::string& why) {
  print_text("Bad command or file name", true);
  add_exit_note("arj was not started: " + why);
}
}  // namespace

std::string top_level_dot_name(const std::string& dir) {
  return least_name_where(dir, [](std::string_view n) { return n[0] == '.'; });
}

ConvertedLists::~ConvertedLists() {
  for (int fd : fds) close(fd);
}

bool arj_host_arguments(const std::vector<std::string>& dos_args, ConvertedLists& lists,
                        std::vector<std::string>& host_args, std::string& why) {
  host_args.clear();
  bool command_seen = false, archive_seen = false;
  for (const std::string& a : dos_args) {
    std::string h;
    if (!command_seen && !a.empty() && a[0] != '-') {
      host_args.push_back(a);
      host_args.push_back("-h*");  // match names without regard to case, as DOS ARJ did
      command_seen = true;
      continue;
    }
    // A backup writes its set into the new set's directory that the job
    // made beside the root of the target ("A:\keepsake.000" there).
    if (command_seen && !archive_seen && !a.empty() && a[0] != '-') {
      archive_seen = true;
      std::string in_new_set;
      if (same_in_any_case(host_args[0], "a") && a.size() == 15 && a[1] == ':' && a[2] == '\\' &&
          is_volume_name(a.substr(3)))
        in_new_set = new_set_volume_path(ucase(a.substr(0, 1))[0], a.substr(3));
      if (!in_new_set.empty()) {
        host_args.push_back(in_new_set);
        continue;
      }
    }
    if (a.rfind("-x!", 0) == 0) {
      if (!convert_list(a.substr(3), lists, h, why)) return false;
      if (!h.empty()) host_args.push_back("-x!" + h);
    } else if (a.rfind("-ji", 0) == 0 || a.rfind("-w", 0) == 0) {
      size_t n = a[1] == 'j' ? 3 : 2;
      if (!host_path_for(a.substr(n), h, why)) return false;
      struct stat st {};
      // arj appends to its index: never through a link, never into a FIFO or device
      if (n == 3 && lstat(h.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = a.substr(n) + (S_ISLNK(st.st_mode) ? " is a link" : " is not a regular file");
        return false;
      }
      host_args.push_back(a.substr(0, n) + h);
    } else if (a.rfind("-x", 0) == 0) {
      std::string pattern = a;
      std::replace(pattern.begin(), pattern.end(), '\\', '/');
      host_args.push_back(pattern);
    } else if (!a.empty() && a[0] == '-') {
      host_args.push_back(a);
    } else {
      if (!host_path_for(a, h, why)) return false;
      host_args.push_back(h);
    }
  }
  // The job's own batch file never goes into the set. It is the only
  // scratch file there while arj runs: TEST.TMP and any leftover TEMP.$$$
  // are gone by then, and arj matches a name without a path in every
  // directory, so excluding those would only drop the user's own files of
  // those names from the subdirectories.
  if (!host_args.empty() && same_in_any_case(host_args[0], "a")) {
    host_args.push_back("-xTEMPWORK.BAT");
    // The probe files this run made below the tree, each by its own path
    // (a '%', which arj must never see, matched as any one character).
    for (std::string rel : probe_files_below(current_dir_host(current_drive()))) {
      std::replace(rel.begin(), rel.end(), '%', '?');
      host_args.push_back("-x" + rel);
    }
    // Whatever stands at one of the job's own names at the top of the tree
    // (a directory another user planted there, with all it holds), its
    // contents never go into the set. A pattern with a '/' matches from
    // the top of the tree only: the same names in a subdirectory, and what
    // they hold, are the user's and stay in the set.
    for (const std::string& n : job_scratch_names()) {
      host_args.push_back("-x" + n + "/*");
      host_args.push_back("-x" + n + "/*/*");
    }
  }
  return true;
}

const ChildResult& last_arj_run() { return g_adapter.last; }

ChildResult run_arj(const std::vector<std::string>& dos_args) {
  g_adapter.last = ChildResult{};
  ChildResult r;
  if (std::string shape_why; !arj_command_shape_ok(dos_args, shape_why)) {
    refuse(shape_why);
    return r;
  }
  std::string command = dos_args.empty() ? "" : dos_args[0];
  if (same_in_any_case(command, "a")) {
    std::string dot = top_level_dot_name(current_dir_host(current_drive()));
    if (!dot.empty()) {
      refuse("the directory to back up holds \"" + dot +
             "\" at its top level, and arj would hang on it; move it into a subdirectory");
      return r;
    }
  }
  ConvertedLists lists;
  std::vector<std::string> host_args;
  std::string why;
  if (!arj_host_arguments(dos_args, lists, host_args, why)) {
    refuse(why);
  } else if (!arj_arguments_free_of_percent(host_args, why)) {
    refuse(why);
  } else if (int stage = -1; same_in_any_case(host_args[0], "x") &&
             (stage = begin_staging(host_args.back(), dos_args.back(), why)) < 0) {
    refuse(why);
  } else {
    bool backup = same_in_any_case(command, "a");
    WorkDir work;
    if (backup) {
      for (std::string& a : host_args) {
        if (a.rfind("-w", 0) != 0) continue;
        std::string dos_w;
        for (const std::string& d : dos_args)
          if (d.rfind("-w", 0) == 0) dos_w = d.substr(2);
        if (!make_work_dir(a.substr(2), dos_w, work, why)) {
          refuse(why);
          return r;
        }
        a = "-w" + work.path;
      }
      if (!work.name.empty()) {  // in the tree itself when the host directory is the drive's root
        host_args.push_back("-x" + work.name);
        host_args.push_back("-x" + work.name + "/*");
      }
    }
    int short_of = 0;
    bool unkept = backup && report_what_arj_cannot_keep(host_args, lists, short_of);
    if (short_of) {
      refuse("the tree " + current_dir_text(current_drive()) + " could not be checked (" + std::strerror(short_of) + ")");
      return r;
    }
    std::optional<TopWatch> watch;
    if (backup) watch.emplace();
    if (std::string foreign; watch && !(foreign = watch->foreign()).empty()) {
      std::string dir = current_dir_text(current_drive());
      if (dir.back() != '\\') dir += '\\';
      refuse(dir + foreign + " is not a file of this job's, and its name is the job's own; move it away");
      return r;
    }
    new_set_inherited(true);  // arj writes the new set through the directory's descriptor
    r = run_archiver(host_args, stage);
    new_set_inherited(false);
    g_adapter.last = r;
    r = as_dos_arj(r);
    // a name of the job's own that appeared at the top of the tree while
    // arj ran is not the user's: a set that may hold it is no set
    if (std::string planted; backup && r.started && !r.signal && r.exit_code < 2 &&
                             !(planted = watch->appeared()).empty()) {
      std::string dir = current_dir_text(current_drive());
      if (dir.back() != '\\') dir += '\\';
      add_exit_note(planted == "*" ? "too many names were made in " + dir +
                                         " while arj ran to tell that none is the job's own: the new set is not kept"
                                   : dir + planted + " appeared while arj ran and is not this job's: the new set is not kept");
      r.exit_code = 2;
    }
    // a set that lacks part of the tree is no clean success
    if (unkept && r.started && !r.signal && r.exit_code == 0) r.exit_code = 1;
    // only a missing or unrunnable program is a question of installing it
    bool missing = r.spawn_errno == ENOENT || r.spawn_errno == EACCES || r.spawn_errno == ENOEXEC;
    if (!r.started)
      refuse("arj cannot be run (" + std::string(std::strerror(r.spawn_errno)) + ")" + (missing ? "; is it installed?" : ""));
  }
  return r;
}
