// The program's command line as Linux hands it over: the options, read
// with getopt_long, then the arguments, which become the DOS command tail.
//
// Options come first: reading stops at the first argument that is not an
// option (whatever POSIXLY_CORRECT says), and "--" ends them. After that,
// an argument that begins with '-' is a usage error unless "--" came
// before it: no DOS path, drive letter or size begins with '-', so such a
// word is a mistyped or misplaced option, never part of a tail.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/sets/restore_choice.h"

enum class OptionsAction {
  run,          // start the program with the drives and the tail
  help,         // -h, --help
  version,      // -V, --version
  list,         // --list DRIVE: what the set on the drive holds
  check,        // --check DRIVE: whether the set on the drive is whole
  drives,       // --drives: each mapped letter, its host directory and where it came from
  restore,      // --restore DRIVE [HOST-PATH [PATTERN...]]: the restore, after its confirmation
  usage_error,  // already reported on standard error
};

struct Options {
  OptionsAction action = OptionsAction::run;
  std::vector<std::pair<char, std::string>> drives;  // --drive L=DIR, in order (the letter as typed)
  std::vector<std::string> dosbox_confs;             // --dosbox-conf FILE, in order
  std::string tail;                                  // the arguments joined by single blanks
  char inspect_drive = 0;                            // --list, --check, --restore: the drive letter, upper case
  std::vector<std::string> arguments;                // the arguments, one by one
  OverwriteRule overwrite = OverwriteRule::ask;      // --overwrite=RULE
  bool yes = false;                                  // --yes: the confirmation answered Y (input not a terminal)
};

// Reads argv (argv[0] is the program's name, never looked at). The whole
// line is read before anything acts: an error anywhere makes it a usage
// error ("-help" is -h and the invalid -e), reported before this returns
// (getopt's own line or the reason, then the pointer to --help); otherwise
// the first of -h and -V decides, and without them the program runs, or
// lists or checks the set on a drive (--list DRIVE, --check DRIVE: one of
// them, and no arguments after the options but --list's patterns), or
// restores from it (--restore DRIVE, its arguments the host path and the
// patterns). --overwrite goes with any restore; --yes with a command-line
// backup or restore.
Options read_options(int argc, char* const argv[]);

// "keepsake: WHAT" and "Try 'keepsake --help' for more information." on
// standard error.
void report_usage_error(const std::string& what);
