// Where a backup's arj stands, read from its standard output as it passes
// through: the files of the tree it has begun, the bytes of them it has
// read, the volume it writes. And, where the program answers arj's volume
// questions itself, a line "volume N written" put into that output before
// arj announces volume N+1.
//
// What arj prints (its -i1 bar graph), one line per entry:
//   Adding    NAME<blanks>  <10 blanks, 10 BS>..........<10 BS>#\b##\b\b...  100.0%
//   Adding    NAME<blanks>starting at position 361266<blanks>...   (a file split over volumes, going on)
//   Adding    DIR<blanks>0.0%                                       (a directory: no bar)
//   Testing   NAME ... OK                                           (-jt, after each volume)
//   BEL Creating archive  : /path/keepsake.001                      (the next volume, -jyv)
// A bar's ten '#' are the whole file (a second pass starts again from
// dots). A name may hold blanks at its end, a line end, or text that looks
// like arj's own lines: an entry counts only once the file it names is a
// regular file of the tree, and a volume only when the line names the
// set's next volume exactly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ArjPosition {
  uint64_t files = 0;  // regular files begun (a split file once)
  uint64_t bytes = 0;  // of their bytes, those read so far (to a tenth of a file)
  int volume = 0;      // the volume being written, from 1; 0 before the first
  uint64_t volume_began = 0;  // bytes read when it began (where a file split over it goes on)
};

struct ArjProgress {
  int tree_fd = -1;          // the tree arj adds from (its current directory), open while it runs
  std::string archive_base;  // the set's first volume as arj names it, less its extension ("/x/keepsake.")
  bool announce = false;     // put "volume N written" before each next volume
  ArjPosition at;
  uint64_t done_bytes = 0;   // of the files finished
  // the file being added
  bool in_file = false;
  uint64_t size = 0, base = 0, best = 0;  // its size, where this part began, the most read
  // the line so far (since its last line end), and how far it was looked at
  std::string line;
  bool line_done = false;    // classified: nothing more to learn from it but its bar
  bool counting = false;     // its bar is the file's being added
  bool volume_fresh = false; // no file begun or gone on with in the volume yet
  size_t bar_at = 0;         // where its bar begins
  std::string broken_name;   // an Adding line that ended right after its name (a name holding a line end)
  // output held back: a line that may be arj's announcement of a volume
  std::string held;
};

// Starts reading one arj run that adds from the host directory tree_dir
// into the set whose first volume arj names first_volume.
void arj_progress_begin(ArjProgress& p, const std::string& tree_dir, const std::string& first_volume, bool announce);
// A piece of arj's output: the position follows it; what is to be shown
// for it (the same bytes, with the volume lines, less a line start held
// back until it is known whether it announces a volume) goes to shown.
void arj_progress_take(ArjProgress& p, std::string_view chunk, std::string& shown);
// Whether bytes are held back; arj_progress_release shows them (arj has
// been quiet for a while: what it wrote is shown as it is).
bool arj_progress_holding(const ArjProgress& p);
void arj_progress_release(ArjProgress& p, std::string& shown);
// arj's output has ended: held bytes shown, the last file counted whole
// (and the tree let go).
void arj_progress_end(ArjProgress& p, std::string& shown);

// The volume size in bytes arj makes of a -vv switch's value ("360",
// "1440", "1457000", "50K"); 0 when it is none of those (automatic).
uint64_t arj_volume_bytes(const std::string& value);
