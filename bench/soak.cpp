// A soak: random keys through the interactive flows (menu, path editor,
// dialogs, backup and restore jobs with a stand-in arj that exits 0), run
// after run until COUNT keys (default 1,000,000) have been read. Prints the
// peak resident size (VmHWM) after the first runs and at the end.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"

namespace {
long g_keys = 0;
void count_key(const std::string&) { ++g_keys; }

long vm_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// Keys a user might press, the menu letters and the answers more often
// than the rest; E (the farewell at the menu) is one key among many.
std::vector<std::string> key_pool() {
  std::vector<std::string> pool;
  for (const char* k : {"C", "R", "P", "Y", "N", "Y", "N", "A", "1", "3", "\r", "\r", "\x1b", "\t", "\x08", " "})
    pool.push_back(k);
  for (char c = 'a'; c <= 'z'; ++c) pool.push_back(std::string(1, c));
  for (const char* k : {":", "\\", ".", "0", "4", "7", "$", "\x03", "\x7f", "\xe9"}) pool.push_back(k);
  for (int code : {59, 60, 63, 68, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 83, 133, 134}) pool.push_back(extended_key(code));
  pool.push_back("");  // a poll that finds no key
  return pool;
}
}  // namespace

int main(int argc, char** argv) {
  long want = argc > 1 ? std::atol(argv[1]) : 1000000;
  bench_drives();
  std::mt19937 rng(13);
  std::vector<std::string> pool = key_pool();
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  long runs = 0, start_hwm = -1;
  std::vector<long> statuses(256, 0);
  while (g_keys < want) {
    bench_reset();
    keyboard_on_key(count_key);
    std::vector<std::string> keys(2000);
    for (auto& k : keys) k = pool[pick(rng)];
    int status = bench_run(keys);
    ++statuses[static_cast<size_t>(status & 0xFF)];
    ++runs;
    if (start_hwm < 0 && g_keys >= want / 100) start_hwm = vm_kb("VmHWM:");
  }
  std::printf("soak %ld %ld %ld %ld\n", g_keys, runs, start_hwm, vm_kb("VmHWM:"));
  for (size_t s = 0; s < statuses.size(); ++s)
    if (statuses[s]) std::printf("status %zu %ld\n", s, statuses[s]);
  return 0;
}
