// Starting an outside program in the current directory, with the terminal
// handed over to it while it runs.
#pragma once
#include <string>
#include <vector>

struct ChildResult {
  bool started = false;
  int exit_code = 0;  // a program killed by a signal counts as 2
  int spawn_errno = 0;
};

// file is looked up on PATH; argv[0] is file.
ChildResult run_child(const std::string& file, const std::vector<std::string>& args);
