// The set on a drive: the volumes keepsake.000, keepsake.001, ... in the
// root of the drive, found in any case. A backup writes a fresh set: the
// previous one is held aside on the drive (KEEPSAKE.OLD) until the new one
// is whole, then dropped, or put back when the new one is not.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct VolumeSet {
  std::string dir;                 // host directory of the drive's root
  std::vector<std::string> names;  // host names, in volume order
};

// "keepsake." and three digits, in any case.
bool is_volume_name(std::string_view name);
// The volumes on the drive. False, with the reason, when the drive is not
// mapped or a volume name holds anything but a regular file (a link, a
// FIFO, a directory): such a set is never read or written.
bool find_volume_set(char drive, VolumeSet& set, std::string& why);

// Before a backup's arj runs: moves every volume on the drive into the
// holding directory, durably; held is how many there were. False, with
// the reason, when that cannot be done; the drive then holds what it held.
bool hold_previous_set(char drive, size_t& held, std::string& why);
// After arj wrote the whole new set: the new volumes are made durable,
// then the previous set is dropped.
bool keep_new_set(char drive, std::string& why);
// After a backup that did not write a whole set: removes the volumes of
// this run and puts the previous set back. A drive that is not there has
// nothing to put back.
bool put_previous_set_back(char drive, std::string& why);
// With the previous set held aside: whether the drive has less room left
// than one of its volumes takes, so that the new set could not be written
// beside it.
bool held_set_left_no_room(char drive);
// Whether a backup that was killed left the previous set held aside on the
// drive (the set in the root is then that backup's, not whole).
bool killed_backup_left(char drive);
// What a killed backup left on the drive, put right: the previous set is
// put back unless the killed run had already kept its own. note says what
// was done ("" when there was nothing to do). False, with the reason, when
// something could not be put right.
bool tidy_killed_backup(char drive, std::string& note);
