// The program-wide state: text variables, empty at launch, kept across a
// restart.
#pragma once
#include <string>

extern std::string host_path;     // e.g. C:\CV30
extern std::string host_drive;    // its first two characters
extern std::string host_dir;      // the path from its fourth character on
extern std::string target_drive;  // one drive letter (the source drive in a restore)
extern std::string volume_size;   // 360, 720, 1200, 1440, A or a
extern std::string start_drive;   // the launch directory, split the same way
extern std::string start_dir;

extern const char* const kDefaultHostPath;  // C:\CV30

// A command-line restore (keepsake --restore): host_path and target_drive
// are given, and its confirmation comes first. confirmation_preset: --yes,
// the one confirmation answered Y when standard input is not a terminal.
extern bool command_line_restore;
extern bool confirmation_preset;

void clear_state();  // tests
