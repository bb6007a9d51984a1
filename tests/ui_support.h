// A real temporary drive C: (C:\CV30, C:\UTIL as the launch directory), a
// floppy A: and a stand-in arj, for running the panels end to end.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "test_support.h"

struct Panels {
  TempDir root;
  std::vector<Snapshot> snaps;
  int status = -1;
  Panels();
  ~Panels();
  // Runs the program; snaps[i] is the screen as key i was handed out.
  int run(const std::string& tail, const std::vector<std::string>& keys);
  std::string arj_calls();
  const Snapshot& at_key(size_t i) const { return snaps.at(i); }
  const Snapshot& last() const { return snaps.back(); }

 private:
  PathPrefix* path_ = nullptr;
};

std::vector<std::string> chars(const std::string& typed);  // one key text a character
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);
