// Drive letters mapped to host directories, the current drive and one
// current directory per drive, as DOS keeps them for the whole machine.
#pragma once
#include <string>
#include <vector>

// A drive is a host directory, or FAT media that only mtools reads and
// writes: one or more floppy image files (one volume per image, in order)
// or a block device (a floppy or a USB stick, never mounted by us).
enum class DriveKind { directory, images, device };

void drives_reset();                                   // nothing mapped, current drive C:, every directory the root
// host_path is a directory, a regular file (an image) or a block device,
// told apart by what it is on the host; a path that is none (missing) maps
// as a directory, as before, and fails when used. origin: where the
// mapping came from ("--drive", "KEEPSAKE_DRIVE_A", "FILE:LINE" of a DOSBox
// configuration), as --drives shows it.
void drive_map(char letter, const std::string& host_path, const std::string& origin = "");
// One more image file after a drive's images (the next volume's).
void drive_add_image(char letter, const std::string& image);
DriveKind drive_kind(char letter);
// The image files in order, or the one device; empty for a directory.
const std::vector<std::string>& drive_media_files(char letter);
// "the image FILE", "the images FILE, FILE2", "the disk in DEVICE": the
// host side of a media drive, for reasons and prompts.
std::string drive_media_words(char letter);
// While a job reads or writes a media drive, its DOS side is a staging
// directory on the host: drive_root gives it until unstaged.
void drive_stage(char letter, const std::string& host_dir);
void drive_unstage(char letter);
// KEEPSAKE_DRIVE_A ... _Z from the environment; C: is the home directory when unset.
void drives_from_environment();
bool drive_mapped(char letter);
std::string drive_root(char letter);                   // host directory, no trailing '/' ("" for media not staged)
std::string drive_origin(char letter);                 // empty for a letter not mapped
std::string mapped_letters();                          // "ACD": the mapped letters in order
// Why a drive cannot be used now: "" when it can; otherwise a line naming
// the drive and its host side ("A: is not mapped to a host directory",
// "A: is /media/x, which is not a directory").
std::string drive_unusable_reason(char letter);
// Whether the drive is removable media, where arj's questions for the next
// disk matter: an image or device drive, a directory whose file system is
// on a removable disk, or a letter in KEEPSAKE_REMOVABLE ("A", "AB").
bool drive_is_removable(char letter);
// The host path a DOS path names, as far as it can be told without looking
// at the disk ("C:\CV30" -> "/home/u/CV30"), for messages; for a letter
// that is not mapped, "drive X: is not mapped".
std::string host_path_for_message(const std::string& dos_path);
char current_drive();
void set_current_drive(char letter);
// Host names of the components of a drive's current directory below its root.
const std::vector<std::string>& current_dir_components(char letter);
void set_current_dir_components(char letter, const std::vector<std::string>& components);
std::string current_dir_text(char letter);             // "C:\UTIL", or "C:\" for a root
std::string current_dir_host(char letter);
// The current drive and directory from the Linux working directory when it
// lies inside a mapped drive (the longest root wins), otherwise C:\.
void drives_start_from_working_directory();
// Makes the process's working directory follow the current DOS directory.
void follow_current_directory();
