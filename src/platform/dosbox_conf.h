// Drive letters from a DOSBox configuration: the "mount" lines of its
// [autoexec] section ("mount c ~/dos", "mount a /media/floppy -t floppy",
// quoted paths, "~", paths relative to the configuration's directory).
// imgmount, mount options and every other command are ignored, each with a
// note; a line that cannot be read is an error naming its line.
#pragma once
#include <string>
#include <vector>

struct DosboxMount {
  char letter;      // upper case
  std::string dir;  // host directory
  int line;
};

struct DosboxConf {
  std::vector<DosboxMount> mounts;  // in file order, one per letter (a later mount replaces an earlier one)
  std::vector<std::string> notes;   // "NAME:LINE: ..." for what was ignored
  std::string error;                // "NAME:LINE: ..." when the file is malformed; empty otherwise
};

// The configuration's text; name is used in notes and errors, conf_dir
// anchors relative paths, home replaces "~".
DosboxConf parse_dosbox_conf(const std::string& text, const std::string& name, const std::string& conf_dir,
                             const std::string& home);
// Reads the file at path ($HOME for "~"); a mount of a directory that does
// not exist is dropped with a note (DOSBox refuses it too).
DosboxConf read_dosbox_conf(const std::string& path);
