#include "platform/sets/staging.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/dos/drives.h"
#include "platform/host/child.h"
#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/printable.h"
#include "platform/host/stdin_line.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/sets/durability.h"
#include "platform/sets/job_names.h"
#include "platform/sets/restore_choice.h"

namespace {
struct StagingState {
  int host_fd = -1;   // the directory restored into
  int stage_fd = -1;  // the staging directory in it
  dev_t stage_dev = 0;
  ino_t stage_ino = 0;
  std::string host_target;  // as arj was given it, ending in '/'
  std::string dos_target;   // as the job named it, ending in '\'
  OverwriteQuestions questions{};
};
StagingState g_staging;

volatile sig_atomic_t g_interrupted = 0;  // SIGINT at a question or during the moves
void note_interrupt(int) { g_interrupted = 1; }

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Removes name in dir and everything below it; a link is removed itself,
// never followed.
bool remove_at(int dir, const std::string& name) {
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  int fd = openat(dir, name.c_str(), kDirFlags);
  if (fd < 0) return false;
  fchmod(fd, 0700);  // a read-only directory of the set
  for (const std::string& n : names_in_directory(fd)) remove_at(fd, n);
  close(fd);
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Removes what is below the directory open as fd; false when something is
// left (the reason in errno).
bool empty_directory(int fd) {
  bool all = true;
  for (const std::string& n : names_in_directory(fd))
    if (!remove_at(fd, n)) all = false;
  return all;
}

// Tidies a staging directory a killed job left in the directory open as
// host (dos_dir, ending in '\\', names it), only when it is provably this
// program's: a directory, not a link, owned by this user, holding the
// marker, and still that very directory when it is removed.
bool tidy_leftover_staging(int host, const std::string& dos_dir, std::string& why) {
  std::string named = dos_dir + kStagingName;
  struct stat st {};
  if (fstatat(host, kStagingName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    why = "cannot look at " + named + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string kind = S_ISLNK(st.st_mode)     ? "a symbolic link"
                     : !S_ISDIR(st.st_mode)   ? "not a directory"
                     : st.st_uid != geteuid() ? "a directory of another user"
                                              : "";
  int fd = -1;
  struct stat in {}, marker {};
  if (kind.empty()) {
    fd = openat(host, kStagingName, kDirFlags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
      why = "cannot look into " + named + " (" + std::strerror(errno) + ")";
      return false;
    }
    if (fd < 0 || fstat(fd, &in) != 0 || in.st_dev != st.st_dev || in.st_ino != st.st_ino)
      kind = "replaced while it was looked at";
    else if (fstatat(fd, kStagingMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(marker.st_mode) ||
             marker.st_uid != geteuid())
      kind = "a directory this program did not make";
  }
  if (!kind.empty()) {
    if (fd >= 0) close(fd);
    why = named + " is " + kind + ", not a staging directory this program left; it was left as it is (move it away to "
          "back up or restore here)";
    return false;
  }
  fchmod(fd, 0700);
  bool emptied = empty_directory(fd);
  int err = errno;
  close(fd);
  struct stat now {};
  if (emptied && fstatat(host, kStagingName, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
      now.st_ino == st.st_ino && unlinkat(host, kStagingName, AT_REMOVEDIR) == 0)
    return true;
  if (emptied) err = errno;
  why = "the staging directory " + named + " left by an earlier restore cannot be removed (" + std::strerror(err) + ")";
  return false;
}

std::string dos_name(const std::string& rel) {
  std::string d = g_staging.dos_target + rel;
  std::replace(d.begin(), d.end(), '/', '\\');
  return d;
}

std::string arj_date(time_t t) {
  char buf[32];
  struct tm tm {};
  localtime_r(&t, &tm);
  strftime(buf, sizeof buf, "%y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void say(const std::string& s) { write_all(STDOUT_FILENO, s.data(), s.size()); }

// One staged entry and what becomes of it.
struct Entry {
  std::string name;
  struct stat st {};
  bool dir = false;
  bool move = false;       // goes into place
  bool over = false;       // over a file that is there (the question was answered yes)
  bool skip = false;       // left out, with everything below it (the reason is given)
  bool new_dir = false;    // a directory the host tree lacks: it goes into place whole
  std::vector<Entry> children;
};

void read_staged(int fd, Entry& dir) {
  for (const std::string& n : names_in_directory(fd)) {
    Entry e;
    e.name = n;
    if (fstatat(fd, n.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    e.dir = S_ISDIR(e.st.st_mode);
    if (e.dir) {
      // arj left it with the set's mode, which may keep us out of it: the
      // mode goes onto the directory in the host tree once all is moved
      if (fchmodat(fd, n.c_str(), 0700, 0) != 0) {
        // the open may still work (it is tried all the same)
      }
      int sub = openat(fd, n.c_str(), kDirFlags);
      if (sub >= 0) {
        read_staged(sub, e);
        close(sub);
      }
    }
    dir.children.push_back(std::move(e));
  }
}

// The dates and modes arj gave the directories of e, onto the directory
// open as fd (which holds what e held) and those below it.
void set_directory_attributes(const Entry& e, int fd) {
  for (const Entry& c : e.children) {
    if (!c.dir || c.skip) continue;
    int sub = openat(fd, c.name.c_str(), kDirFlags);
    if (sub < 0) continue;
    set_directory_attributes(c, sub);
    close(sub);
  }
  fchmod(fd, e.st.st_mode & 07777);
  struct timespec times[2] = {e.st.st_atim, e.st.st_mtim};
  futimens(fd, times);
}

struct Mover {
  std::vector<std::string> left;  // reason lines: what was not put in place, and why
  bool always = false;            // 'a' was answered
  bool handed_over = false;
  StagedRestore stop = StagedRestore::in_place;  // set when the questions end it all
  bool no_room = false, io_error = false;

  void leave(const std::string& rel, const std::string& why) { left.push_back(dos_name(rel) + ": " + why); }
  // Every file below e is left, for the same reason.
  void leave_all(Entry& e, const std::string& rel, const std::string& why) {
    e.skip = true;
    if (!e.dir) return leave(rel, why);
    for (Entry& c : e.children) leave_all(c, rel + "/" + c.name, why);
  }

  // A line of standard input, byte by byte (so the rest stays for later
  // questions); false at its end or on a signal.
  bool read_line(std::string& line) {
    LineWait wait;
    wait.stop = [] { return g_interrupted || termination_signal(); };
    wait.stop_first = true;
    wait.poll_ms = 250;  // a signal is seen within a quarter of a second
    StdinLine got = read_stdin_line(line, wait);
    if (got == StdinLine::line) line.pop_back();
    return got == StdinLine::line || got == StdinLine::last_line;  // a last line without its end still counts
  }

  // arj's question for a file that is there; false when the answers end it.
  bool ask(const std::string& rel, const struct stat& staged, const struct stat& there, bool& yes) {
    if (!handed_over) {
      terminal_hand_over();
      handed_over = true;
    }
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, "ARJ %10lld %s, DISK %10lld %s\n", static_cast<long long>(staged.st_size),
                  arj_date(staged.st_mtime).c_str(), static_cast<long long>(there.st_size),
                  arj_date(there.st_mtime).c_str());
    say(sizes);
    say(g_staging.questions.question(printable(g_staging.host_target + rel), there.st_mtime >= staged.st_mtime));
    if (always) {
      say("YES\n");
      yes = true;
      return true;
    }
    bool piped = !isatty(STDIN_FILENO);
    for (std::string line;;) {
      if (!read_line(line)) {
        say("\n");
        if (g_interrupted || termination_signal()) {
          stop = StagedRestore::stopped;
          add_exit_note("the restore was interrupted at a question about " + dos_name(rel) + "; nothing was moved");
        } else {
          stop = StagedRestore::input_ended;
          add_exit_note("standard input ended at the question about " + dos_name(rel) + "; nothing was moved");
        }
        return false;
      }
      switch (g_staging.questions.answer(line)) {
        case 'a':
          always = true;
          [[fallthrough]];
        case 'y':
          if (piped) say("\n");
          yes = true;
          return true;
        case 'n':
          if (piped) say("\n");
          say("Skipped " + printable(rel) + "\n");
          yes = false;
          return true;
        case 'q':
          if (piped) say("\n");
          stop = StagedRestore::stopped;
          add_exit_note("answered Quit at the question about " + dos_name(rel) + "; nothing was moved");
          return false;
        default:
          say("\aYes, No, or Quit? ");
      }
    }
  }

  // A file that is there: replaced or not, by the overwrite rule (ask:
  // arj's question); false when the answers end it.
  size_t kept = 0, restored = 0;  // left as they were; put in place
  bool decide(const std::string& rel, const struct stat& staged, const struct stat& there, bool& yes) {
    switch (restore_choice().rule) {
      case OverwriteRule::ask:
        return ask(rel, staged, there, yes);
      case OverwriteRule::older:
        yes = there.st_mtime < staged.st_mtime;  // arj's "exists" case, never "is same or newer"
        return true;
      case OverwriteRule::never:
        yes = false;
        return true;
      case OverwriteRule::always:
        yes = true;
        return true;
    }
    return true;
  }

  // Files moved in with a directory the host tree lacked.
  static size_t files_below(const Entry& e) {
    size_t n = 0;
    for (const Entry& c : e.children) n += c.dir ? files_below(c) : (c.skip ? 0 : 1);
    return n;
  }

  // Decides what becomes of each entry below dir, asking the questions;
  // host is the host directory it goes to (-1: not there yet). False when
  // the answers end it.
  bool plan(Entry& dir, int host, const std::string& rel) {
    for (Entry& e : dir.children) {
      std::string r = rel.empty() ? e.name : rel + "/" + e.name;
      if (rel.empty() && e.name == kStagingMarker) continue;  // this program's own, never the set's
      if (rel.empty() && same_in_any_case(e.name, "KEEPSAKE.LOG")) {
        leave_all(e, r, "the set's copy was left out: the host directory's own log stays as it is");
        continue;
      }
      if (rel.empty() && job_scratch_name(e.name)) {
        leave_all(e, r, "its name is one of the job's own files, never the user's");
        continue;
      }
      struct stat there {};
      bool present = host >= 0 && fstatat(host, e.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
      if (host >= 0 && !present && errno != ENOENT) {
        leave_all(e, r, std::string("cannot be looked at in the host directory (") + std::strerror(errno) + ")");
        continue;
      }
      if (present && S_ISLNK(there.st_mode)) {
        leave_all(e, r, "a symbolic link stands at " + dos_name(r) + " in the host directory, and is never followed");
        continue;
      }
      if (e.dir) {
        int sub = -1;
        std::string why;
        if (present && !S_ISDIR(there.st_mode)) {
          why = dos_name(r) + " in the host directory is not a directory";
        } else if (present && (sub = openat(host, e.name.c_str(), kDirFlags)) < 0) {
          why = dos_name(r) + " in the host directory cannot be opened (" + std::strerror(errno) + ")";
        }
        if (!why.empty()) {
          leave_all(e, r, why);
          continue;
        }
        e.new_dir = host >= 0 && !present;
        bool go_on = plan(e, sub, r);
        close_fd(sub);
        if (!go_on) return false;
        continue;
      }
      if (present && S_ISDIR(there.st_mode)) {
        leave(r, "a directory of that name is in the host directory");
        continue;
      }
      if (!present) {
        e.move = true;
        continue;
      }
      bool yes = false;
      if (!decide(r, e.st, there, yes)) return false;
      e.move = e.over = yes;
      if (!yes) ++kept;
    }
    return true;
  }

  bool interrupted = false;
  bool stopping() {
    if (!interrupted && (g_interrupted || termination_signal())) {
      add_exit_note("the restore was interrupted while its files were put in place; the files not yet moved were left out");
      interrupted = true;
    }
    return interrupted || no_room;
  }

  // Puts each entry below dir in place, one rename at a time.
  void move(Entry& dir, int stage, int host, const std::string& rel) {
    for (Entry& e : dir.children) {
      if (stopping()) return;
      std::string r = rel.empty() ? e.name : rel + "/" + e.name;
      if (e.skip) continue;
      // a directory the host tree lacks goes in with one rename, with all
      // that arj extracted into it (unless one of that name appeared since)
      if (e.new_dir && renameat2(stage, e.name.c_str(), host, e.name.c_str(), RENAME_NOREPLACE) == 0) {
        note_written_at(host, e.name);
        restored += files_below(e);
        int to = openat(host, e.name.c_str(), kDirFlags);
        if (to >= 0) {
          set_directory_attributes(e, to);
          close(to);
        }
        continue;
      }
      if (e.dir) {
        int from = openat(stage, e.name.c_str(), kDirFlags);
        int to = openat(host, e.name.c_str(), kDirFlags);
        if (to < 0 && errno == ENOENT) {
          if (mkdirat(host, e.name.c_str(), 0700) != 0 && (errno == ENOSPC || errno == EDQUOT)) no_room = true;
          to = openat(host, e.name.c_str(), kDirFlags);
          struct stat st {};
          if (to >= 0 && (fstat(to, &st) != 0 || st.st_uid != geteuid())) close_fd(to);
        }
        if (from < 0 || to < 0) {
          leave_all(e, r, no_room ? "no room on the host drive" : "the host directory changed while the restore ran");
        } else {
          move(e, from, to, r);
          // as arj leaves a directory it extracts (and one that it made)
          fchmod(to, e.st.st_mode & 07777);
          struct timespec times[2] = {e.st.st_atim, e.st.st_mtim};
          futimens(to, times);
        }
        close_fd(from);
        close_fd(to);
        continue;
      }
      if (!e.move) continue;
      int rc = e.over ? renameat(stage, e.name.c_str(), host, e.name.c_str())
                      : renameat2(stage, e.name.c_str(), host, e.name.c_str(), RENAME_NOREPLACE);
      if (rc == 0) {
        note_written_at(host, e.name);
        ++restored;
        continue;
      }
      int err = errno;
      if (err == ENOSPC || err == EDQUOT) no_room = true;
      if (err == EIO) io_error = true;
      leave(r, err == EEXIST ? "a file of that name appeared in the host directory while the restore ran"
                             : std::string("cannot be put in place (") + std::strerror(err) + ")");
    }
  }
};
}  // namespace

std::string restore_count_line(size_t restored, size_t kept, size_t refused) {
  auto files = [](size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
  return files(restored) + " restored, " + files(kept) + " left as they were, " + files(refused) + " refused";
}

std::vector<std::string> staged_entry_names() {
  std::vector<std::string> out;
  if (g_staging.stage_fd < 0) return out;
  // read only: the modes arj gave stay for the mover to read
  auto walk = [&out](auto& self, int fd, const std::string& rel) -> void {
    for (const std::string& n : names_in_directory(fd)) {
      if (rel.empty() && n == kStagingMarker) continue;
      std::string r = rel.empty() ? n : rel + "/" + n;
      out.push_back(r);
      struct stat st {};
      if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      int sub = openat(fd, n.c_str(), kDirFlags);
      if (sub < 0) continue;
      self(self, sub, r);
      close(sub);
    }
  };
  walk(walk, g_staging.stage_fd, "");
  return out;
}

bool remove_leftover_staging(std::string& why) {
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    why = std::string("cannot look for a leftover ") + kStagingName + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string dir = current_dir_text(current_drive());
  if (dir.back() != '\\') dir += '\\';
  bool gone = tidy_leftover_staging(here, dir, why);
  close(here);
  return gone;
}

int begin_staging(const std::string& host_target, const std::string& dos_target, OverwriteQuestions questions,
                  std::string& why) {
  close_fd(g_staging.stage_fd);
  close_fd(g_staging.host_fd);
  g_staging = StagingState{};
  g_staging.questions = questions;
  int host = open(host_target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (host < 0) {
    why = "cannot open " + dos_target + " to restore into (" + std::strerror(errno) + ")";
    return -1;
  }
  int stage = -1;
  struct stat st {};
  std::string named = dos_target + kStagingName;
  // Two descriptors are kept free for the directory and its marker before
  // the directory is made: one that is made is always opened and marked,
  // never left unmarked for want of descriptors.
  int spare[2] = {fcntl(host, F_DUPFD_CLOEXEC, 0), fcntl(host, F_DUPFD_CLOEXEC, 0)};
  int spare_err = errno;
  auto free_spare = [&](int i) { close_fd(spare[i]); };
  if (spare[0] < 0 || spare[1] < 0) {
    why = "cannot make the staging directory " + named + " (" + std::strerror(spare_err) + ")";
  } else if (!tidy_leftover_staging(host, dos_target, why)) {
    // why names what stands there
  } else if (mkdirat(host, kStagingName, 0700) != 0) {
    why = "cannot make the staging directory " + named + " (" + std::strerror(errno) + ")";
  } else if ((free_spare(0), stage = openat(host, kStagingName, kDirFlags)) < 0 || fstat(stage, &st) != 0 ||
             !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || fchmod(stage, 0700) != 0) {
    int err = errno;
    // something else took the name between its making and its opening
    why = stage < 0 && err != ELOOP && err != ENOTDIR && err != ENOENT
              ? "cannot open the staging directory " + named + " (" + std::strerror(err) + ")"
              : "the staging directory " + named + " was replaced as it was made";
    close_fd(stage);
  } else if (int marker = (free_spare(1), openat(stage, kStagingMarker,
                                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
             marker < 0) {
    why = "cannot mark the staging directory " + named + " as this program's (" + std::strerror(errno) + ")";
    close_fd(stage);
    unlinkat(host, kStagingName, AT_REMOVEDIR);  // the one just made, still empty
  } else {
    close(marker);
  }
  free_spare(0);
  free_spare(1);
  if (stage < 0) {
    close(host);
    return -1;
  }
  g_staging.host_fd = host;
  g_staging.stage_fd = stage;
  g_staging.stage_dev = st.st_dev;
  g_staging.stage_ino = st.st_ino;
  g_staging.host_target = host_target;
  g_staging.dos_target = dos_target;
  return stage;
}

StagedRestore finish_staged_restore(bool go_ahead) {
  if (g_staging.stage_fd < 0) return StagedRestore::none;
  StagedRestore result = StagedRestore::not_whole;
  if (!go_ahead) {
    add_exit_note("nothing in " + g_staging.dos_target.substr(0, g_staging.dos_target.size() - 1) +
                  " was changed: the set was not extracted whole");
  } else {
    struct sigaction interrupt {}, old {};
    interrupt.sa_handler = note_interrupt;
    sigemptyset(&interrupt.sa_mask);
    g_interrupted = 0;
    sigaction(SIGINT, &interrupt, &old);
    Entry top;
    read_staged(g_staging.stage_fd, top);
    Mover m;
    bool go = m.plan(top, g_staging.host_fd, "");
    if (m.handed_over) terminal_take_back();
    if (go) m.move(top, g_staging.stage_fd, g_staging.host_fd, "");
    sigaction(SIGINT, &old, nullptr);
    if (!go) {
      result = m.stop;
    } else {
      size_t shown = std::min<size_t>(m.left.size(), 10);
      for (size_t i = 0; i < shown; ++i) add_exit_note("not restored: " + m.left[i]);
      if (m.left.size() > shown) add_exit_note("and " + std::to_string(m.left.size() - shown) + " more not restored");
      add_exit_note(restore_count_line(m.restored, m.kept, m.left.size()));
      result = m.no_room        ? StagedRestore::no_room
               : m.io_error     ? StagedRestore::failed
               : m.interrupted  ? StagedRestore::stopped
               : !m.left.empty() ? StagedRestore::some_left
                                 : StagedRestore::in_place;
    }
    g_interrupted = 0;
  }
  // what is left of the staging directory goes, but only while its name
  // is still that very directory
  for (const std::string& n : names_in_directory(g_staging.stage_fd)) remove_at(g_staging.stage_fd, n);
  struct stat st {};
  if (fstatat(g_staging.host_fd, kStagingName, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == g_staging.stage_dev &&
      st.st_ino == g_staging.stage_ino)
    unlinkat(g_staging.host_fd, kStagingName, AT_REMOVEDIR);
  close_fd(g_staging.stage_fd);
  close_fd(g_staging.host_fd);
  g_staging = StagingState{};
  return result;
}
