// Faults on real files with the real arj: each job ends with the outcome
// that says what happened, the log keeps every earlier record and gets a
// complete one of its own, no scratch file stays behind, and nothing in the
// host directory is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "needs_arj.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace {
const char* const kEarlier = "an earlier record, kept as it is\r\n";

// What must hold after any job: the earlier record first and unchanged,
// then (when the job wrote one) a record that ends with its trailer.
void expect_log(const std::string& log, bool job_record) {
  ASSERT_EQ(log.substr(0, std::char_traits<char>::length(kEarlier)), kEarlier) << log;
  if (!job_record) {
    EXPECT_EQ(log, kEarlier);
    return;
  }
  EXPECT_NE(log.find("Backup operation was started at "), std::string::npos) << log;
  size_t closed = log.rfind("Log file closed at ");
  ASSERT_NE(closed, std::string::npos) << log;
  EXPECT_EQ(log.find('\n', log.find('\n', closed) + 1), log.size() - 1) << "the trailer is not the end: " << log;
}

void expect_no_scratch(const std::string& host, const std::string& launch) {
  for (const char* f : {"TEMPWORK.BAT", "TEMP.$$$"}) EXPECT_FALSE(exists(host + "/" + f)) << f;
  EXPECT_FALSE(exists(launch + "/TEMP.@@@"));
}

// The tree of the host directory without the program's own files.
std::map<std::string, TreeEntry> host_files(const std::string& host) {
  auto t = tree_of(host);
  t.erase("KEEPSAKE.LOG");
  t.erase("TEST.TMP");
  return t;
}

// A backup set-up for the real arj: a file of about 900 KB (three 360K
// volumes), the earlier log record, arj's answers.
struct Fault {
  JobSetup s{false};
  std::string host = s.root / "c/CV30";
  std::map<std::string, TreeEntry> before;
  Fault() {
    random_file(host + "/DATA.BIN", 900000, 17);
    write_file(host + "/KEEPSAKE.LOG", kEarlier);
    write_yes_answers(s.root / "answers");
    before = host_files(host);
  }
};

// Every file below dir belongs to nobody, so that a test run as nobody
// meets only the permissions it sets itself.
void give_to_nobody(const std::string& dir) {
  EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) EXPECT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
}

// In a child process run as nobody: the job, its notes written to a file.
int job_as_nobody(const std::string& tail, const std::string& answers, const std::string& notes) {
  int status;
  {
    StdinFrom in(answers);
    status = run_program(tail, {"Y"});
  }
  write_file(notes, exit_notes());
  return status;
}

using Faults = HeadlessTest;
}  // namespace

namespace {
struct Row {
  const char* what;
  const char* tail;
  bool unprivileged;                // run as nobody, for a read-only directory
  void (*arrange)(Fault& f);        // before the job
  int status;
  const char* note;                 // on standard error
  bool job_record;                  // the job wrote a record of its own
  const char* left_behind;          // a scratch file the job cannot reach any more
};

// One fault: arranged, the job run (as nobody where the row says so), and
// what it must leave. Skipped, with the reason, where no unprivileged user
// can run it.
void check_fault(const Row& row) {
  const std::string old_path = std::getenv("PATH");
  SCOPED_TRACE(row.what);
  Fault f;
  row.arrange(f);
  int status;
  std::string notes;
  if (row.unprivileged) {
    give_to_nobody(f.s.root.path());
    std::string notes_file = f.s.root / "notes";
    status = as_unprivileged([&] { return job_as_nobody(row.tail, f.s.root / "answers", notes_file); });
    if (status < 0) GTEST_SKIP() << row.what << ": no unprivileged user to run as on this machine";
    notes = read_file(notes_file);
  } else {
    StdinFrom in(f.s.root / "answers");
    status = run_program(row.tail, {"Y"});
    notes = exit_notes();
  }
  set_command_observer(nullptr);
  setenv("PATH", old_path.c_str(), 1);
  chmod(f.host.c_str(), 0755);
  EXPECT_EQ(status, row.status) << notes;
  EXPECT_NE(notes.find(row.note), std::string::npos) << notes;
  std::string host = exists(f.host + ".moved") ? f.host + ".moved" : f.host;
  expect_log(read_file(host + "/KEEPSAKE.LOG"), row.job_record);
  if (row.left_behind) {
    EXPECT_EQ(std::remove((host + "/" + row.left_behind).c_str()), 0) << row.left_behind;
  }
  expect_no_scratch(host, f.s.root / "c/UTIL");
  expect_same_tree(f.before, host_files(host));
  EXPECT_FALSE(exists(f.s.root / "c/ARJTEMP.$00"));
}
}  // namespace

