// The program on the headless console for the measuring tools: scripted
// keys, silent speaker, temporary directories as drives.
#pragma once
#include <string>
#include <vector>

// A fresh temporary directory holding c/CV30, c/TEMP, c/EXCLUDE.LST and an
// empty a/, mapped as drives C: and A:, and a stand-in arj (exits 0) put
// first on PATH. Removed at exit.
std::string bench_drives();
// Everything back to a fresh start (console, keyboard, state, drives).
void bench_reset();
// Runs the program from its start with the keys; the exit status.
int bench_run(const std::vector<std::string>& keys);
