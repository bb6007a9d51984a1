#include "platform/arj_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/arj_command_shape.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/drives.h"
#include "platform/exit_notes.h"
#include "platform/host_io.h"
#include "platform/staging.h"
#include "platform/text.h"

namespace {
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

// The user's DOS list (CR LF, backslashes) as arj on Linux reads it.
bool convert_list(const std::string& dos, const std::string& list_dir, std::string& out, std::string& why) {
  std::string host;
  if (!host_path_for(dos, host, why)) return false;
  // the user's list may be anything: never wait on a FIFO, never read a device
  bool refused = false;
  int in = open_without_waiting(host, O_RDONLY, 0, OpenRule{true, true}, &refused);
  if (in < 0 && refused) {
    why = dos + " is not a regular file";
    return false;
  }
  if (in < 0) {
    out = host;  // arj reports the missing list itself
    return true;
  }
  std::string text;
  read_all(in, text);
  close(in);
  std::string conv;
  for (char c : text) {
    if (c == '\r') continue;
    conv += c == '\\' ? '/' : c;
  }
  out = list_dir + "/exclude.lst";
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || write_all(fd, conv.data(), conv.size()) != conv.size()) {
    if (fd >= 0) close(fd);
    why = "cannot write a converted copy of " + dos;
    return false;
  }
  close(fd);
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
// and extracts into "./". Its volume questions get one piped line each.
ChildResult run_archiver(std::vector<std::string> host_args, int stage_fd) {
  ChildOptions options;
  if (stage_fd >= 0) {
    host_args.back() = "./";
    options.dir_fd = stage_fd;
    options.feed_answers = true;
  }
  ChildResult r = run_child("arj", host_args, options);
  if (r.started && (r.exit_code != 0 || r.signal)) add_exit_note(how_arj_ended(r));
  if (stage_fd >= 0) staging_extraction_ended(r.started && r.exit_code == 0 && !r.signal && !termination_signal());
  return r;
}

void refuse(const std::string& why) {
  print_text("Bad command or file name", true);
  add_exit_note("arj was not started: " + why);
}
}  // namespace

std::string top_level_dot_name(const std::string& dir) {
  return least_name_where(dir, [](std::string_view n) { return n[0] == '.'; });
}

bool arj_host_arguments(const std::vector<std::string>& dos_args, const std::string& list_dir,
                        std::vector<std::string>& host_args, std::string& why) {
  host_args.clear();
  bool command_seen = false;
  for (const std::string& a : dos_args) {
    std::string h;
    if (!command_seen && !a.empty() && a[0] != '-') {
      host_args.push_back(a);
      host_args.push_back("-h*");  // match names without regard to case, as DOS ARJ did
      command_seen = true;
      continue;
    }
    if (a.rfind("-x!", 0) == 0) {
      if (!convert_list(a.substr(3), list_dir, h, why)) return false;
      host_args.push_back("-x!" + h);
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
  if (!host_args.empty() && same_in_any_case(host_args[0], "a")) host_args.push_back("-xTEMPWORK.BAT");
  return true;
}

ChildResult run_arj(const std::vector<std::string>& dos_args) {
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
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/keepsake.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  std::string list_dir;
  if (mkdtemp(buf.data())) list_dir = buf.data();
  std::vector<std::string> host_args;
  std::string why;
  if (list_dir.empty()) {
    refuse("cannot make a temporary directory for the exclusion list");
  } else if (!arj_host_arguments(dos_args, list_dir, host_args, why)) {
    refuse(why);
  } else if (!arj_arguments_free_of_percent(host_args, why)) {
    refuse(why);
  } else if (int stage = -1; same_in_any_case(host_args[0], "x") &&
             (stage = begin_staging(host_args.back(), dos_args.back(), why)) < 0) {
    refuse(why);
  } else {
    r = run_archiver(host_args, stage);
    if (!r.started) refuse("arj cannot be run (" + std::string(std::strerror(r.spawn_errno)) + "); is it installed?");
  }
  remove_tree(list_dir);
  return r;
}
