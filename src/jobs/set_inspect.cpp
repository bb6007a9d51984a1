// Looking inside a set, the end: the notes, then the end by a signal that
// was passed on to arj. Listing is in set_inspect_list.cpp, checking in
// set_inspect_check.cpp; both prepare the drive (set_inspect_prepare), run
// arj with its output captured (platform/arj/arj_capture) and name what it
// says (set_inspect_verdict).
#include "jobs/set_inspect.h"

#include <signal.h>

#include <cstdio>

#include "platform/host/held_signal.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/exit_notes.h"

void end_inspection() {
  media_unstage_all();  // the volumes copied off FAT media, removed
  std::fflush(stdout);
  print_exit_notes();
  if (int sig = termination_signal()) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}
