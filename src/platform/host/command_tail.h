// The command tail: the arguments typed after the program name.
#pragma once
#include <string>

void set_command_tail(const std::string& tail);  // leading blanks are removed
const std::string& command_tail_text();
