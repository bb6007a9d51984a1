// What the fuzz targets that run DOS commands share: a temporary tree as
// the drives (C: with C:\CV30 and C:\UTIL, A: an empty floppy), made fresh
// for each input, a stand-in arj first on PATH, the headless console.
#pragma once
#include <string>

#include "test_support.h"

struct FuzzDrives {
  TempDir root;
  std::string fake_arj;
};

// Made on first use, removed at exit.
FuzzDrives& fuzz_drives();
// The tree as new, the headless services reset, C:\UTIL current.
void fuzz_fresh_start();
// Back in the directory the fuzzer started in (it writes its corpus there).
void fuzz_leave();
