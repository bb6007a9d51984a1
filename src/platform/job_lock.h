// One job at a time on a directory: kernel locks (flock) on the host
// directory and the target drive's root, so that a job that is killed
// leaves no lock behind.
#pragma once
#include <string>
#include <vector>

// Locks the directories named by the DOS paths (a directory, or a drive as
// "A:"), each once, in one fixed order (device, then inode), without
// waiting. A name that does not exist or is on an unmapped drive is passed
// over: the job reports it in its own way. False, with the reason naming
// the directory, when another job holds one of them; nothing is then held.
// The locks last until the program ends (arj, which never outlives it,
// does not inherit them).
bool lock_job_directories(const std::vector<std::string>& dos_dirs, std::string& why);
// Lets go of every lock this process holds (tests; the end of a job).
void job_locks_reset();
