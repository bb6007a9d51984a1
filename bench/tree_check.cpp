// The cost of the check of the tree before a backup, beside the real arj's
// own time on the same tree. Builds a tree of FILES small files (100 to a
// directory, two levels of directories, a link and a FIFO among them) in
// DIR/CV30, runs the check RUNS times (the median), then the job's arj
// command line in that directory RUNS times (the median), answering its
// volume prompts. CPU is from /proc/PID/schedstat: this process's for the
// check, arj's for arj.
// Usage: tree_check FILES DIR [RUNS]   prints "tree_check FILES CHECK_CPU_NS
// CHECK_WALL_NS ARJ_CPU_NS ARJ_WALL_NS REPORTED".
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host/host_io.h"
#include "platform/sets/tree_check.h"

namespace {
long long wall_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Time on the CPU, from /proc/PID/schedstat ("self" for this process).
long long cpu_ns(const std::string& pid) {
  FILE* f = std::fopen(("/proc/" + pid + "/schedstat").c_str(), "r");
  long long ns = 0;
  if (!f || std::fscanf(f, "%lld", &ns) != 1) ns = 0;
  if (f) std::fclose(f);
  return ns;
}

// The kernel brings a running task's figure up to date when it yields.
long long own_cpu_ns() {
  sched_yield();
  return cpu_ns("self");
}

long long median(std::vector<long long> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

void put(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) die(path);
  close(fd);
}

void make_tree(const std::string& host, long files) {
  if (mkdir(host.c_str(), 0755) != 0) die(host);
  std::string dir;
  for (long i = 0; i < files; ++i) {
    char top[32], sub[32], name[32];
    std::snprintf(top, sizeof top, "D%03ld", i / 2000);
    std::snprintf(sub, sizeof sub, "S%02ld", i / 100 % 20);
    std::snprintf(name, sizeof name, "F%02ld.TXT", i % 100);
    if (i % 2000 == 0) mkdir((host + "/" + top).c_str(), 0755);
    if (i % 100 == 0) {
      dir = host + "/" + top + "/" + sub;
      mkdir(dir.c_str(), 0755);
    }
    put(dir + "/" + name, "record " + std::to_string(i) + " of a small file of the tree\r\n");
  }
  if (symlink("S00", (host + "/D000/LINK").c_str()) != 0 || mkfifo((host + "/D000/PIPE").c_str(), 0644) != 0)
    die("link or FIFO");
}

// The job's arj command line in host; arj's CPU and wall time.
void run_arj(const std::string& root, long long& cpu, long long& wall) {
  std::string archive = root + "/a/keepsake.000";
  if (mkdir((root + "/a").c_str(), 0755) != 0) die(root + "/a");
  std::vector<std::string> args = {"arj", "a", archive, "-h*", "-r", "-vv1440", "-a1", "-b2", "-i1", "-js", "-jt",
                                   "-xkeepsake.log", "-x!" + root + "/exclude.lst", "-ji" + root + "/keepsake.idx",
                                   "-w" + root + "/", "-jm", "-xTEMPWORK.BAT"};
  long long t0 = wall_ns();
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    int in = open((root + "/answers").c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir((root + "/CV30").c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("arj", argv.data());
    _exit(127);
  }
  // arj's figure is read while it is a zombie: final, and still there
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) die("waitid");
  wall = wall_ns() - t0;
  cpu = cpu_ns(std::to_string(pid));
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) die("waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tree_check: arj failed (status %d)\n", status);
    std::exit(1);
  }
  std::string clear = "rm -rf '" + root + "/a' '" + root + "/keepsake.idx'";
  if (std::system(clear.c_str()) != 0) die("rm");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tree_check FILES DIR [RUNS]\n");
    return 2;
  }
  long files = std::atol(argv[1]);
  std::string root = argv[2];
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string host = root + "/CV30";
  make_tree(host, files);
  put(root + "/exclude.lst", "*.BAK\n");
  std::string answers;
  for (int i = 0; i < 2000; ++i) answers += "y\n";
  put(root + "/answers", answers);

  std::vector<std::string> patterns = {"keepsake.log", "TEMPWORK.BAT"};
  for (const std::string& p : arj_list_patterns("*.BAK\n")) patterns.push_back(p);
  std::vector<long long> check_cpu, check_wall, arj_cpu, arj_wall;
  size_t reported = 0;
  for (int r = 0; r < runs; ++r) {
    // each run lists the host directory itself, as a job's first look does
    // (a job's later lookups share that listing)
    forget_directory_listings();
    long long c0 = own_cpu_ns(), w0 = wall_ns();
    TreeCheck c = entries_arj_cannot_keep(host, patterns);
    check_wall.push_back(wall_ns() - w0);
    check_cpu.push_back(own_cpu_ns() - c0);
    reported = c.count;
  }
  for (int r = 0; r < runs; ++r) {
    long long cpu = 0, wall = 0;
    run_arj(root, cpu, wall);
    arj_cpu.push_back(cpu);
    arj_wall.push_back(wall);
  }
  std::printf("tree_check %ld %lld %lld %lld %lld %zu\n", files, median(check_cpu), median(check_wall), median(arj_cpu),
              median(arj_wall), reported);
  return 0;
}
