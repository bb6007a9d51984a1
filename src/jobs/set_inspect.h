// Looking inside the set on a drive without restoring it: what it holds
// (`keepsake --list`) and whether it is whole (`keepsake --check`). Neither
// is a job: no batch file, no log record, no full screen. Both lock the
// drive as a job does, so that they never read a set a job is writing, and
// arj runs from the root directory, reading the volumes and writing
// nothing.
#pragma once
#include <string>
#include <vector>

// Prints what the set on drive holds on standard output, one line per
// entry ("YYYY-MM-DD HH:MM:SS", the size in 12 columns or "<DIR>", the DOS
// path; a size ending in '+' is what the volumes read hold of an entry
// that goes on beyond them) and a summary line; what keeps the set from
// being whole goes to standard error. With patterns (DOS paths with arj's
// wildcards, as a restore takes them), only the entries they select are
// listed and counted; a pattern that selects nothing is named on standard
// error and makes a whole set's status WARNING. Returns the exit status.
int list_set(char drive, const std::vector<std::string>& patterns = {});
// Tests every volume and every entry's CRC; prints one line on standard
// output saying whether the set is whole, and if not, why. Returns the
// exit status.
int check_set(char drive);
// After list_set or check_set: the notes for standard error, then, when a
// SIGTERM or SIGHUP was passed on to arj, the end of the program by it.
void end_inspection();
