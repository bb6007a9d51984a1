#include "platform/leftovers.h"

#include "platform/files.h"
#include "platform/staging.h"
#include "platform/text.h"

const std::vector<std::string>& job_scratch_names() {
  static const std::vector<std::string> names = {"TEMP.$$$", "TEMPWORK.BAT", "TEST.TMP",
                                                 "TEMP.@@@", "KEEPSAKE.LOG", kStagingName};
  return names;
}

bool job_scratch_name(std::string_view name) {
  for (const std::string& n : job_scratch_names())
    if (same_in_any_case(name, n)) return true;
  return false;
}

bool tidy_after_killed_job(std::string& why) {
  // A word left over from an earlier run, or a file planted in its place,
  // must never stand for this run's outcome.
  return remove_leftover_staging(why) && remove_leftover("TEMP.$$$", why) && remove_leftover("TEMPWORK.BAT", why);
}
