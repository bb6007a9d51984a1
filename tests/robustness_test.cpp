// The real program against what its surroundings can do to it: a log that
// cannot be written, a disk that does not take a flush, inputs of hostile
// size and kind, a flood of keys, closed standard descriptors. Each run is
// bounded in time and measured for memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jobs/batch_file.h"
#include "jobs/job_outcome.h"
#include "jobs/log_record.h"
#include "needs_arj.h"
#include "platform/dos/files.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace {
struct Ran {
  int status = -1;  // -1: killed at the time limit
  double seconds = 0;
  long max_rss_kb = 0;  // the largest of the program and what it ran
  std::string out;      // standard output and standard error
};

struct Launch {
  std::vector<std::string> args;    // after the program's name
  std::string dir;                  // working directory
  std::string input = "/dev/null";  // standard input
  std::vector<std::string> before;  // a tracer and its options, in front of the program
  bool close_stdout = false, close_stderr = false;
  int limit_seconds = 20;
};

Ran run_keepsake(const Launch& l, const std::string& out_file) {
  std::vector<std::string> all = l.before;
  all.push_back(KEEPSAKE_BINARY);
  all.insert(all.end(), l.args.begin(), l.args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(l.input.c_str(), O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(l.dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    close_range(3, ~0u, 0);
    if (!l.before.empty()) {  // LeakSanitizer cannot work under a tracer
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
    if (l.close_stdout) close(1);
    if (l.close_stderr) close(2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Ran r;
  int status = 0;
  rusage ru{};
  auto until = start + std::chrono::seconds(l.limit_seconds);
  bool killed = false;
  while (wait4(pid, &status, WNOHANG, &ru) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &ru);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.max_rss_kb = ru.ru_maxrss;
  if (!killed) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out_file);
  return r;
}

bool have(const char* tool) { return shell(std::string("command -v ") + tool + " >/dev/null") == 0; }

// A command-line backup of JobSetup's tree with the real drives.
Launch backup_of(const JobSetup& s) {
  Launch l;
  l.args = {"--drive", "C=" + (s.root / "c"), "--drive", "A=" + (s.root / "a"), "C:\\CV30", "A", "1440"};
  l.dir = s.root / "c/UTIL";
  l.input = s.root / "answers";
  write_yes_answers(l.input);
  return l;
}

// A sparse file of size bytes: nothing on the disk, all of it to read.
void sparse_file(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

const long kSmallRssKb = 100 * 1024;  // far above the program's own, far below a file read whole

using Robustness = HeadlessTest;
}  // namespace

// Writes to KEEPSAKE.LOG fail from the fifth on (the trailer): the screen
// still shows arj's outcome, the status is not 0, the reason line says the
// record is incomplete and why; the next job closes the record, saying
// that it ended with no outcome recorded, before it writes its own.
TEST_F(Robustness, AFailedLogWriteIsNeverSilent) {
  SKIP_WITHOUT_ARJ();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  for (const char* err : {"ENOSPC", "EIO"}) {
    SCOPED_TRACE(err);
    JobSetup s{false};
    std::string log = s.root / "c/CV30/KEEPSAKE.LOG";
    write_file(log, "");
    Launch l = backup_of(s);
    l.before = {"strace", "-f", "-o", "/dev/null", "-P", log, "-e", "trace=write",
                "-e", std::string("inject=write:error=") + err + ":when=5+"};
    Ran r = run_keepsake(l, s.root / "out");
    EXPECT_EQ(r.status, kExitRecordIncomplete) << r.out;
    EXPECT_NE(r.out.find("Operation successfully completed with no errors."), std::string::npos) << r.out;
    std::string why = std::string("keepsake: the record in KEEPSAKE.LOG is incomplete: writing it failed (") +
                      (std::string(err) == "EIO" ? "Input/output error" : "No space left on device") + ")";
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
    EXPECT_TRUE(exists(s.root / "a/keepsake.000"));
    std::string header_only = read_file(log);
    EXPECT_EQ(header_only.find("Log file closed"), std::string::npos) << header_only;

    // the next job, on a sound disk
    Ran next = run_keepsake(backup_of(s), s.root / "out");
    EXPECT_EQ(next.status, kExitOk) << next.out;
    std::string text = read_file(log);
    ASSERT_EQ(text.rfind(header_only, 0), 0u) << text;
    std::string rest = text.substr(header_only.size());
    size_t closing = rest.find("Backup operation ended with no outcome recorded.\r\n");
    size_t second = rest.find("   Backup operation was started at ");
    EXPECT_NE(closing, std::string::npos) << rest;
    EXPECT_LT(closing, second) << rest;
    EXPECT_NE(rest.find(" by the next job.\r\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("Backup operation ended with no outcome", closing + 1), std::string::npos) << rest;
  }
}

// The flush of the drives fails (the disk did not take what was written):
// a success becomes a disk error, with the reason, in the log too.
TEST_F(Robustness, AFailedFlushIsNoSuccess) {
  SKIP_WITHOUT_ARJ();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  JobSetup s{false};
  Launch l = backup_of(s);
  // the flush before the outcome fails, at its flush of the host drive's
  // root (the last there is): found in a first run (arj, a child not
  // followed, flushes nothing of the job's)
  std::string trace = s.root / "flushes";
  l.before = {"strace", "-qq", "-y", "-o", trace, "-e", "trace=fsync,fdatasync,syncfs"};
  ASSERT_EQ(run_keepsake(l, s.root / "out").status, kExitOk);
  size_t flushes = 0, n = 0;
  std::istringstream calls(read_file(trace));
  std::string root_dir = std::filesystem::canonical(s.root / "c").string();
  for (std::string line; std::getline(calls, line);)
    if (line.find(" = ") != std::string::npos && ++n && line.find("<" + root_dir + ">") != std::string::npos)
      flushes = n;
  ASSERT_GT(flushes, 0u) << read_file(trace);
  l.before = {"strace", "-o", "/dev/null", "-e", "trace=fsync,fdatasync,syncfs",
              "-e", "inject=fsync,fdatasync,syncfs:error=EIO:when=" + std::to_string(flushes)};
  Ran r = run_keepsake(l, s.root / "out");
  EXPECT_EQ(r.status, kExitDiskFull) << r.out;
  EXPECT_NE(r.out.find("Disk full and/or disk write error."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("could not be flushed to the disk (Input/output error); what the job wrote may be lost"),
            std::string::npos)
      << r.out;
  EXPECT_NE(read_file(s.root / "c/CV30/KEEPSAKE.LOG").find("ARJ reported a disk full and/or disk write error."),
            std::string::npos);
}

// A restore's flush fails (the disk did not take what it put back): no
// success either, but a disk error, with what could not be flushed named.
// A few files are flushed one by one (the fsync of the file fails), 2,000
// and more with their file system whole (its syncfs fails).
TEST_F(Robustness, ARestoresFailedFlushIsNoSuccess) {
  SKIP_WITHOUT_ARJ();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  struct Case {
    int many;          // files of the set besides SUB\FILE.TXT, in MANY
    const char* fails; // the flush that fails: in the trace, the first line holding this
    const char* named; // what the reason names
  };
  for (const Case& c : {Case{0, "FILE.TXT>", "FILE.TXT"}, Case{2000, "syncfs(", "the drive of"}}) {
    SCOPED_TRACE(c.fails);
    JobSetup s{false};
    std::string many = s.root / "c/CV30/MANY";
    if (c.many) make_dirs(many);
    for (int i = 0; i < c.many; ++i) write_file(many + "/F" + std::to_string(i) + ".TXT", "x");
    ASSERT_EQ(run_keepsake(backup_of(s), s.root / "out").status, kExitOk);
    std::string restored = s.root / "c/CV30/SUB/FILE.TXT";
    Launch l;
    l.args = {"--drive", "C=" + (s.root / "c"), "--drive", "A=" + (s.root / "a"), "--yes", "--restore", "A", "C:\\CV30"};
    l.dir = s.root / "c/UTIL";
    l.limit_seconds = 60;
    auto take_away = [&] {
      std::filesystem::remove(restored);
      std::filesystem::remove_all(many);
    };
    // the flush that is to fail, found in a first run
    std::string trace = s.root / "flushes";
    l.before = {"strace", "-qq", "-y", "-o", trace, "-e", "trace=fsync,fdatasync,syncfs"};
    take_away();
    ASSERT_EQ(run_keepsake(l, s.root / "out").status, kExitOk) << read_file(s.root / "out");
    ASSERT_EQ(read_file(restored), "data\r\n");
    size_t flush = 0, n = 0;
    std::istringstream calls(read_file(trace));
    for (std::string line; std::getline(calls, line);)
      if (line.find(" = ") != std::string::npos && ++n && !flush && line.find(c.fails) != std::string::npos) flush = n;
    ASSERT_GT(flush, 0u) << read_file(trace);
    take_away();
    l.before = {"strace", "-o", "/dev/null", "-e", "trace=fsync,fdatasync,syncfs",
                "-e", "inject=fsync,fdatasync,syncfs:error=EIO:when=" + std::to_string(flush)};
    Ran r = run_keepsake(l, s.root / "out");
    EXPECT_EQ(r.status, kExitDiskFull) << r.out;
    EXPECT_NE(r.out.find("Disk full and/or disk write error."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("could not be flushed to the disk (Input/output error); what the job wrote may be lost"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_NE(read_file(s.root / "c/CV30/KEEPSAKE.LOG").find("ARJ reported a disk full and/or disk write error."),
              std::string::npos)
        << read_file(s.root / "c/CV30/KEEPSAKE.LOG");
  }
}

// The real program after a user wrote a line at the end of the log: the
// line stays, no record is closed, the job's own record follows it whole.
TEST_F(Robustness, AUsersLineAtTheEndOfTheLogIsNoOpenRecord) {
  SKIP_WITHOUT_ARJ();
  for (std::string tail : {std::string("Tape 3 went to the safe.\r\n"), std::string("checked")}) {
    SCOPED_TRACE(tail);
    JobSetup s{false};
    std::string log = s.root / "c/CV30/KEEPSAKE.LOG";
    Ran first = run_keepsake(backup_of(s), s.root / "out");
    ASSERT_EQ(first.status, kExitOk) << first.out;
    std::string before = read_file(log) + tail;
    write_file(log, before);
    Ran next = run_keepsake(backup_of(s), s.root / "out");
    EXPECT_EQ(next.status, kExitOk) << next.out;
    std::string text = read_file(log);
    ASSERT_EQ(text.rfind(before, 0), 0u) << text;
    std::string rest = text.substr(before.size());
    EXPECT_EQ(rest.find("no outcome recorded"), std::string::npos) << rest;
    std::string own = box_line() + "\r\n   ******** Corvanta Backup version 4.4";
    EXPECT_EQ(rest.find(tail.back() == '\n' ? own : "\r\n" + own), 0u) << rest;
    EXPECT_NE(rest.find("Backup operation successfully completed!"), std::string::npos) << rest;
  }
}

// A DOSBox configuration or an exclusion list of hostile kind or size is
// refused at once, with the reason, without reading it into memory.
TEST_F(Robustness, HostileInputFilesAreRefusedAtOnce) {
  JobSetup s{false};
  std::string conf = s.root / "dosbox.conf";
  struct Row {
    const char* what;
    void (*make)(const JobSetup& s, const std::string& conf);
    bool job;  // the exclusion list: a backup refused before its confirmation
    const char* reason;
  };
  const Row rows[] = {
      {"a FIFO as the configuration",
       [](const JobSetup&, const std::string& c) { ASSERT_EQ(mkfifo(c.c_str(), 0644), 0); }, false,
       "cannot read this DOSBox configuration (not a regular file)"},
      {"a 3 GB configuration", [](const JobSetup&, const std::string& c) { sparse_file(c, 3LL << 30); }, false,
       "cannot read this DOSBox configuration (larger than 1 MiB)"},
      {"a configuration just over 1 MiB",
       [](const JobSetup&, const std::string& c) { write_file(c, std::string((1 << 20) + 1, '#')); }, false,
       "cannot read this DOSBox configuration (larger than 1 MiB)"},
      {"a FIFO as EXCLUDE.LST",
       [](const JobSetup& j, const std::string&) {
         std::filesystem::remove(j.root / "c/EXCLUDE.LST");
         ASSERT_EQ(mkfifo((j.root / "c/EXCLUDE.LST").c_str(), 0644), 0);
       },
       true, "cannot be used as the exclusion list: it is not a regular file; nothing was changed"},
      {"a 1 GB sparse EXCLUDE.LST",
       [](const JobSetup& j, const std::string&) { sparse_file(j.root / "c/EXCLUDE.LST", 1LL << 30); }, true,
       "cannot be used as the exclusion list: it is larger than 16 MiB; nothing was changed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(conf);
    row.make(s, conf);
    Launch l = backup_of(s);
    if (!row.job) l.args.insert(l.args.begin(), {"--dosbox-conf", conf});
    l.limit_seconds = 5;
    Ran r = run_keepsake(l, s.root / "out");
    EXPECT_EQ(r.status, row.job ? kExitExclusionList : kExitUsage) << r.out;
    EXPECT_NE(r.out.find(row.reason), std::string::npos) << r.out;
    EXPECT_LT(r.seconds, 1.0);
    EXPECT_LT(r.max_rss_kb, kSmallRssKb);
    std::filesystem::remove(s.root / "c/EXCLUDE.LST");
    write_file(s.root / "c/EXCLUDE.LST", "*.BAK\r\n");
  }
}

// The program's own files that it reads (TEMP.@@@, TEMP.$$$) hold a line:
// one over 1 MiB is refused unread (error 75), with the reason.
TEST_F(Robustness, AnOwnFileOverItsCapIsRefusedUnread) {
  TempDir root;
  start_on_drive_c(root, {"UTIL"}, "UTIL");
  int error = 0;
  set_error_handler([&](int n) { error = error ? error : n; });  // the first one
  for (size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
    SCOPED_TRACE(size);
    error = 0;
    clear_exit_notes();
    write_file(root / "c/UTIL/TEMP.$$$", std::string(size - 2, 'x') + "\r\n");
    open_file("TEMP.$$$", 4, FileMode::input);
    std::string line;
    read_line(4, line);
    close_file(4);
    bool over = size > (size_t{1} << 20);
    EXPECT_EQ(error, over ? kErrAccess : 0);
    EXPECT_EQ(line.size(), over ? 0 : size - 2);
    EXPECT_EQ(exit_notes().find("TEMP.$$$ was not read: it is larger than 1 MiB") != std::string::npos, over);
  }
}

// 100 kB of keys the path editor refuses, piped in: each beeps for 220 ms,
// but no more than 15 ever wait, so the flood is dealt with in seconds (the
// input then ends at the prompt).
TEST_F(Robustness, AFloodOfRefusedKeysIsDealtWithInSeconds) {
  JobSetup s{false};
  std::string keys = "xP" + std::string(100000, '~');  // the title, the menu's P, then the flood
  write_file(s.root / "keys", keys);
  for (bool piped : {true, false}) {
    SCOPED_TRACE(piped ? "through a pipe" : "from a file");
    Launch l;
    l.args = {"--drive", "C=" + (s.root / "c")};
    l.dir = s.root / "c/UTIL";
    l.limit_seconds = 30;
    if (piped)  // as a paste from another program comes
      l.before = {"sh", "-c", "cat \"$0\" | \"$@\"", s.root / "keys"};
    else
      l.input = s.root / "keys";
    Ran r = run_keepsake(l, s.root / "out");
    EXPECT_EQ(r.status, kExitInputEnded) << r.out;
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_NE(r.out.find("the input ended while a prompt was waiting"), std::string::npos) << r.out;
  }
}

// Started with standard output or standard error closed, arj's screen
// output never lands in the index (the number it would take is taken).
TEST_F(Robustness, ClosedStandardDescriptorsKeepTheIndexClean) {
  SKIP_WITHOUT_ARJ();
  for (int which : {1, 2, 3}) {
    SCOPED_TRACE(which);
    JobSetup s{false};
    Launch l = backup_of(s);
    l.close_stdout = which & 1;
    l.close_stderr = which & 2;
    Ran r = run_keepsake(l, s.root / "out");
    EXPECT_EQ(r.status, kExitOk);
    std::string index = read_file(s.root / "c/keepsake.idx");
    EXPECT_NE(index.find("SUB/FILE.TXT"), std::string::npos) << index;
    for (const char* screen : {"ARJ32", "Creating archive", "Adding", "file(s)"})
      EXPECT_EQ(index.find(screen), std::string::npos) << screen << " in the index:\n" << index;
  }
}
