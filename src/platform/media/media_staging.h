// A job on a drive that is FAT media runs in a staging directory: a
// private directory on the host drive (made fresh, mode 0700) that stands
// in for the drive while the job runs. A backup's arj writes and tests the
// set there, and only then do its volumes go onto the media, volume k onto
// image k, or onto the disk put in the drive at the program's prompt; a
// restore, a listing or a check first copies the volumes off the media
// into it, and writes nothing to them.
#pragma once
#include <string>

enum class MediaUse { backup, restore, inspect };

// Nothing is done for a drive that is a directory (true). For FAT media:
// each medium is checked (present, FAT, not mounted, not open elsewhere,
// and for a backup writable), the staging directory is made in host_root
// (the host drive's root directory), the volumes are copied in for a
// restore or an inspection, and the drive's DOS side becomes the staging
// directory. False with the reason (naming the drive and its host file);
// then nothing is staged.
bool media_stage(char drive, MediaUse use, const std::string& host_root, std::string& why);
bool media_staged(char drive);
// Before a job's confirmation: the same checks of the media (for a backup
// also that the volume size fits each), so that media that cannot be used
// are refused before anything is asked. Nothing is made or written.
bool media_fit_for_job(char drive, bool backup, const std::string& size, std::string& why);
// For a backup onto media: the volume size arj is to use, from the job's
// ("360", "720", "1200", "1440" or "a" for AUTO): a preset that some medium
// cannot hold is refused (why); AUTO becomes the bytes the smallest medium
// can take.
bool media_volume_size(char drive, const std::string& size, std::string& arj_size, std::string& why);
// After a backup wrote its set whole into the staging directory: its
// volumes onto the media, each read back and compared before the next.
// False with the reason; a medium whose volume was not verified holds its
// previous set (an image as it was).
bool media_write_set(char drive, std::string& why);
// Always once the job is over: the drive is the media again, and the
// staging directory is removed.
void media_unstage(char drive);
// Whichever drive is staged, unstaged (at the end of an inspection).
void media_unstage_all();
// Nothing staged or checked (a staging directory left is removed).
void media_reset();
// Where an inspection stages (it writes nothing on the drives): $TMPDIR, or /tmp.
std::string media_inspection_root();
