// Drive letters from a DOSBox configuration, read as DOSBox 0.74 runs the
// [autoexec] section: the "mount" lines ("mount c ~/dos", "mount a
// /media/floppy -t floppy", quoted paths, "~", "~user", paths relative to
// DOSBox's working directory, as real DOSBox resolves them: not the
// configuration's directory), and the floppy images of "imgmount a
// floppy.img -t floppy" lines (one image a line, as DOSBox 0.74 takes
// them), in order.
//
// - The first mount of a letter wins: a later mount of a letter that is
//   taken (by a mount, an imgmount, or Z:, DOSBox's own drive) is passed
//   over with a note, until "mount -u" frees the letter.
// - Redirections ("mount > A:\M.TXT", "mount c ~/dos > nul") are taken off
//   before the words are read, as the DOSBox shell does.
// - A line DOSBox would run is never an error: what cannot be read from a
//   mount or imgmount line (an image, an option, a missing or extra word,
//   a word that is no drive letter) is passed over with a note. Every other
//   command (echo, exit, c:, cd, ...) is passed over silently.
// - Only a section header without its ']' makes the file unreadable: which
//   section the lines after it belong to cannot be known.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct DosboxMount {
  char letter;      // upper case
  std::string dir;  // host directory, or the floppy image of an imgmount line
  int line;
  bool image = false;  // an imgmount line's floppy image, a file: only a mount line's directory is checked
};

struct DosboxConf {
  std::vector<DosboxMount> mounts;  // the drives mapped at the end, in the order they were mounted
  std::vector<std::string> notes;   // "NAME:LINE: ..." for what was passed over
  std::string error;                // "NAME:LINE: ..." when the file is malformed; empty otherwise
};

// The configuration's text; name is used in notes and errors, working_dir
// anchors relative paths (DOSBox's working directory), home replaces "~". is_directory says whether a
// host directory exists (DOSBox refuses a mount of one that does not, and
// the letter stays free); without it every directory counts as existing.
DosboxConf parse_dosbox_conf(const std::string& text, const std::string& name, const std::string& working_dir,
                             const std::string& home,
                             const std::function<bool(const std::string&)>& is_directory = nullptr);
// Reads the file at path ($HOME for "~", the current directory for relative
// paths), looking at the host directories.
DosboxConf read_dosbox_conf(const std::string& path);
// Where DOSBox 0.74-3 (Debian's) keeps its own configuration, as its
// -printconf names it: $HOME/.dosbox/dosbox-0.74-3.conf; empty without HOME.
std::string dosbox_own_conf_path();
