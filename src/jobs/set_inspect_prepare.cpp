#include "jobs/set_inspect_prepare.h"

#include <cstring>

#include "platform/dos/drives.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/exit_notes.h"
#include "platform/sets/job_lock.h"

std::string inspect_drive_text(char drive) { return std::string(1, drive) + ":"; }

namespace {
// Why no set could be read on drive d; a reason that begins with the
// drive's own name ("A: (image ...): ...") is not given it twice.
std::string no_readable_set(const std::string& d, const std::string& why) {
  if (why.rfind(d + " ", 0) == 0) return "There is no set that can be read: " + why + ".";
  return "There is no set that can be read on " + d + ": " + why + ".";
}
}  // namespace

Prepared prepare_inspection(char drive) {
  Prepared p;
  std::string why;
  std::string d = inspect_drive_text(drive);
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
    p.refused = {kExitNoSet, no_readable_set(d, why)};
    return p;
  }
  if (std::string left = target_bookkeeping_state(drive); !left.empty()) add_exit_note(left);
  if (!find_volume_set(drive, p.set, why)) {
    bool unreadable = why.rfind("cannot open drive", 0) == 0;
    p.refused = {unreadable ? kExitNoSet : kExitSetDamaged,
                 unreadable ? no_readable_set(d, why) : "The set on " + d + " cannot be read: " + why + "."};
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
std::vector<std::string> inspection_arj_args(const char* command, const VolumeSet& set) {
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
