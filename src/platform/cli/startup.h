// Bringing the platform up around a run of the program, and down after it.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no file the program or arj opens later can take its number (arj would
// write its screen output into it). The very first step of the program;
// false when /dev/null cannot be opened.
bool keep_standard_descriptors_open();
bool host_directory_exists(const std::string& path);
bool host_file_exists(const std::string& path);  // a regular file (after links)
// A drive from a DOSBox configuration, with where it came from ("FILE:LINE").
struct ConfDrive {
  char letter;
  std::string dir;
  std::string origin;
};
// What a --drive path is: 'd' a directory, 'f' a regular file (a floppy
// image), 'b' a block device (a disk), 0 anything else or nothing.
char host_drive_kind(const std::string& path);
// Drives from a DOSBox configuration (conf_drives), then the environment,
// then the given mappings (--drive), each overriding the one before.
// Nothing else starts: no terminal, no keyboard.
void platform_map_drives(const std::vector<ConfDrive>& conf_drives,
                         const std::vector<std::pair<char, std::string>>& drives);
// True when a KEEPSAKE_DRIVE_A ... _Z is set.
bool drives_in_environment();
// The drives as platform_map_drives maps them; the current
// drive and directory, the command tail, the console, the terminal (in the
// locale's character set, without colour under NO_COLOR) and the keyboard.
void platform_start(const std::vector<ConfDrive>& conf_drives,
                    const std::vector<std::pair<char, std::string>>& drives, const std::string& tail);
// Files closed, the terminal restored (or the last screen printed as text),
// then the notes for standard error; a termination held (SIGTERM, SIGHUP,
// SIGPIPE) then ends the process by that signal.
void platform_finish();
