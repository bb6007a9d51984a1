/*
 * Keeps the reserved names in one list, built on the first call and shared afterwards, and
 * compares a name with each, ignoring case.
 */
#include "platform/sets/job_names.h"

#include "platform/runtime/text.h"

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
