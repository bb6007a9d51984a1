// Looking inside a set, first step: the drive locked as a job locks it and
// the set on it found, or the verdict that keeps arj from starting; and
// the arguments arj is run with.
#pragma once
#include <string>
#include <vector>

#include "platform/runtime/program_end.h"
#include "platform/sets/volume_set.h"

struct Verdict {
  int status = kExitOk;
  std::string text;  // "The set on A: is ..." (empty only while undecided)
};

// The set on the drive, locked and found, ready for arj; or the verdict
// that keeps arj from starting.
struct Prepared {
  VolumeSet set;
  Verdict refused;
  bool ready = false;
};

// "A:"
std::string inspect_drive_text(char drive);
Prepared prepare_inspection(char drive);
// arj's arguments for command ("v" or "t") over the set.
std::vector<std::string> inspection_arj_args(const char* command, const VolumeSet& set);
