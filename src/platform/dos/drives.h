// Drive letters mapped to host directories, the current drive and one
// current directory per drive, as DOS keeps them for the whole machine.
#pragma once
#include <string>
#include <vector>

void drives_reset();                                   // nothing mapped, current drive C:, every directory the root
void drive_map(char letter, const std::string& host_dir);
// KEEPSAKE_DRIVE_A ... _Z from the environment; C: is the home directory when unset.
void drives_from_environment();
bool drive_mapped(char letter);
std::string drive_root(char letter);                   // host directory, no trailing '/'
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
