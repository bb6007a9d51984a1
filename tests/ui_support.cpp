/*
 * Runs the program on temporary drives with scripted keys, collecting the screens and a fake arj's
 * call log for tests to inspect.
 */
#include "ui_support.h"

#include <cstdlib>

#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"

Panels::Panels() {
  headless_reset();
  make_dirs(root / "a");
  drive_map('A', root / "a");
  start_on_drive_c(root, {"UTIL", "CV30/DATA"}, "UTIL");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  path_ = new PathPrefix(fake_arj_dir(root));
  setenv("KEEPSAKE_FAKE_ARJ_LOG", (root / "arj-calls").c_str(), 1);
  record_snapshots(snaps);
}

// Members outlive this body, so path_ is released while root still exists.
Panels::~Panels() {
  delete path_;
  unsetenv("KEEPSAKE_FAKE_ARJ_LOG");
}

// snaps is emptied first so its indices match this run's keys; the arj log isn't reset here.
int Panels::run(const std::string& tail, const std::vector<std::string>& keys) {
  snaps.clear();
  status = run_program(tail, keys);
  return status;
}

std::string Panels::arj_calls() { return read_file(root / "arj-calls"); }

std::vector<std::string> chars(const std::string& typed) {
  std::vector<std::string> v;
  for (char c : typed) v.push_back(std::string(1, c));
  return v;
}

// a is a copy, so the caller's left-hand list stays unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
