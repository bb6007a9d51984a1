// Drive letters mapped to host directories, the current drive and one
// current directory per drive, as DOS keeps them for the whole machine.
#pragma once
#include <string>
#include <vector>

void drives_reset();                                   // nothing mapped, current drive C:, every directory the root
// origin: where the mapping came from ("--drive", "KEEPSAKE_DRIVE_A",
// "FILE:LINE" of a DOSBox configuration), as --drives shows it.
void drive_map(char letter, const std::string& host_dir, const std::string& origin = "");
// KEEPSAKE_DRIVE_A ... _Z from the environment; C: is the home directory when unset.
void drives_from_environment();
bool drive_mapped(char letter);
std::string drive_root(char letter);                   // host directory, no trailing '/'
std::string drive_origin(char letter);                 // empty for a letter not mapped
std::string mapped_letters();
// Why a drive cannot be used now: "" when it can; otherwise a line naming
// the drive and its host directory ("A: is not mapped to a host directory",
// "A: is /media/x, which is not a directory").
std::string drive_unusable_reason(char letter);
// Whether the drive is removable media, where arj's questions for the next
// disk matter: its directory's file system is on a removable disk, or its
// letter is in KEEPSAKE_REMOVABLE ("A", "AB": drives to treat as such).
bool drive_is_removable(char letter);                          // "ACD": the mapped letters in order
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
