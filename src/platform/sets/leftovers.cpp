#include "platform/sets/leftovers.h"

#include "platform/dos/files.h"
#include "platform/runtime/text.h"
#include "platform/sets/staging.h"

bool tidy_after_killed_job(std::string& why) {
  // A word left over from an earlier run, or a file planted in its place,
  // must never stand for this run's outcome.
  return remove_leftover_staging(why) && remove_leftover("TEMP.$$$", why) && remove_leftover("TEMPWORK.BAT", why);
}
