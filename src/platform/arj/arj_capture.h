// Running arj from the root directory with its standard output captured
// and followed while it runs (its standard input and standard error are
// this program's): for looking inside a set, where arj reads the volumes
// and writes nothing.
#pragma once
#include <string>
#include <vector>

#include "platform/arj/arj_headers.h"
#include "platform/host/child.h"

struct ArjRun {
  ChildResult child;
  std::string out;
  std::vector<AnnouncedVolume> volumes;  // a listing's: each volume's names
  bool captured = false;
};

// Runs arj from the root directory with its standard output read here;
// its standard input and standard error are this program's. want_names:
// each volume arj announces has its names read from its headers.
ArjRun run_arj(const std::vector<std::string>& args, bool want_names);