// The host directory or the target cannot be used, or arj is missing.
TEST_F(Faults, HostTargetAndArchiverFaults) {
  SKIP_WITHOUT_ARJ();
  const Row rows[] = {
      {"host directory on an unmapped drive", "Q:\\CV30 A 360", false, [](Fault&) {}, kExitPathError,
       "ended: an invalid directory (error 76): Q:\\CV30\\TEST.TMP", false, nullptr},
      // the directory goes, with its files, as arj starts: the record is
      // completed where the log went, and the batch file stays with it
      {"host directory moved away as arj starts", "C:\\CV30 A 360", false,
       [](Fault& f) {
         set_command_observer([host = f.host](const std::string& line) {
           if (line.rfind("arj ", 0) == 0) std::filesystem::rename(host, host + ".moved");
         });
       },
       kExitFatal, "the host directory C:\\CV30 went away while the job ran", true, "TEMPWORK.BAT"},
      {"target directory missing", "C:\\CV30 A 360", false,
       [](Fault& f) { drive_map('A', f.s.root / "no-floppy"); }, kExitDiskFull,
       "arj exited with code 6 (cannot open archive or file)", true, nullptr},
      {"archiver missing", "C:\\CV30 A 360", false, [](Fault& f) { setenv("PATH", (f.s.root / "no-bin").c_str(), 1); },
       kExitFatal, "arj cannot be run", true, nullptr},
  };
  for (const Row& row : rows) check_fault(row);
}

// A read-only host directory, for a job run by an unprivileged user.
TEST_F(Faults, HostDirectoryReadOnly) {
  SKIP_WITHOUT_ARJ();
  check_fault(Row{"host directory read-only", "C:\\CV30 A 360", true, [](Fault& f) { chmod(f.host.c_str(), 0555); },
                  kExitPathError, "ended: an invalid file or directory (error 75): C:\\CV30\\TEST.TMP", false,
                  nullptr});
}

// A read-only target directory, for a job run by an unprivileged user.
TEST_F(Faults, TargetDirectoryReadOnly) {
  SKIP_WITHOUT_ARJ();
  check_fault(Row{"target directory read-only", "C:\\CV30 A 360", true,
                  [](Fault& f) { chmod((f.s.root / "a").c_str(), 0555); }, kExitDiskFull,
                  "arj exited with code 6 (cannot open archive or file)", true, nullptr});
}

// A target drive that fills up: a tmpfs of 1 MB for volumes of 1.44 MB
// (mounted where the machine allows it).
TEST_F(Faults, TargetDriveFull) {
  SKIP_WITHOUT_ARJ();
  Fault f;
  random_file(f.host + "/BIG.BIN", 1500000, 23);  // more than the drive holds
  f.before = host_files(f.host);
  std::string target = f.s.root / "a";
  if (mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); it needs root, or CAP_SYS_ADMIN in a container";
  int status;
  {
    StdinFrom in(f.s.root / "answers");
    status = run_program("C:\\CV30 A 1440", {"Y"});
  }
  std::string notes = exit_notes();
  umount2(target.c_str(), MNT_DETACH);
  // arj 3.10 ends a failed copy of its work file to the target with code 2
  EXPECT_EQ(status, kExitFatal) << notes;
  EXPECT_NE(notes.find("arj exited with code 2 (fatal error)"), std::string::npos) << notes;
  std::string log = read_file(f.host + "/KEEPSAKE.LOG");
  expect_log(log, true);
  EXPECT_NE(log.find("ARJ reported a FATAL error!"), std::string::npos) << log;
  expect_no_scratch(f.host, f.s.root / "c/UTIL");
  expect_same_tree(f.before, host_files(f.host));
  EXPECT_FALSE(exists(f.s.root / "c/ARJTEMP.$00"));
}

