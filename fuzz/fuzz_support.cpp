/*
 * Keeps one temporary tree per process as the DOS drives. A fresh start goes back to the launch
 * directory, rebuilds the tree's contents, maps C: and A: again and enters C:\UTIL through the
 * interpreter.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"

namespace {
const std::string g_start = std::filesystem::current_path().string();
}

FuzzDrives& fuzz_drives() {
  static FuzzDrives* d = [] {
    auto* f = new FuzzDrives;
    f->fake_arj = fake_arj_dir(f->root);
    std::string path = f->fake_arj + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    setenv("TMPDIR", (f->root / "tmp").c_str(), 1);
    std::atexit([] { delete d; });
    return f;
  }();
  return *d;
}

void fuzz_fresh_start() {
  FuzzDrives& d = fuzz_drives();
  // The current directory may lie inside the tree that is about to be removed.
  fuzz_leave();
  std::error_code ec;
  for (const char* top : {"c", "a", "tmp"}) std::filesystem::remove_all(d.root / top, ec);
  make_dirs(d.root / "c/CV30/SUB");
  make_dirs(d.root / "c/UTIL");
  make_dirs(d.root / "a");
  make_dirs(d.root / "tmp");
  write_file(d.root / "c/CV30/SUB/FILE.TXT", "data\r\n");
  write_file(d.root / "c/CV30/Mixed.Txt", "mixed\r\n");
  write_file(d.root / "c/EXCLUDE.LST", "*.BAK\r\n");
  headless_reset();
  drive_map('C', d.root / "c");
  drive_map('A', d.root / "a");
  run_command("C:");
  run_command("CD\\UTIL");
}

void fuzz_leave() {
  if (chdir(g_start.c_str()) != 0) throw std::runtime_error("chdir");
}
