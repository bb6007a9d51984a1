// keepsake --list: what the set on a drive holds.
#include <cstdio>
#include <string>

#include "jobs/set_inspect.h"
#include "jobs/set_inspect_output.h"
#include "jobs/set_inspect_prepare.h"
#include "jobs/set_inspect_verdict.h"
#include "platform/arj/arj_capture.h"
#include "platform/arj/arj_report.h"
#include "platform/host/held_signal.h"
#include "platform/host/printable.h"
#include "platform/host/standard_descriptors.h"
#include "platform/runtime/program_end.h"
#include "platform/sets/restore_choice.h"

namespace {
std::string with_unit(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }
}  // namespace

int list_set(char drive, const std::vector<std::string>& patterns) {
  keep_standard_descriptors();
  Prepared p = prepare_inspection(drive);
  if (!p.ready) {
    say_on_stderr(p.refused.text);
    return p.refused.status;
  }
  ArjRun run = run_arj(inspection_arj_args("v", p.set), true);
  // The volumes gathered during the run are handed over with the output, so the report draws on
  // both.
  ArjReport r = read_arj_report(run.out, &run.volumes);
  if (termination_signal()) return 128 + termination_signal();
  unsigned long long total = 0;
  size_t files = 0;
  std::string newest;
  std::string out;
  std::vector<bool> matched(patterns.size(), false);
  size_t listed = 0;
  for (const ArjEntry& e : r.entries) {
    // with patterns, only the entries a restore of them would take back
    bool selected = patterns.empty();
    // The loop does not stop at the first match: with two patterns that both select an entry, each
    // must be marked in matched, or the second would be reported below as matching nothing.
    for (size_t i = 0; i < patterns.size(); ++i)
      if (restore_pattern_selects(patterns[i], e.path)) selected = matched[i] = true;
    if (!selected) continue;
    ++listed;
    char size[32];
    // a '+': the part on the volumes read, the rest on one that was not
    std::snprintf(size, sizeof size, e.cut_short ? "%11llu+" : "%12llu", e.size);
    out += printable(e.date + "  " + (e.directory ? "       <DIR>" : size) + "  " + dos_entry(e.path)) + "\n";
    if (!e.directory) {
      ++files;
      total += e.size;
    }
    // Comparing as text finds the newest because the date runs from year down to second, each at
    // fixed width.
    if (e.date > newest) newest = e.date;
  }
  out += with_unit(listed, "entry", "entries") + " (" + with_unit(files, "file", "files") + ", " +
         with_unit(listed - files, "directory", "directories") + "), " + std::to_string(total) + " bytes, " +
         with_unit(volume_count(r), "volume", "volumes") + ", newest " + (newest.empty() ? "-" : newest) + "\n";
  // The entries go out before the verdict is made, so a damaged set still shows what arj could
  // list of it.
  std::fwrite(out.data(), 1, out.size(), stdout);
  Verdict v = judge(drive, p.set, run, r, false);
  // Only a set judged whole is taken down to damaged here; a failure already found keeps its own
  // status and reason.
  if (v.status == kExitOk && !r.unsure_name.empty())
    v = {kExitSetDamaged, "The set on " + inspect_drive_text(drive) + " cannot be listed exactly: the headers of " +
                              dos_volume(drive, p.set, r.unsure_volume) + " do not give the name arj listed as " +
                              dos_entry(r.unsure_name) + ", so where each name ends is not known."};
  // A whole set is passed over in silence, unless its text carries the ending that
  // volumes_left_out gives for stray volumes. The search relies on that wording, so the two must
  // change together.
  if (v.status != kExitOk || v.text.find(" not part of it") != std::string::npos) say_on_stderr(v.text);
  bool unmatched = false;
  for (size_t i = 0; i < patterns.size(); ++i)
    if (!matched[i]) {
      say_on_stderr("nothing in the set on " + inspect_drive_text(drive) + " matches " + patterns[i]);
      unmatched = true;
    }
  // Only kExitOk gives way to the warning; a more serious status stays.
  if (unmatched && v.status == kExitOk) v.status = kExitWarning;
  return finish_output(v.status);
}
