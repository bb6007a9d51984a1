// Making what a job wrote survive a power cut, or a disk pulled out, before
// its outcome is shown.
#pragma once
#include <string>
#include <vector>

// Flushes to the medium each drive's file system that holds one of the DOS
// directories (each file system once, however many of them it holds), then
// the directories themselves. A path that names no directory now (an
// unmapped drive, a directory that went away) is skipped: nothing was kept
// there. False, with the reason, when a flush fails.
bool make_drives_durable(const std::vector<std::string>& dos_dirs, std::string& why);
