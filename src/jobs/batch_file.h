// The batch file TEMPWORK.BAT that runs the archiver and turns its exit
// code into a result word.
#pragma once
#include <string>
#include <vector>

enum class JobKind { backup, restore };

std::string archive_command_line();  // from target_drive, volume_size, host_drive
std::string extract_command_line();  // from target_drive, host_path
std::vector<std::string> batch_file_lines(JobKind kind);  // the 28 lines
