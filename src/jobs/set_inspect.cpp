#include "jobs/set_inspect.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/arj/arj_report.h"
#include "platform/dos/drives.h"
#include "platform/host/child.h"
#include "platform/host/held_signal.h"
#include "platform/host/host_io.h"
#include "platform/host/printable.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/sets/job_lock.h"
#include "platform/sets/volume_set.h"

namespace {
struct Verdict {
  int status = kExitOk;
  std::string text;  // "The set on A: is ..." (empty only while undecided)
};

// The set on the drive, locked and found, ready for arj; or the verdict
// that keeps arj from starting.
struct Prepared {
  VolumeSet set;
  Verdict refused;
  bool ready = false;
};

std::string drive_text(char drive) { return std::string(1, drive) + ":"; }

Prepared prepare(char drive) {
  Prepared p;
  std::string why;
  std::string d = drive_text(drive);
  if (!lock_job_directories({d}, why)) {
    p.refused = {kExitBusy, why};
    return p;
  }
  if (!drive_mapped(drive)) {
    p.refused = {kExitNoSet, "There is no set on " + d + " (drive " + d + " is not mapped)."};
    return p;
  }
  // FAT media: the volumes are copied off them first, and read there
  if (!media_stage(drive, MediaUse::inspect, media_inspection_root(), why)) {
    p.refused = {kExitNoSet, "There is no set that can be read on " + d + ": " + why + "."};
    return p;
  }
  if (std::string left = target_bookkeeping_state(drive); !left.empty()) add_exit_note(left);
  if (!find_volume_set(drive, p.set, why)) {
    bool unreadable = why.rfind("cannot open drive", 0) == 0;
    p.refused = {unreadable ? kExitNoSet : kExitSetDamaged,
                 (unreadable ? "There is no set that can be read on " + d + ": " : "The set on " + d + " cannot be read: ") +
                     why + "."};
    return p;
  }
  if (p.set.names.empty()) {
    p.refused = {kExitNoSet, "There is no set on " + d + " (no keepsake.000 in " + d + "\\)."};
    return p;
  }
  if (p.set.names[0].substr(9) != "000") {
    p.refused = {kExitVolumeMissing, "The set on " + d + " is not whole: " + d + "\\keepsake.000 is missing."};
    return p;
  }
  p.ready = true;
  return p;
}

// arj's arguments: the command, then switches that make its output the
// same whatever the user's ARJ_SW or arj.cfg say (-+), multi-volume (-v),
// and the first volume by its host path.
std::vector<std::string> arj_args(const char* command, const VolumeSet& set) {
  std::vector<std::string> a = {command, "-+", "-v"};
  // every volume on the drive at once: nothing to wait for between them.
  // Only the first there: one disk at a time, and arj asks for the next.
  if (set.names.size() > 1) a.push_back("-jyv");
  // no progress indicator: fewer writes for arj to make
  if (std::strcmp(command, "t") == 0) a.push_back("-i");
  // dates with their century told apart (2070 on with a third digit)
  if (std::strcmp(command, "v") == 0) a.push_back("-2k1");
  a.push_back(set.dir + "/" + set.names[0]);
  return a;
}

// arj's standard output, written into a pipe and read from here while arj
// runs. arj writes a few bytes at a time, unbuffered: the reader never
// waits on the pipe (that would wake it at each write) but takes what is
// there every few milliseconds, so each write costs arj what it costs
// into /dev/null. A line left unended and unchanged for a while is one of
// arj's questions: it goes to standard error, for the person who answers
// it on standard input, with arj's "Can't open ..." before it when the
// disk asked for was not there. For a listing, each volume arj announces
// has its names read from its headers while it is there.
struct Follow {
  int fd = -1;       // the pipe's reading end, not blocking
  int done_fd = -1;  // an eventfd: readable once arj has ended
  std::atomic<bool> done{false};
  std::string out;
  bool want_names = false;
  size_t scanned = 0;  // of out, the lines looked at for volumes
  std::vector<AnnouncedVolume> volumes;
};

// The volumes announced in the lines of out ended since the last look.
void read_announced_names(Follow& f) {
  static const std::string_view kAnnounce = "Processing archive: ";
  for (size_t nl; (nl = f.out.find('\n', f.scanned)) != std::string::npos; f.scanned = nl + 1) {
    std::string_view line = std::string_view(f.out).substr(f.scanned, nl - f.scanned);
    size_t at = line.find(kAnnounce);
    if (at == std::string_view::npos) continue;
    std::string path;
    for (char c : line.substr(at + kAnnounce.size()))
      if (c != '\r' && c != '\a') path += c;
    if (path.empty()) continue;
    if (path[0] != '/') path = "/" + path;  // arj runs from the root directory
    AnnouncedVolume v;
    v.line_at = f.scanned;
    v.read = read_arj_names(path, v.comment, v.names);
    f.volumes.push_back(std::move(v));
  }
}

void follow(Follow& f) {
  size_t shown = 0;  // of out, what is on the screen or need not be
  size_t asked = 0;  // where the last question shown ended
  int still = 0;     // polls without news
  char buf[65536];
  for (;;) {
    bool finished = f.done.load();
    ssize_t n;
    while ((n = read(f.fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      f.out.append(buf, static_cast<size_t>(n));
      still = 0;
    }
    if (f.want_names) read_announced_names(f);
    if (finished) break;
    size_t line_start = f.out.rfind('\n');
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    if (line_start > shown) shown = line_start;
    if (shown < f.out.size() && is_arj_prompt(std::string_view(f.out).substr(shown)) && ++still >= 30) {
      std::string say;
      for (size_t at = f.out.find("Can't open ", asked); at != std::string::npos && at < shown;
           at = f.out.find("Can't open ", at + 1)) {
        size_t e = f.out.find('\n', at);
        say += f.out.substr(at, e == std::string::npos ? std::string::npos : e - at + 1);
      }
      say += f.out.substr(shown);
      write_all(STDERR_FILENO, say.data(), say.size());
      shown = asked = f.out.size();
    }
    pollfd end{f.done_fd, POLLIN, 0};
    poll(&end, 1, 5);
  }
}

// Descriptors 0, 1 and 2 open (on /dev/null when they were closed), so that
// arj's output file never lands on one of them.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (n >= 0 && n != fd) {
      dup2(n, fd);
      close(n);
    }
  }
}

