// The restore's flush, measured both ways on the same file system with
// another program writing to it (dd of 1 GB, started here): fsync of each
// of N fresh files (sync_file_range first, 256 at a time, as the job does)
// against one syncfs. Prints "flush_choice N EACH_NS SYNCFS_NS" per count.
// Usage: flush_choice DIR COUNT...
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Each file gets one 4096-byte block and is closed without a flush, so its data is normally still
// in memory when the timed flush starts. A failed or short write ends the program with status 1.
std::vector<std::string> fresh_files(const std::string& dir, int n) {
  std::vector<std::string> names;
  std::string block(4096, 'x');
  for (int i = 0; i < n; ++i) {
    std::string p = dir + "/F" + std::to_string(i);
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::exit(1);
    close(fd);
    names.push_back(p);
  }
  return names;
}

// Batches of 256 bound the open descriptors: 600 files go as 0-255, 256-511 and 512-599, each
// batch closed before the next opens.
long long each(const std::vector<std::string>& files, const std::string& dir) {
  long long t0 = now_ns();
  for (size_t at = 0; at < files.size(); at += 256) {
    std::vector<int> fds;
    for (size_t i = at; i < std::min(files.size(), at + 256); ++i) {
      int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      // Starts the write-out of the whole file (length 0 means to its end) without waiting for it
      // to finish, so the batch's writes can overlap before the first fsync waits.
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      fds.push_back(fd);
    }
    for (int fd : fds) {
      fsync(fd);
      close(fd);
    }
  }
  // An fsync of a file does not promise that its name is on disk, so the directory is flushed too.
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(d);
  close(d);
  return now_ns() - t0;
}

// syncfs covers the whole file system, so this time includes data dd has left unwritten there.
long long whole(const std::string& dir) {
  long long t0 = now_ns();
  int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  syncfs(d);
  fsync(d);
  close(d);
  return now_ns() - t0;
}

// The caller must kill and reap the child.
pid_t writer(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string of = "of=" + dir + "/../flush_choice.dd";
    execlp("dd", "dd", "if=/dev/zero", of.c_str(), "bs=1M", "count=1024", "status=none", static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(300000);  // under way
  return pid;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string dir = argv[1];
  for (int a = 2; a < argc; ++a) {
    int n = std::atoi(argv[a]);
    std::string each_dir = dir + "/each", whole_dir = dir + "/whole";
    // Wipes DIR for every count; the sync keeps earlier unwritten data out of the first
    // measurement.
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + each_dir + "' '" + whole_dir + "' && sync").c_str());
    auto files = fresh_files(each_dir, n);
    pid_t w = writer(dir);
    long long e = each(files, each_dir);
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
    std::system(("rm -f '" + dir + "/../flush_choice.dd'; sync").c_str());
    // Made only now, since the sync above would have written these files out before they were
    // timed.
    fresh_files(whole_dir, n);
    w = writer(dir);
    long long s = whole(whole_dir);
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
    std::system(("rm -f '" + dir + "/../flush_choice.dd'; sync").c_str());
    std::printf("flush_choice %d %lld %lld\n", n, e, s);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
