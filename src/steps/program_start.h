// Start-up: the first step of the program and the point a restart returns to.
#pragma once
#include <string>

#include "control/dispatcher.h"

Step program_start();
void capture_start_directory();
void parse_command_line();
extern std::string command_tail;  // the command tail in capitals
