// Making what a job wrote survive a power cut, or a disk pulled out, before
// its outcome is shown: its own files and the entries naming them, and no
// more (another program writing to the same disk costs the job nothing).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A job begins: what was noted for an earlier one is forgotten.
void durability_job_begins();
// A file the job put in place (name in the directory dir_fd), or a
// directory it put in place with everything in it.
void note_written_at(int dir_fd, const std::string& name);

// Where the flush of many files costs more one by one than the whole file
// system's (syncfs) at once, with another program writing to it; measured
// by bench/flush_choice (with dd writing 1 GB beside it: about 0.12 ms a
// file one by one, 70-700 ms for syncfs; even at 1,000-3,000 files).
inline constexpr size_t kSyncfsFromFiles = 2000;

// Flushes to the medium what the job wrote: the DOS files (those that
// exist), each file noted, the directories holding them (their entries)
// and the DOS directories themselves. Each file is started on its way first
// (sync_file_range), then waited for (fsync), a batch at a time; from
// kSyncfsFromFiles files on, each file system holding them is flushed
// whole instead. A path that names no directory now (an unmapped drive, a
// directory that went away) is skipped: nothing was kept there. False,
// with the reason, when a flush fails.
bool make_drives_durable(const std::vector<std::string>& dos_dirs, const std::vector<std::string>& dos_files,
                         std::string& why);

// A directory whose contents nobody keeps (the staging directory standing
// in for FAT media: what is kept there is copied onto the media, and
// flushed there, before the directory is removed): nothing in it or below
// it is flushed, by any call here, until another is named in its place;
// "" names none.
void durability_pass_over(const std::string& host_dir);
// Whether the directory dir_fd is the one passed over or lies below it.
bool durability_passed_over(int dir_fd);

// Flushes each regular file directly in the directory dir_fd (started on
// its way first, then waited for), then the directory's entries: 0, or the
// errno of the first flush that failed.
int flush_directory(int dir_fd);
// Flushes a directory's entries (a rename in it): fsync, or where the file
// system cannot flush a directory alone, the whole file system. 0 or errno.
int flush_entries(int dir_fd);