struct ArjRun {
  ChildResult child;
  std::string out;
  std::vector<AnnouncedVolume> volumes;  // a listing's: each volume's names
  bool captured = false;
};

// Runs arj from the root directory with its standard output read here;
// its standard input and standard error are this program's.
ArjRun run_arj(const std::vector<std::string>& args, bool want_names) {
  ArjRun run;
  Follow f;
  f.want_names = want_names;
  std::fflush(stdout);
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) == 0) {
    f.fd = pipe_fds[0];
    fcntl(f.fd, F_SETFL, O_NONBLOCK);
    // room for what arj writes between two looks, and more
    fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
  }
  f.done_fd = eventfd(0, EFD_CLOEXEC);
  int saved_out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (f.fd < 0 || f.done_fd < 0 || saved_out < 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) {
    for (int fd : {saved_out, pipe_fds[0], pipe_fds[1], f.done_fd})
      if (fd >= 0) close(fd);
    return run;
  }
  close(pipe_fds[1]);  // arj's standard output is now the only writing end
  run.captured = true;
  std::thread reader(follow, std::ref(f));
  // arj writes no file when it lists or tests, and is started where none
  // could land even if it did
  int cwd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  bool moved = chdir("/") == 0;
  run.child = run_child("arj", args);
  if (moved && cwd >= 0 && fchdir(cwd) != 0) {
    // the working directory is of no further use to these runs
  }
  if (cwd >= 0) close(cwd);
  dup2(saved_out, STDOUT_FILENO);  // the pipe's last writing end closes
  close(saved_out);
  f.done = true;  // the reader takes what is left, then ends
  uint64_t one = 1;
  write_all(f.done_fd, reinterpret_cast<const char*>(&one), sizeof one);
  reader.join();
  close(f.fd);
  close(f.done_fd);
  run.out = std::move(f.out);
  run.volumes = std::move(f.volumes);
  return run;
}

