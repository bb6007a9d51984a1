#include "jobs/arj_run.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "jobs/progress_line.h"
#include "platform/arj/arj_adapter.h"
#include "platform/arj/arj_command_shape.h"
#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/host/held_signal.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/arj/arj_headers.h"
#include "platform/arj/arj_rules.h"
#include "platform/sets/arj_work_dir.h"
#include "platform/sets/restore_choice.h"
#include "platform/sets/staging.h"
#include "platform/sets/top_watch.h"
#include "platform/sets/tree_check.h"
#include "platform/sets/volume_set.h"

namespace {
// arj is not run: the interpreter's words for it, and the reason line.
ChildResult refuse(const std::string& why) {
  print_text("Bad command or file name", true);
  add_exit_note("arj was not started: " + why);
  return ChildResult{};
}

// The current directory as DOS names it, ending in '\'.
std::string tree_dir() {
  std::string dir = current_dir_text(current_drive());
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

// What arj will not store whole of the tree it backs up, named in the
// reason lines; true when there is any. resource_errno is set when the
// tree could not be checked whole for want of descriptors or memory.
bool report_what_arj_cannot_keep(const TreeCheck& tc, int& resource_errno) {
  resource_errno = tc.resource_errno;
  std::string dir = tree_dir();
  for (const UnkeptEntry& e : tc.entries)
    add_exit_note("arj will not keep " + dir + e.path + " whole (" + unkept_kind_text(e.kind) + ")");
  if (tc.count > tc.entries.size())
    add_exit_note("... and " + std::to_string(tc.count - tc.entries.size()) + " more entries arj will not keep whole");
  return tc.count > 0;
}

std::string not_checked(int err) {
  return "the tree " + current_dir_text(current_drive()) + " could not be checked (" + std::strerror(err) + ")";
}

// A backup's arj gets a work directory of this job's own in place of the
// one its command line names (-w); in the tree itself when the host
// directory is the drive's root, so it is kept out of the set.
bool use_own_work_dir(const std::vector<std::string>& dos_args, std::vector<std::string>& host_args, WorkDir& work,
                      std::string& why) {
  for (std::string& a : host_args) {
    if (a.rfind("-w", 0) != 0) continue;
    std::string dos_w;
    for (const std::string& d : dos_args)
      if (d.rfind("-w", 0) == 0) dos_w = d.substr(2);
    if (!make_work_dir(a.substr(2), dos_w, work, why)) return false;
    a = "-w" + work.path;
  }
  if (!work.name.empty()) {
    host_args.push_back("-x" + work.name);
    host_args.push_back("-x" + work.name + "/*");
  }
  return true;
}

// Whether the drive the set goes to is removable media: the archive's
// drive ("A:\keepsake.000", the second word that is no switch).
bool target_is_removable(const std::vector<std::string>& dos_args) {
  int words = 0;
  for (const std::string& a : dos_args) {
    if (a.empty() || a[0] == '-') continue;
    if (++words == 2) return a.size() < 2 || a[1] != ':' || drive_is_removable(a[0]);
  }
  return true;  // no archive named: ask, as arj does
}

// A backup: arj archives the tree into the new set the job made beside the
// root. A set that lacks part of the tree is no clean success, and one that
// may hold a name of the job's own that appeared at the top of the tree
// while arj ran is no set.
ChildResult run_backup_arj(const std::vector<std::string>& dos_args, std::vector<std::string> host_args,
                           const ConvertedLists& lists, ArjRun& run) {
  std::string why;
  WorkDir work;
  if (!use_own_work_dir(dos_args, host_args, work, why)) return refuse(why);
  // the tree check runs beside arj where it has a core of its own (its
  // answer is needed only for the outcome); on one core it has run here
  tree_check_begin(current_dir_host(current_drive()), arj_exclusion_patterns(host_args, lists));
  std::optional<TreeCheck> early;
  if (tree_check_totals().whole) {
    early = tree_check_end();
    if (early->resource_errno) return refuse(not_checked(early->resource_errno));
  }
  // no disk to change: the questions for the next volume and (AUTO) the
  // free space are answered yes, and nobody is asked what cannot matter
  bool answered = !target_is_removable(dos_args);
  if (answered) host_args.push_back("-jyvk");
  TopWatch watch;
  if (std::string foreign = watch.foreign(); !foreign.empty()) {
    if (!early) tree_check_end();
    return refuse(tree_dir() + foreign + " is not a file of this job's, and its name is the job's own; move it away");
  }
  new_set_inherited(true);  // arj writes the new set through the directory's descriptor
  // where the job stands, on the working screen while arj runs
  ChildResult r = run_archiver(host_args, -1, {}, &progress_watch(host_args, current_dir_host(current_drive()), answered));
  new_set_inherited(false);
  run.arj = r;
  int short_of = 0;
  bool unkept = report_what_arj_cannot_keep(early ? *early : tree_check_end(), short_of);
  if (!r.started) return refuse(arj_not_started_reason(r));
  r = as_dos_arj(r);
  if (short_of) {
    // found beside arj, once it had run: the set is not kept
    add_exit_note(not_checked(short_of));
    if (r.started && !r.signal && r.exit_code < 2) r.exit_code = 2;
  }
  if (std::string planted; r.started && !r.signal && r.exit_code < 2 && !(planted = watch.appeared()).empty()) {
    std::string dir = tree_dir();
    add_exit_note(planted == "*" ? "too many names were made in " + dir +
                                       " while arj ran to tell that none is the job's own: the new set is not kept"
                                 : dir + planted + " appeared while arj ran and is not this job's: the new set is not kept");
    r.exit_code = 2;
  }
  if (unkept && r.started && !r.signal && r.exit_code == 0) r.exit_code = 1;
  return r;
}

// The names each volume on the drive of the set at dos_archive holds, as
// far as their headers can be read (one disk at a time: the first only).
struct StoredNames {
  bool whole = false;                           // every volume's headers read to their end
  std::string dir;                              // host directory of the volumes
  std::vector<std::string> volumes;             // their host names, in volume order
  std::vector<std::vector<std::string>> names;  // the names of each
};
StoredNames stored_names(const std::string& dos_archive) {
  StoredNames s;
  VolumeSet set;
  std::string why, comment;
  if (dos_archive.size() < 2 || dos_archive[1] != ':' || !find_volume_set(ucase(dos_archive.substr(0, 1))[0], set, why))
    return s;
  s.whole = !set.names.empty();
  s.dir = set.dir;
  s.volumes = set.names;
  for (const std::string& v : set.names) {
    std::vector<ArjName> in;
    s.whole = read_arj_names(set.dir + "/" + v, comment, in) && s.whole;
    s.names.emplace_back();
    for (const ArjName& n : in) s.names.back().push_back(n.name);
  }
  return s;
}
std::vector<std::string> all_names(const StoredNames& s) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& v : s.names) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// The set's first volume among arj's words ("A:\keepsake.000").
std::string archive_word(const std::vector<std::string>& dos_args) {
  std::string archive;
  for (const std::string& a : dos_args)
    if (a.size() > 12 && a[1] == ':' && same_in_any_case(a.substr(a.size() - 12), "keepsake.000")) archive = a;
  return archive;
}

// A restore of some entries only, from a set whose headers were read
// whole: arj starts at the first volume that holds any of them (a file
// that spans volumes is named in each), and reads that volume alone when
// it holds them all, so that it reads no volume before what it extracts.
void start_at_first_selected_volume(const StoredNames& s, std::vector<std::string>& host_args) {
  const std::vector<std::string>& patterns = restore_choice().patterns;
  size_t first = s.names.size(), last = 0;
  for (size_t v = 0; v < s.names.size(); ++v)
    for (const std::string& n : s.names[v])
      for (const std::string& p : patterns)
        if (restore_pattern_selects(p, n)) {
          first = std::min(first, v);
          last = v;
        }
  if (first == s.names.size() || (first == 0 && last > 0)) return;  // nothing selected, or from the start
  for (size_t i = 1; i < host_args.size(); ++i) {
    std::string& a = host_args[i];
    if (a.empty() || a[0] == '-' || a.size() < 12 || !same_in_any_case(a.substr(a.size() - 12), "keepsake.000")) continue;
    a = s.dir + "/" + s.volumes[first];
    if (first == last)  // one volume: no next one is looked for
      host_args.erase(std::remove(host_args.begin(), host_args.end(), std::string("-vv")), host_args.end());
    return;
  }
}

// A restore of some entries only: arj is handed, after its target, the
// patterns that extract just those, so that it reads no more than it must.
// from_start: arj reads the set from its first volume (removable media,
// where the disks come in their order).
void add_restore_patterns(const std::vector<std::string>& dos_args, bool from_start, std::vector<std::string>& host_args,
                          std::vector<std::string>& arj_names) {
  const std::vector<std::string>& patterns = restore_choice().patterns;
  if (patterns.empty()) return;
  // only a directory part needs the set's own spelling
  bool dir_part = false;
  for (const std::string& p : patterns) dir_part = dir_part || p.find_first_of("\\/") != std::string::npos;
  StoredNames stored;
  if (dir_part || !from_start) stored = stored_names(archive_word(dos_args));
  std::vector<std::string> names = all_names(stored);
  for (const std::string& p : patterns)
    for (const std::string& a : arj_patterns_for(p, names)) arj_names.push_back(a);
  if (!from_start && stored.whole) start_at_first_selected_volume(stored, host_args);
}

// Each pattern that selects nothing in the set, named; true when any. When
// arj ended well it read the whole set, and what it extracted tells; else
// the set's headers do, and only when every volume's could be read (a set
// read in part is no proof that a pattern matches nothing). none_selected:
// no pattern selects anything, so arj had nothing to extract.
bool name_unmatched_patterns(const std::vector<std::string>& dos_args, bool arj_ok, bool& none_selected) {
  none_selected = false;
  std::vector<std::string> names;
  if (arj_ok) {
    names = staged_entry_names();
  } else {
    StoredNames stored = stored_names(archive_word(dos_args));
    if (!stored.whole) return false;
    names = all_names(stored);
  }
  bool any = false;
  none_selected = true;
  for (const std::string& p : restore_choice().patterns) {
    bool matched = false;
    for (const std::string& n : names) matched = matched || restore_pattern_selects(p, n);
    none_selected = none_selected && !matched;
    if (matched) continue;
    add_exit_note("nothing in the set matches " + p);
    any = true;
  }
  return any;
}

// A restore (or any other command): an extract goes into a staging
// directory of its target, which the job finishes once it has seen the
// outcome; whether the extraction was whole is the job's to read.
ChildResult run_other_arj(const std::vector<std::string>& dos_args, std::vector<std::string> host_args,
                          ArjRun& run) {
  std::string why;
  int stage = -1;
  std::vector<std::string> names;
  if (same_in_any_case(host_args[0], "x")) {
    if ((stage = begin_staging(host_args.back(), dos_args.back(), {arj_overwrite_question, arj_overwrite_answer}, why)) < 0) return refuse(why);
    run.staged = true;
  }
  // no disk to change: the question for the next volume is answered yes
  bool removable = target_is_removable(dos_args);
  if (!removable) host_args.insert(host_args.begin() + 1, "-jyv");
  if (stage >= 0) add_restore_patterns(dos_args, removable, host_args, names);
  new_set_inherited(true);
  ChildResult r = run_archiver(host_args, stage, names);
  new_set_inherited(false);
  run.arj = r;
  if (!r.started) return refuse(arj_not_started_reason(r));
  bool ended_well = r.exit_code == 0 && !r.signal && !termination_signal();
  if (stage >= 0) run.extracted_whole = ended_well;
  if (stage >= 0 && !r.signal && !restore_choice().patterns.empty()) {
    bool none_selected = false;
    run.unmatched = name_unmatched_patterns(dos_args, ended_well, none_selected);
    // arj's warning that it found nothing to extract, when nothing was
    // asked for that the set holds: the (empty) extraction is whole
    if (none_selected && r.exit_code == 1 && !termination_signal() && staged_entry_names().empty())
      run.extracted_whole = run.nothing_selected = true;
  }
  return as_dos_arj(r);
}

ChildResult run_job_arj(const std::vector<std::string>& dos_args, ArjRun& run) {
  run.arj = ChildResult{};
  run.extracted_whole = run.nothing_selected = false;
  if (std::string shape_why; !arj_command_shape_ok(dos_args, shape_why)) return refuse(shape_why);
  bool backup = !dos_args.empty() && same_in_any_case(dos_args[0], "a");
  if (backup) {
    std::string dot = top_level_dot_name(current_dir_host(current_drive()));
    if (!dot.empty())
      return refuse("the directory to back up holds \"" + dot +
                    "\" at its top level, and arj would hang on it; move it into a subdirectory");
  }
  ConvertedLists lists;
  std::vector<std::string> host_args;
  std::string why;
  if (!arj_host_arguments(dos_args, lists, host_args, why)) return refuse(why);
  if (!arj_arguments_free_of_percent(host_args, why)) return refuse(why);
  return backup ? run_backup_arj(dos_args, host_args, lists, run) : run_other_arj(dos_args, host_args, run);
}
}  // namespace

void register_arj_runner(ArjRun& run) {
  set_outside_program("ARJ", [&run](const std::vector<std::string>& dos_args) { return run_job_arj(dos_args, run); });
}

void unregister_arj_runner() { set_outside_program("ARJ", nullptr); }
