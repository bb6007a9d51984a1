// The set on a drive: the volumes keepsake.000, keepsake.001, ... in the
// root of the drive, found in any case. A backup writes a fresh set into a
// directory of its own beside the root (KEEPSAKE.NEW), where arj also tests
// it; the root keeps the previous set until the new one is whole, tested
// and marked so on the disk. Then one short step that only goes forward
// puts it in place: the previous volumes go aside (KEEPSAKE.HLD, then
// KEEPSAKE.OLD once all are there), the new ones come in, the previous
// ones are removed. A job that finds that step half done finishes it; an
// unmarked new set is removed and the root left as it is. The program
// trusts only its own bookkeeping: a directory at one of these names that
// is not provably the program's (another owner, a link, a file, a
// directory in no state the program leaves) is never deleted, emptied or
// read from.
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

// Changes nothing. True when the drive's bookkeeping names hold nothing, or
// what a job of this program left in a state the next job puts right;
// false with the reason, naming the name (DOS and host) that is not the
// program's own.
bool target_bookkeeping_is_ours(char drive, std::string& why);
// What the bookkeeping on the drive says, as a sentence ("" when there is
// none), for --list and --check.
std::string target_bookkeeping_state(char drive);
// Whether the root of the drive is the host directory or inside its tree
// (host_dir is a DOS path); why names both.
bool target_inside_tree(char drive, const std::string& host_dir, std::string& why);

// What a killed job left on the drive, put right: a marked new set is put
// in place (or its placing finished), an unmarked one is removed. note
// says what was done ("" when there was nothing to do). False, with the
// reason, when something could not be put right or is not the program's.
bool tidy_killed_backup(char drive, std::string& note);

// Before a backup's arj runs: makes the new set's directory. previous is
// how many volumes the root holds. False, with the reason, when it cannot
// be made; nothing is then changed.
bool begin_new_set(char drive, size_t& previous, std::string& why);
// The host path at which arj writes the volume name of the new set begun on
// drive ("" when none is): through the directory's descriptor, which no
// rename can redirect, handed to arj while inherit is on.
std::string new_set_volume_path(char drive, const std::string& name);
void new_set_inherited(bool inherit);

enum class PlacedSet {
  placed,         // the new set is at the root, the previous one gone
  not_flushed,    // placed, but a flush of the disk failed (why says which)
  nothing,        // arj wrote no volume: nothing placed, the root as it was
  not_marked,     // the marker could not be made durable: the root as it was
  stopped,        // a step failed half way: the next job finishes it
};
// After arj exited 0 (the set written and tested): marks it whole, durably,
// and puts it in place.
PlacedSet place_new_set(std::string& why);
// After arj did not write a whole set: the new set is removed, the root is
// left as it is. room_short tells whether the drive had less room left
// than the previous set's largest volume (no room for both sets).
bool drop_new_set(bool& room_short, std::string& why);
