// Tests of the real archiver skip, with the reason, where it is not installed.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

inline bool arj_installed() { return std::system("command -v arj >/dev/null 2>&1") == 0; }

#define SKIP_WITHOUT_ARJ() \
  if (!arj_installed()) GTEST_SKIP() << "arj is not installed (apt-get install arj)"
