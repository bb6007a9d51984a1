#include "platform/arj/arj_adapter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/arj/arj_rules.h"
#include "platform/arj/exclusion_list.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/host/host_io.h"
#include "platform/host/probe_files.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_names.h"
#include "platform/sets/tree_check.h"
#include "platform/sets/volume_set.h"

namespace {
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

std::string how_arj_ended(const ChildResult& r) {
  if (r.signal) return "arj was ended by signal " + std::to_string(r.signal) + " (counted as a fatal error)";
  return "arj exited with code " + std::to_string(r.exit_code) + " (" + arj_exit_meaning(r.exit_code) + ")";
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

ChildResult run_archiver(std::vector<std::string> host_args, int stage_fd, const std::vector<std::string>& names,
                         const OutputWatch* watch) {
  ChildOptions options;
  options.watch = watch;
  options.line_start = terminal_line_start();  // arj's lines move with a centred screen
  options.line_width = kScreenCols;
  options.feed_answers = true;
  options.known_questions = &arj_question_words();
  if (stage_fd >= 0) {
    host_args.back() = "./";
    options.dir_fd = stage_fd;
  }
  host_args.insert(host_args.end(), names.begin(), names.end());
  ChildResult r = run_child("arj", host_args, options);
  if (r.started && (r.exit_code != 0 || r.signal)) add_exit_note(how_arj_ended(r));
  return r;
}

ChildResult as_dos_arj(ChildResult r) {
  if (r.started && !r.signal) r.exit_code = arj_exit_as_dos(r.exit_code);
  return r;
}

std::vector<std::string> arj_exclusion_patterns(const std::vector<std::string>& host_args, const ConvertedLists& lists) {
  std::vector<std::string> patterns;
  for (const std::string& a : host_args)
    if (a.rfind("-x", 0) == 0 && a.rfind("-x!", 0) != 0) patterns.push_back(a.substr(2));
  for (const std::string& text : lists.texts)
    for (const std::string& p : arj_list_patterns(text)) patterns.push_back(p);
  return patterns;
}

std::string arj_not_started_reason(const ChildResult& r) {
  // only a missing or unrunnable program is a question of installing it
  bool missing = r.spawn_errno == ENOENT || r.spawn_errno == EACCES || r.spawn_errno == ENOEXEC;
  return "arj cannot be run (" + std::string(std::strerror(r.spawn_errno)) + ")" + (missing ? "; is it installed?" : "");
}
