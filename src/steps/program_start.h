// Start-up: the first step of the program and the point a restart returns to.
#pragma once
#include <string>

#include "control/dispatcher.h"

Step program_start();
void capture_start_directory();
void parse_command_line();
// A command-line restore's host path, in capitals and without a trailing
// '\' (but a root's), into host_drive and host_dir.
void split_host_path(std::string& path);
extern std::string command_tail;  // the command tail in capitals
