// Bringing the platform up around a run of the program, and down after it.
#pragma once
#include <string>
#include <utility>
#include <vector>

bool host_directory_exists(const std::string& path);
// Drives from the environment and the given mappings, the current drive
// and directory, the command tail, the console, the terminal and the keyboard.
void platform_start(const std::vector<std::pair<char, std::string>>& drives, const std::string& tail);
// Files closed, the terminal restored (or the last screen printed as text),
// then the notes for standard error.
void platform_finish();
