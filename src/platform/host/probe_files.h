// The probe files (TEST.TMP) this program created. Each stays where it was
// made while the program runs; when the program ends, every one that is
// still its own empty file (the same device and inode, size 0, a regular
// file reached without a link) is removed, and a backup never takes one
// into its set. A TEST.TMP the program did not create is never touched.
#pragma once
#include <string>
#include <vector>

// fd is the probe file just created at host_path.
void probe_file_created(const std::string& host_path, int fd);
// Removes each probe file that is still the program's own empty one, and
// forgets them all. Async-signal-safe (called from the fatal signals'
// handler as well as at the normal end).
void remove_probe_files();
// Where no handler of the program's own takes them (nothing drawn on a
// terminal), SIGINT, SIGTERM, SIGHUP and SIGQUIT still remove the probe
// files before they end the program as they would have.
void remove_probe_files_on_signals();
// The probe files still the program's own below host_dir (not in it: the
// backup deletes that one first), as paths relative to it (host form).
std::vector<std::string> probe_files_below(const std::string& host_dir);
