/*
 * Turns the outcome of an arj run into one status and one sentence for the person. judge tries the
 * causes in a fixed order and returns at the first that fits, so a cause placed earlier hides
 * those after it; damage is what remains when nothing else explains the exit code. The helpers
 * rewrite arj's host paths as DOS names for those sentences. Nothing is kept between calls.
 */
#include "jobs/set_inspect_verdict.h"

#include <cstring>
#include <set>
#include <vector>

std::string dos_entry(const std::string& arj_path) {
  std::string s = arj_path;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string dos_volume(char drive, const VolumeSet& set, const std::string& host) {
  std::string prefix = set.dir + "/";
  // With set.dir "/mnt/a" and drive A, "/mnt/a/keepsake.001" becomes "A:\keepsake.001"; a path
  // outside set.dir keeps only what follows its last slash.
  std::string name = host.rfind(prefix, 0) == 0 ? host.substr(prefix.size()) : host;
  if (host.rfind(prefix, 0) != 0) {
    size_t slash = host.rfind('/');
    if (slash != std::string::npos) name = host.substr(slash + 1);
  }
  return inspect_drive_text(drive) + "\\" + name;
}

namespace {
// arj's words with the host paths of the volumes in them as DOS names.
std::string dos_message(char drive, const VolumeSet& set, std::string msg) {
  std::string prefix = set.dir + "/";
  // The search resumes 3 characters on, past the "A:\" just put in, so replaced text is not
  // searched again.
  for (size_t at = msg.find(prefix); at != std::string::npos; at = msg.find(prefix, at + 3))
    msg.replace(at, prefix.size(), inspect_drive_text(drive) + "\\");
  return msg;
}

// Volumes on the drive that arj did not read as part of the set (a later
// volume of an older, longer set): "; A:\keepsake.003 is not part of it",
// or "".
std::string volumes_left_out(char drive, const VolumeSet& set, const ArjReport& r) {
  std::set<std::string> read;
  // A name without a slash is taken whole, since npos + 1 wraps to 0.
  for (const std::string& v : r.volumes) read.insert(v.substr(v.rfind('/') + 1));
  std::vector<std::string> left;
  for (const std::string& n : set.names)
    if (!read.count(n)) left.push_back(inspect_drive_text(drive) + "\\" + n);
  if (left.empty()) return "";
  std::string s = "; ";
  // At most three are named: five left out give three names and " and 2 more".
  for (size_t i = 0; i < left.size() && i < 3; ++i) s += (i ? ", " : "") + left[i];
  if (left.size() > 3) s += " and " + std::to_string(left.size() - 3) + " more";
  return s + (left.size() == 1 ? " on the drive is not part of it" : " on the drive are not part of it");
}
}  // namespace

// A set, so a volume reported twice counts once.
size_t volume_count(const ArjReport& r) { return std::set<std::string>(r.volumes.begin(), r.volumes.end()).size(); }

Verdict judge(char drive, const VolumeSet& set, const ArjRun& run, const ArjReport& r, bool testing) {
  std::string d = inspect_drive_text(drive);
  std::string subject = "The set on " + d;
  const ChildResult& c = run.child;
  // The child's own failures come first: without a full run and its output, the report proves
  // nothing about the set.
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
  // Exit code 2 with no failure text and output that stops in mid-line is also taken as a prompt
  // left unanswered.
  if (r.ended_at_prompt || (c.exit_code == 2 && r.failure.empty() && !run.out.empty() && run.out.back() != '\n'))
    return {kExitInputEnded, subject + " was not read to its end: standard input ended at arj's volume prompt."};
  if (c.exit_code == 1)
    return {kExitWarning, subject + " was not read to its end: arj was told to stop at its volume prompt."};
  if (c.exit_code == 11)
    return {kExitWarning, subject + " was not read to its end: arj was interrupted (user control break)."};
  std::string where;
  if (!r.failed_entry.empty()) where = dos_entry(r.failed_entry);
  std::string words = r.failure.empty() ? "arj exited with code " + std::to_string(c.exit_code) : dos_message(drive, set, r.failure);
  // The volume is added only if arj's words do not name it already, giving for example
  // "DOCS\A.TXT, in A:\keepsake.001".
  if (!r.failed_volume.empty() && words.find(dos_volume(drive, set, r.failed_volume)) == std::string::npos)
    where += (where.empty() ? "" : ", in ") + dos_volume(drive, set, r.failed_volume);
  return {kExitSetDamaged, subject + " is damaged: \"" + words + "\"" + (where.empty() ? "" : " (" + where + ")") + "."};
}