namespace {
// The real program in a child process: its keys (and arj's answers) from a
// pipe held by the test, its output and standard error into a file.
struct Running {
  pid_t pid = -1;
  int keys = -1;
  std::string out;
};

Running start_keepsake(const Fault& f, const std::string& size) {
  Running r;
  r.out = f.s.root / "out";
  make_dirs(f.s.root / "tmp");
  int p[2];
  if (pipe(p) != 0) return r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(p[0], 0);
    int fd = open(r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    close_range(3, ~0u, 0);
    if (chdir((f.s.root / "c/UTIL").c_str()) != 0) _exit(127);
    setenv("TMPDIR", (f.s.root / "tmp").c_str(), 1);
    std::string c = "C=" + (f.s.root / "c"), a = "A=" + (f.s.root / "a");
    execl(KEEPSAKE_BINARY, KEEPSAKE_BINARY, "--drive", c.c_str(), "--drive", a.c_str(), "C:\\CV30", "A",
          size.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[0]);
  r.keys = p[1];
  return r;
}

bool wait_output(const Running& r, const std::string& text, int seconds = 30) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (read_file(r.out).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

pid_t arj_of(pid_t parent) {
  std::string out;
  shell("pgrep -P " + std::to_string(parent) + " -x arj", &out);
  return static_cast<pid_t>(std::atoi(out.c_str()));
}

// The exit status, or -1 when the program did not end within the time.
int wait_end(Running& r, int seconds = 20) {
  if (r.keys >= 0) close(r.keys);
  r.keys = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(r.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(r.pid, SIGKILL);
      waitpid(r.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// With its Y given, once arj waits at its first volume prompt: arj's pid,
// or 0 when it never got there (the run is then ended).
pid_t arj_at_volume_prompt(Running& r) {
  if (r.pid <= 0 || write(r.keys, "Y", 1) != 1) return 0;
  bool at_prompt = wait_output(r, "OK to process next volume");
  pid_t arj = arj_of(r.pid);
  if (at_prompt && arj > 0) return arj;
  wait_end(r, 0);
  return 0;
}
}  // namespace

// Whatever becomes of arj at its volume prompt, the job ends with FATAL,
// its record complete, its scratch files and temporary directory gone.
TEST_F(Faults, ArjLostAtItsVolumePrompt) {
  SKIP_WITHOUT_ARJ();
  struct Row {
    const char* what;
    void (*act)(Running& r, pid_t arj);
    const char* note;
  };
  const Row rows[] = {
      {"the input ends (piped answers)", [](Running& r, pid_t) { close(r.keys), r.keys = -1; },
       "arj exited with code 2 (fatal error)"},
      {"arj killed with SIGKILL", [](Running&, pid_t arj) { kill(arj, SIGKILL); }, "arj was ended by signal 9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fault f;
    Running r = start_keepsake(f, "360");
    pid_t arj = arj_at_volume_prompt(r);
    ASSERT_GT(arj, 0) << "arj did not reach its volume prompt: " << read_file(r.out);
    row.act(r, arj);
    int status = wait_end(r);
    std::string out = read_file(r.out);
    EXPECT_EQ(status, kExitFatal) << out;
    EXPECT_NE(out.find(row.note), std::string::npos) << out;
    EXPECT_NE(kill(arj, 0), 0) << "arj still runs";
    expect_log(read_file(f.host + "/KEEPSAKE.LOG"), true);
    EXPECT_NE(read_file(f.host + "/KEEPSAKE.LOG").find("ARJ reported a FATAL error!"), std::string::npos);
    expect_no_scratch(f.host, f.s.root / "c/UTIL");
    EXPECT_TRUE(std::filesystem::is_empty(f.s.root / "tmp"));
    expect_same_tree(f.before, host_files(f.host));
    EXPECT_FALSE(exists(f.s.root / "c/ARJTEMP.$00"));
  }
}

// A SIGHUP or SIGTERM that comes just after arj returns (a hang-up ends arj
// through its read and reaches keepsake a moment later) is held as one
// that came while arj ran: the job still removes its scratch files and
// completes its record, then the program ends by the signal. Run in a
// child process whose signal stands as the program's own would: ending it.
TEST_F(Faults, TerminationJustAfterArjStillCompletesTheJob) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    JobSetup s;
    write_file(s.root / "c/CV30/KEEPSAKE.LOG", kEarlier);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(sig, SIG_DFL);
      setenv("PATH", (s.fake + ":" + std::getenv("PATH")).c_str(), 1);
      set_command_observer([sig](const std::string& line) {
        if (line == "IF ERRORLEVEL 8 GOTO NOMEM") raise(sig);
      });
      _exit(run_program("C:\\CV30 A 1440", {"Y", "x"}));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended at once by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    }
    EXPECT_NE(s.arj_calls(), "");
    expect_log(s.log(), true);
    expect_no_scratch(s.root / "c/CV30", s.root / "c/UTIL");
  }
}

namespace {
// Whether pid is a process that still runs (a zombie nobody reaped has ended).
bool still_running(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}
}  // namespace

// keepsake killed outright (SIGKILL: no handler runs) while arj waits at
// its volume prompt: arj goes with it at once, no converted list is left
// anywhere, and the next job on the host directory removes the batch file
// and closes the killed job's record, saying it has no outcome, before its
// own record.
TEST_F(Faults, KilledKeepsakeTakesArjWithItAndTheNextJobTidies) {
  SKIP_WITHOUT_ARJ();
  Fault f;
  Running r = start_keepsake(f, "360");
  pid_t arj = arj_at_volume_prompt(r);
  ASSERT_GT(arj, 0) << "arj did not reach its volume prompt: " << read_file(r.out);
  kill(r.pid, SIGKILL);
  waitpid(r.pid, nullptr, 0);  // arj's input stays open: only keepsake's end can stop it
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (still_running(arj) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(still_running(arj)) << "arj outlived keepsake by more than a second";
  close(r.keys);
  EXPECT_FALSE(exists(f.s.root / "c/ARJTEMP.$00"));  // arj, ended by SIGTERM, removed its work file
  EXPECT_TRUE(std::filesystem::is_empty(f.s.root / "tmp"));
  EXPECT_TRUE(exists(f.host + "/TEMPWORK.BAT"));  // what SIGKILL leaves, for the next job
  std::string killed = read_file(f.host + "/KEEPSAKE.LOG");
  ASSERT_EQ(killed.find("Log file closed at "), std::string::npos) << killed;

  for (const auto& e : std::filesystem::directory_iterator(f.s.root / "a")) std::filesystem::remove_all(e.path());
  Running next = start_keepsake(f, "360");
  ASSERT_GT(next.pid, 0);
  std::string answers = "Y" + read_file(f.s.root / "answers");
  ASSERT_EQ(write(next.keys, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  EXPECT_EQ(wait_end(next), kExitOk) << read_file(next.out);
  expect_no_scratch(f.host, f.s.root / "c/UTIL");
  std::string log = read_file(f.host + "/KEEPSAKE.LOG");
  ASSERT_EQ(log.rfind(killed, 0), 0u) << log;
  std::string added = log.substr(killed.size());
  EXPECT_EQ(added.find(std::string(78, '\xc4') + "\r\nBackup operation ended with no outcome recorded.\r\n"), 0u)
      << added;
  size_t own = added.find("   Backup operation was started at ");
  ASSERT_NE(own, std::string::npos) << added;
  EXPECT_NE(added.find("Backup operation successfully completed!", own), std::string::npos) << added;
  expect_log(log, true);
}

// Standard output is a pipe whose reader is gone (`keepsake ... | true`):
// arj dies of SIGPIPE as it writes, the job is FATAL with its record
// complete and no scratch file left, the reason lines reach standard
// error, and the program ends by SIGPIPE (128 + 13).
TEST_F(Faults, BrokenPipeOnStandardOutput) {
  SKIP_WITHOUT_ARJ();
  Fault f;
  std::string notes = f.s.root / "notes";
  std::string cmd = "cd " + (f.s.root / "c/UTIL") + " && { (printf Y; cat " + (f.s.root / "answers") + ") | " +
                    KEEPSAKE_BINARY + " --drive C=" + (f.s.root / "c") + " --drive A=" + (f.s.root / "a") +
                    " 'C:\\CV30' A 1440 2>" + notes + "; echo \"status ${PIPESTATUS[1]}\" >&2; } | true";
  write_file(f.s.root / "run.sh", cmd + "\n");
  std::string out;
  shell("bash " + (f.s.root / "run.sh"), &out);
  EXPECT_NE(out.find("status 141"), std::string::npos) << out;
  std::string why = read_file(notes);
  EXPECT_NE(why.find("keepsake: arj was ended by signal 13"), std::string::npos) << why;
  EXPECT_NE(why.find("keepsake: ended by signal 13"), std::string::npos) << why;
  std::string log = read_file(f.host + "/KEEPSAKE.LOG");
  expect_log(log, true);
  EXPECT_NE(log.find("ARJ reported a FATAL error!"), std::string::npos) << log;
  expect_no_scratch(f.host, f.s.root / "c/UTIL");
}
