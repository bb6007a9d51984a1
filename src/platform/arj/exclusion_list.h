// The user's exclusion list, EXCLUDE.LST in the root of the host drive, as
// the archiver is to get it: there and usable, not there (nothing is
// excluded), or there but unusable (a directory, a FIFO, a link to
// nothing, unreadable, too large), which no job may run with.
#pragma once
#include <string>

enum class ExclusionList { usable, missing, unusable };

struct ExclusionListState {
  ExclusionList state = ExclusionList::missing;
  std::string host;  // the host path it has, or would have
  std::string why;   // unusable: "it is a directory", ...
  int fd = -1;       // usable: open for reading, the caller's to close
};

// Looks at the DOS path (found without regard to case, not read).
ExclusionListState exclusion_list_state(const std::string& dos);
// The same, left open for reading when usable.
ExclusionListState open_exclusion_list(const std::string& dos);
// "DOS (HOST)", the way the list is named to the user.
std::string exclusion_list_name(const std::string& dos, const ExclusionListState& s);