std::string dos_entry(const std::string& arj_path) {
  std::string s = arj_path;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// A volume as arj named it (its host path), as the drive's DOS name.
std::string dos_volume(char drive, const VolumeSet& set, const std::string& host) {
  std::string prefix = set.dir + "/";
  std::string name = host.rfind(prefix, 0) == 0 ? host.substr(prefix.size()) : host;
  if (host.rfind(prefix, 0) != 0) {
    size_t slash = host.rfind('/');
    if (slash != std::string::npos) name = host.substr(slash + 1);
  }
  return drive_text(drive) + "\\" + name;
}

// arj's words with the host paths of the volumes in them as DOS names.
std::string dos_message(char drive, const VolumeSet& set, std::string msg) {
  std::string prefix = set.dir + "/";
  for (size_t at = msg.find(prefix); at != std::string::npos; at = msg.find(prefix, at + 3))
    msg.replace(at, prefix.size(), drive_text(drive) + "\\");
  return msg;
}

size_t volume_count(const ArjReport& r) { return std::set<std::string>(r.volumes.begin(), r.volumes.end()).size(); }

// Volumes on the drive that arj did not read as part of the set (a later
// volume of an older, longer set): "; A:\keepsake.003 is not part of it",
// or "".
std::string volumes_left_out(char drive, const VolumeSet& set, const ArjReport& r) {
  std::set<std::string> read;
  for (const std::string& v : r.volumes) read.insert(v.substr(v.rfind('/') + 1));
  std::vector<std::string> left;
  for (const std::string& n : set.names)
    if (!read.count(n)) left.push_back(drive_text(drive) + "\\" + n);
  if (left.empty()) return "";
  std::string s = "; ";
  for (size_t i = 0; i < left.size() && i < 3; ++i) s += (i ? ", " : "") + left[i];
  if (left.size() > 3) s += " and " + std::to_string(left.size() - 3) + " more";
  return s + (left.size() == 1 ? " on the drive is not part of it" : " on the drive are not part of it");
}

// What arj's run says about the set.
Verdict judge(char drive, const VolumeSet& set, const ArjRun& run, const ArjReport& r, bool testing) {
  std::string d = drive_text(drive);
  std::string subject = "The set on " + d;
  const ChildResult& c = run.child;
  if (!c.started) return {kExitFatal, "arj could not be run (" + std::string(std::strerror(c.spawn_errno)) + ")"};
  if (!run.captured) return {kExitFatal, "arj's output could not be read"};
  if (c.signal) return {kExitFatal, subject + " was not read to its end: arj was ended by signal " + std::to_string(c.signal) + "."};
  if (c.exit_code == 0) {
    std::string what = std::to_string(volume_count(r)) + (volume_count(r) == 1 ? " volume" : " volumes");
    if (testing) what += ", " + std::to_string(r.tested_ok) + (r.tested_ok == 1 ? " entry" : " entries") + " tested";
    return {kExitOk, subject + " is whole (" + what + ")" + volumes_left_out(drive, set, r) + "."};
  }
  if (!r.missing_volume.empty())
    return {kExitVolumeMissing, subject + " is not whole: " + dos_volume(drive, set, r.missing_volume) +
                                    " is missing (\"Can't open " + dos_volume(drive, set, r.missing_volume) + "\")."};
  if (r.ended_at_prompt || (c.exit_code == 2 && r.failure.empty() && !run.out.empty() && run.out.back() != '\n'))
    return {kExitInputEnded, subject + " was not read to its end: standard input ended at arj's volume prompt."};
  if (c.exit_code == 1)
    return {kExitWarning, subject + " was not read to its end: arj was told to stop at its volume prompt."};
  if (c.exit_code == 11)
    return {kExitWarning, subject + " was not read to its end: arj was interrupted (user control break)."};
  std::string where;
  if (!r.failed_entry.empty()) where = dos_entry(r.failed_entry);
  std::string words = r.failure.empty() ? "arj exited with code " + std::to_string(c.exit_code) : dos_message(drive, set, r.failure);
  if (!r.failed_volume.empty() && words.find(dos_volume(drive, set, r.failed_volume)) == std::string::npos)
    where += (where.empty() ? "" : ", in ") + dos_volume(drive, set, r.failed_volume);
  return {kExitSetDamaged, subject + " is damaged: \"" + words + "\"" + (where.empty() ? "" : " (" + where + ")") + "."};
}

// A line of text for the person, its names made printable.
void print_line(const std::string& text) {
  std::string line = printable(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void say_on_stderr(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "keepsake: %s\n", printable(text).c_str());
}

// The output written, or the status of a write error.
int finish_output(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "keepsake: write error: %s\n", std::strerror(errno));
    return status == kExitOk ? kExitFatal : status;
  }
  return status;
}

