// Whether a host directory lies on removable media, where a question about
// the next disk can matter.
#pragma once
#include <string>

// True when the file system holding path is on a block device whose disk
// says removable (/sys/block/DISK/removable is 1; a partition asks its
// disk). A file system on no block device (tmpfs, overlay, a network file
// system) and a path that cannot be looked at count as fixed.
bool on_removable_media(const std::string& path);
// The sysfs directory of the disk the file system holding path is on
// ("/sys/devices/.../block/sdb"); empty when there is none.
std::string block_disk_of(const std::string& path);
