// One job at a time over a whole tree: kernel locks (flock) on the
// directories themselves, so that a job that is killed leaves no lock
// behind and no lock file is ever made. A job holds its own directories
// exclusively and every directory above them shared (intention locks): a
// second job is refused while another holds the same directory, one above
// it, or one below it.
#pragma once
#include <string>
#include <vector>

// The locks of a backup or a restore: the host directory (host_path, a DOS
// path "C:\CV30") and the target drive's root (target_drive, a letter or
// "A:"; none when empty), with what lies above them. The one list of what
// a job locks.
// busy, when given, tells a refusal because another job holds a directory
// (status 5) from a lock that could not be taken at all.
bool lock_for_job(const std::string& host_path, const std::string& target_drive, std::string& why,
                  bool* busy = nullptr);

// Locks the directories named by the DOS paths (a directory, or a drive as
// "A:") exclusively and every directory above each of them, up to the
// host's root, shared; each directory once, in one fixed order (device,
// then inode), without waiting. A name that does not exist or is on an
// unmapped drive is passed over: the job reports it in its own way; an
// ancestor that cannot be opened for want of permission is passed over
// too. False, with the reason naming the directory, when another job holds
// one of them or a lock cannot be taken (too many open files); nothing new
// is then held. The locks last until the program ends (arj, which never
// outlives it, does not inherit them).
bool lock_job_directories(const std::vector<std::string>& dos_dirs, std::string& why, bool* busy = nullptr);
// Lets go of every lock this process holds (tests; the end of a job).
void job_locks_reset();

// A lock on a directory this job made for itself (arj's work directory):
// held exclusively while the job uses it, so that a later job can tell a
// leftover of a job that is gone (the lock is free) from one in use.
// The descriptor, or -1 with errno set.
int lock_own_directory(int dir_fd);
// Whether a job holds the directory open as dir_fd (its lock is taken).
bool directory_in_use(int dir_fd);