std::string with_unit(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }
}  // namespace

int list_set(char drive) {
  keep_standard_descriptors();
  Prepared p = prepare(drive);
  if (!p.ready) {
    say_on_stderr(p.refused.text);
    return p.refused.status;
  }
  ArjRun run = run_arj(arj_args("v", p.set), true);
  ArjReport r = read_arj_report(run.out, &run.volumes);
  if (termination_signal()) return 128 + termination_signal();
  unsigned long long total = 0;
  size_t files = 0;
  std::string newest;
  std::string out;
  for (const ArjEntry& e : r.entries) {
    char size[32];
    // a '+': the part on the volumes read, the rest on one that was not
    std::snprintf(size, sizeof size, e.cut_short ? "%11llu+" : "%12llu", e.size);
    out += printable(e.date + "  " + (e.directory ? "       <DIR>" : size) + "  " + dos_entry(e.path)) + "\n";
    if (!e.directory) {
      ++files;
      total += e.size;
    }
    if (e.date > newest) newest = e.date;
  }
  out += with_unit(r.entries.size(), "entry", "entries") + " (" + with_unit(files, "file", "files") + ", " +
         with_unit(r.entries.size() - files, "directory", "directories") + "), " + std::to_string(total) + " bytes, " +
         with_unit(volume_count(r), "volume", "volumes") + ", newest " + (newest.empty() ? "-" : newest) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  Verdict v = judge(drive, p.set, run, r, false);
  if (v.status == kExitOk && !r.unsure_name.empty())
    v = {kExitSetDamaged, "The set on " + drive_text(drive) + " cannot be listed exactly: the headers of " +
                              dos_volume(drive, p.set, r.unsure_volume) + " do not give the name arj listed as " +
                              dos_entry(r.unsure_name) + ", so where each name ends is not known."};
  if (v.status != kExitOk || v.text.find(" not part of it") != std::string::npos) say_on_stderr(v.text);
  return finish_output(v.status);
}

int check_set(char drive) {
  keep_standard_descriptors();
  Prepared p = prepare(drive);
  if (!p.ready) {
    if (p.refused.status == kExitBusy) {
      say_on_stderr(p.refused.text);
    } else {
      print_line(p.refused.text);
    }
    return finish_output(p.refused.status);
  }
  ArjRun run = run_arj(arj_args("t", p.set), false);
  ArjReport r = read_arj_report(run.out);
  if (termination_signal()) return 128 + termination_signal();
  Verdict v = judge(drive, p.set, run, r, true);
  if (!run.child.started || !run.captured) {
    say_on_stderr(v.text);
    return v.status;
  }
  print_line(v.text);
  return finish_output(v.status);
}

void end_inspection() {
  media_unstage_all();
  std::fflush(stdout);
  print_exit_notes();
  if (int sig = termination_signal()) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}
