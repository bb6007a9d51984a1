// Looking inside a set: what it says to the person, on standard output
// and standard error, its names made printable.
#pragma once
#include <string>

// A line of text for the person on standard output, its names made
// printable.
void print_line(const std::string& text);
// "keepsake: TEXT" on standard error, after what standard output holds.
void say_on_stderr(const std::string& text);
// The output written, or the status of a write error.
int finish_output(int status);
