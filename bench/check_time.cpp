// keepsake --check on a set beside the same `arj t` run directly: the
// wall time of each, and the processor time from /proc/PID/schedstat, read
// while each process is a zombie (final, and still there). For keepsake
// that is its own time (the arj it runs is its child, gone once reaped);
// the arj inside costs what the same arj costs directly, so the CPU figure
// is (keepsake's own + arj's) / arj's. arj runs directly twice: its output
// thrown away (/dev/null), and kept in a file in memory, as keepsake keeps
// it to read it. Runs alternate; medians.
// Usage: check_time KEEPSAKE DRIVE-DIR [RUNS]
//   prints "check_time CHECK_WALL_NS CHECK_OWN_CPU_NS ARJ_WALL_NS ARJ_CPU_NS
//   KEPT_WALL_NS KEPT_CPU_NS"
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
long long wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long median(std::vector<long long> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

[[noreturn]] void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Runs argv from dir with no input and no output (or its standard output
// kept in memory); its wall and CPU time.
void run(std::vector<std::string> args, const char* dir, int want_status, long long& wall, long long& cpu,
         bool keep_output = false) {
  int kept = keep_output ? memfd_create("out", MFD_CLOEXEC) : -1;
  if (keep_output && kept < 0) die("memfd_create");
  long long t0 = wall_ns();
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir) != 0) _exit(127);
    dup2(null, 0);
    dup2(kept >= 0 ? kept : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) die("waitid");
  wall = wall_ns() - t0;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  if (!f || std::fscanf(f, "%lld", &cpu) != 1) die("schedstat");
  std::fclose(f);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) die("waitpid");
  if (kept >= 0) close(kept);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != want_status) {
    std::fprintf(stderr, "check_time: %s ended with status %d\n", args[0].c_str(), status);
    std::exit(1);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: check_time KEEPSAKE DRIVE-DIR [RUNS]\n");
    return 2;
  }
  std::string keepsake = argv[1], drive = argv[2];
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  // what keepsake runs: the first volume by its host path, from /
  std::vector<std::string> check = {keepsake, "--drive", "A=" + drive, "--check", "A"};
  std::vector<std::string> arj = {"arj", "t", "-+", "-v", "-jyv", "-i", drive + "/keepsake.000"};
  long long w, c;
  run(check, "/", 0, w, c);  // both warm: the volumes in the page cache
  run(arj, "/", 0, w, c);
  std::vector<long long> cw, cc, aw, ac, kw, kc;
  for (int r = 0; r < runs; ++r) {
    run(check, "/", 0, w, c);
    cw.push_back(w);
    cc.push_back(c);
    run(arj, "/", 0, w, c);
    aw.push_back(w);
    ac.push_back(c);
    run(arj, "/", 0, w, c, true);
    kw.push_back(w);
    kc.push_back(c);
  }
  std::printf("check_time %lld %lld %lld %lld %lld %lld\n", median(cw), median(cc), median(aw), median(ac), median(kw),
              median(kc));
  return 0;
}
