// keepsake --check and --list on a set beside the arj runs they make, run
// directly with their output thrown away (/dev/null): `arj t` and `arj v`
// with the same switches. For each, the wall time, and the processor time
// from /proc/PID/schedstat, read while the process is a zombie (final, and
// still there). That is one thread's: for keepsake, whose arj is its child
// and whose reader of arj's output is a thread of its own, the processor
// time of everything it was (its threads, and the arj it ran and reaped)
// is wait4's; for arj run directly the two agree. Beside them, arj as it
// is (unbuffered, a few bytes a write) with its output into a pipe that
// this program drains every 5 ms, no write of arj's waking it: what those
// writes cost arj in a pipe, which keepsake spares it by making its output
// line-buffered. Runs alternate; medians.
// Usage: check_time KEEPSAKE DRIVE-DIR [RUNS]
//   prints "check_time CHECK_WALL_NS CHECK_CPU_NS ARJ_T_WALL_NS ARJ_T_CPU_NS
//   PIPE_WALL_NS PIPE_CPU_NS"
//   and    "list_time LIST_WALL_NS LIST_CPU_NS ARJ_V_WALL_NS ARJ_V_CPU_NS
//   PIPE_WALL_NS PIPE_CPU_NS"
//   (keepsake's CPU: all of it, its arj's included)
#include <fcntl.h>
#include <sys/resource.h>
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

long long ns(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL; }

struct Times {
  long long wall = 0;
  long long schedstat = 0;  // the process's own thread
  long long all = 0;        // wait4: every thread, and every child it reaped
};

// Runs argv from dir with no input and no output (piped: its output into
// a pipe drained every 5 ms); its times.
Times run(std::vector<std::string> args, const char* dir, int want_status, bool piped = false) {
  Times t;
  int p[2] = {-1, -1};
  if (piped && pipe2(p, O_CLOEXEC) != 0) die("pipe2");
  if (piped) fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
  long long t0 = wall_ns();
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir) != 0) _exit(127);
    dup2(null, 0);
    dup2(piped ? p[1] : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (piped) {
    close(p[1]);
    static char buf[1 << 16];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) != 0;) {
      if (n < 0) die("read");
      if (n < static_cast<ssize_t>(sizeof buf)) usleep(5000);  // drained: let it gather
    }
    close(p[0]);
  }
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) die("waitid");
  t.wall = wall_ns() - t0;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
  if (!f || std::fscanf(f, "%lld", &t.schedstat) != 1) die("schedstat");
  std::fclose(f);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) die("wait4");
  t.all = ns(ru.ru_utime) + ns(ru.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != want_status) {
    std::fprintf(stderr, "check_time: %s ended with status %d\n", args[0].c_str(), status);
    std::exit(1);
  }
  return t;
}

// keepsake beside arj, alternating; the medians.
void compare(const char* label, const std::vector<std::string>& keepsake, const std::vector<std::string>& arj,
             int runs) {
  run(keepsake, "/", 0);  // both warm: the volumes in the page cache
  run(arj, "/", 0);
  std::vector<long long> kw, kc, aw, ac, pw, pc;
  for (int r = 0; r < runs; ++r) {
    Times k = run(keepsake, "/", 0);
    kw.push_back(k.wall);
    kc.push_back(k.all);
    Times a = run(arj, "/", 0);
    aw.push_back(a.wall);
    ac.push_back(a.schedstat);
    Times p = run(arj, "/", 0, true);
    pw.push_back(p.wall);
    pc.push_back(p.schedstat);
  }
  std::printf("%s %lld %lld %lld %lld %lld %lld\n", label, median(kw), median(kc), median(aw), median(ac), median(pw),
              median(pc));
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
  std::string first = drive + "/keepsake.000";
  compare("check_time", {keepsake, "--drive", "A=" + drive, "--check", "A"},
          {"arj", "t", "-+", "-v", "-jyv", "-i", first}, runs);
  compare("list_time", {keepsake, "--drive", "A=" + drive, "--list", "A"},
          {"arj", "v", "-+", "-v", "-jyv", "-2k1", first}, runs);
  return 0;
}
