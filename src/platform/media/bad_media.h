// What makes a medium unfit to be read or written, found before mtools
// touches it: each check gives the reason in words, naming the host file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/drives.h"

// The host file is there and is what the drive says: a regular file for
// an image, a block device for a disk.
bool medium_present(const std::string& file, DriveKind kind, std::string& why);
// For a write: the image and the directory it is in can be written (a new
// copy goes beside it), or the device opens for writing and is not
// write-protected.
bool medium_writable(const std::string& file, DriveKind kind, std::string& why);
// A block device (or one of its partitions) that is mounted on this
// machine, read from /proc/self/mountinfo: true with the mount point.
bool device_mounted(const std::string& device, std::string& where);
// A running process other than this one that holds the file open (a
// DOSBox that has the image mounted): true with "NAME (pid N)".
bool open_elsewhere(const std::string& file, std::string& who);
// The same for several files in one look at the processes: the index of
// the first one held open, or -1.
int open_elsewhere(const std::vector<std::string>& files, std::string& who);
// Every check for one medium of a drive, for reading or for writing (the
// look at the processes left out when the caller made it for all).
bool medium_usable(const std::string& file, DriveKind kind, bool for_writing, std::string& why,
                   bool look_at_processes = true);
// What open_elsewhere found, as a reason.
std::string open_elsewhere_reason(const std::string& file, const std::string& who);
// A volume of bytes fits a medium with room bytes free: why says by how much not.
bool volume_fits(uint64_t volume_bytes, uint64_t room, std::string& why);
