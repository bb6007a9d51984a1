/*
 * Runs the program in-process on scripted keys, with a temporary tree standing in for its drives
 * and arj. The tree's path and the starting directory are kept in two globals that a reset reads,
 * so bench_drives comes first, then bench_reset, then bench_run, the last two repeated for each
 * further run.
 */
#include "headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "control/dispatcher.h"
#include "control/state.h"
#include "jobs/arj_run.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/host/command_tail.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "program_reset.h"
#include "steps/program_start.h"

namespace {
std::string g_root, g_start;

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The error_code form keeps a failed removal from throwing while the program exits.
void remove_root() {
  if (g_root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}
}  // namespace

std::string bench_drives() {
  g_start = std::filesystem::current_path().string();
  std::string t = (std::filesystem::temp_directory_path() / "keepsake-bench.XXXXXX").string();
  if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  g_root = t;
  // Registered after g_root was constructed, so it runs before g_root is destroyed.
  std::atexit(remove_root);
  for (const char* d : {"/c/CV30", "/c/TEMP", "/a", "/bin"}) std::filesystem::create_directories(g_root + d);
  write(g_root + "/c/EXCLUDE.LST", "*.BAK\r\n");
  write(g_root + "/c/CV30/DATA.TXT", "keepsake\r\n");
  write(g_root + "/bin/arj", "#!/bin/sh\nexit 0\n");
  chmod((g_root + "/bin/arj").c_str(), 0755);
  const char* p = std::getenv("PATH");
  setenv("PATH", (g_root + "/bin:" + (p ? p : "/usr/bin:/bin")).c_str(), 1);
  return g_root;
}

void bench_reset() {
  if (chdir(g_start.c_str()) != 0) throw std::runtime_error("chdir");
  // each file's state as it starts, as the tests have it
  reset_program_state();
  use_headless_settings();
  drive_map('C', g_root + "/c");
  drive_map('A', g_root + "/a");
}

// The program ends by throwing ProgramEnd, whose status is returned once open files are closed; -1
// means the steps returned without it. Other exceptions pass to the caller.
int bench_run(const std::vector<std::string>& keys) {
  keyboard_script(keys);
  set_command_tail("");
  try {
    run_steps(program_start);
  } catch (const ProgramEnd& e) {
    close_all_files();
    return e.status;
  }
  return -1;
}
