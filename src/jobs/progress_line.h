// The overall progress of a backup while its arj runs: one line on the
// working screen, on a row its image leaves empty and in that row's
// colours: the files and bytes of the tree done of the totals the tree
// check counted, the volume being written and about how many the set
// will take, and the time left once it can be told. It changes at most
// three times a second while arj writes, and once more when arj's output
// ends. It is drawn in one write, between the cursor saved and put back:
// arj's output, a question and the answer's echo go on where they were.
// arj's output goes on to the terminal as it was, with a line "volume N
// written" before each next volume where nobody is asked for one
// (announce).
#pragma once
#include <string>
#include <vector>

#include "platform/host/output_watch.h"

// The watch a backup's arj runs with (host_args: its command line; the
// tree is the current directory). It lives until the next call.
const OutputWatch& progress_watch(const std::vector<std::string>& host_args, const std::string& tree_dir,
                                  bool announce);

// The line's text for a position and the totals (empty totals: not
// counted yet), seconds_left < 0 when not known; fits in width columns.
struct ProgressFigures {
  unsigned long long files = 0, bytes = 0;
  unsigned long long total_files = 0, total_bytes = 0;
  bool totals = false, bytes_counted = false;
  int volume = 0, volumes = 0;  // 0: not known
  long seconds_left = -1;
};
std::string progress_text(const ProgressFigures& f, size_t width);
