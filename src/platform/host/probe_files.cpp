#include "platform/host/probe_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {
// Fixed room, so that a signal handler can walk it: far more probes than a
// session makes (one per path entered, one per dialog).
struct Probe {
  char path[PATH_MAX];
  dev_t dev;
  ino_t ino;
};
constexpr int kMaxProbes = 256;
Probe g_probes[kMaxProbes];
volatile sig_atomic_t g_count = 0;

void on_ending_signal(int sig) {
  remove_probe_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

bool still_own(const Probe& p) {
  struct stat st {};
  return lstat(p.path, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == p.dev && st.st_ino == p.ino &&
         st.st_size == 0;
}
}  // namespace

void probe_file_created(const std::string& host_path, int fd) {
  struct stat st {};
  if (host_path.size() >= PATH_MAX || fstat(fd, &st) != 0) return;
  // a path probed again takes its old place
  int at = 0;
  while (at < g_count && std::strcmp(g_probes[at].path, host_path.c_str()) != 0) ++at;
  if (at == kMaxProbes) return;
  Probe& p = g_probes[at];
  std::memcpy(p.path, host_path.c_str(), host_path.size() + 1);
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  if (at == g_count) g_count = at + 1;  // whole before it counts, for a handler
}

void remove_probe_files() {
  int n = g_count;
  g_count = 0;
  for (int i = 0; i < n; ++i)
    if (still_own(g_probes[i])) unlink(g_probes[i].path);
}

void remove_probe_files_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;  // ignored, or taken already
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

std::vector<std::string> probe_files_below(const std::string& host_dir) {
  std::vector<std::string> below;
  std::string prefix = host_dir;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  for (int i = 0; i < g_count; ++i) {
    std::string path = g_probes[i].path;
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rel = path.substr(prefix.size());
    if (rel.find('/') != std::string::npos && still_own(g_probes[i])) below.push_back(rel);
  }
  return below;
}
