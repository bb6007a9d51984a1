// The only arj command lines the adapter starts arj on: the shape of the
// backup and the restore line that the jobs write, word for word — the
// command, each switch of those lines with its value, the archive on a
// drive and, for a restore, the one target directory.
#pragma once
#include <string>
#include <vector>

// dos_args are the DOS arguments after the program name. False, with why
// naming the first word out of place, when they do not have that shape or
// a word holds '%'.
bool arj_command_shape_ok(const std::vector<std::string>& dos_args, std::string& why);
// False, with why naming the word, when an argument holds '%': arj prints
// some of its arguments through printf, as the format.
bool arj_arguments_free_of_percent(const std::vector<std::string>& args, std::string& why);
