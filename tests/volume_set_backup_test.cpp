// The weekly backup onto the same drive, with the real arj: every backup
// writes a fresh set, the set already there survives until the new one is
// whole, and one job at a time uses a host directory or a drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "needs_arj.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Everything in a directory, by name (the volumes and whatever else).
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = e.is_regular_file() ? read_file(e.path()) : "<not a file>";
  return m;
}

// The volumes in a directory, by name.
std::map<std::string, std::string> volumes_in(const std::string& dir) {
  std::map<std::string, std::string> m = files_in(dir);
  std::erase_if(m, [](const auto& e) { return e.first.rfind("keepsake.", 0) != 0 && e.first.rfind("KEEPSAKE.0", 0) != 0; });
  return m;
}

void give_to_nobody(const std::string& dir) {
  if (chown(dir.c_str(), 65534, 65534) != 0) return;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (lchown(e.path().c_str(), 65534, 65534) != 0) return;
}

// A host tree C:\CV30 that needs three 360K volumes, a launch directory
// C:\UTIL and an empty drive A:.
struct Weekly {
  TempDir root;
  std::string host = root / "c/CV30", target = root / "a";
  Weekly() {
    clear_exit_notes();
    make_dirs(root / "c/UTIL");
    make_dirs(host + "/DATA/SUB");
    make_dirs(target);
    random_file(host + "/DATA/LEDGER.DAT", 800 * 1024, 7);
    write_file(host + "/DATA/SUB/NOTE.TXT", "note\r\n");
    write_file(host + "/OLD.TXT", "deleted before the second run\r\n");
    write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
    write_yes_answers(root / "yes");
    write_file(root / "none", "");
    write_file(root / "no", "n\n");
    write_file(root / "quit", "q\n");
    drive_map('C', root / "c");
    drive_map('A', target);
    run_command("C:");
    run_command("CD\\UTIL");
  }
  int backup(const std::string& answers, const std::string& size = "360") {
    StdinFrom in(root / answers);
    return run_program("C:\\CV30 A " + size, {"Y"});
  }
  // The tree the set on A: holds, extracted by arj into a fresh directory.
  std::map<std::string, TreeEntry> set_tree() {
    std::string out = root / "extracted";
    fs::remove_all(out);
    make_dirs(out);
    EXPECT_EQ(shell("arj x -y -v " + target + "/keepsake.000 " + out + "/ </dev/null >/dev/null"), 0);
    return tree_of(out);
  }
  std::map<std::string, TreeEntry> host_tree() {
    auto t = tree_of(host);
    t.erase("KEEPSAKE.LOG");
    return t;
  }
  // A first backup, then a file added to the tree: first is the set as it
  // lies on A:.
  void first_set_then_a_change(std::map<std::string, std::string>& first) {
    ASSERT_EQ(backup("yes"), 0);
    first = files_in(target);
    write_file(host + "/DATA/NEW.TXT", "not in the first set\r\n");
  }
  bool set_tests_good() { return shell("arj t -y -v " + target + "/keepsake.000 </dev/null >/dev/null") == 0; }
};

using SecondBackup = HeadlessTest;
}  // namespace

TEST_F(SecondBackup, TwoBackupsInARowHoldExactlyTheSecondTree) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  ASSERT_EQ(w.backup("yes"), 0);
  size_t volumes = files_in(w.target).size();
  ASSERT_GE(volumes, 3u);
  fs::remove(w.host + "/OLD.TXT");
  write_file(w.host + "/DATA/NEW.TXT", "added before the second run\r\n");
  ASSERT_EQ(w.backup("yes"), 0) << exit_notes();
  // a fresh set: as many volumes as before, none of them empty, nothing else
  auto after = files_in(w.target);
  EXPECT_EQ(after.size(), volumes);
  for (const auto& [name, data] : after) {
    EXPECT_EQ(name.rfind("keepsake.", 0), 0u) << name;
    EXPECT_GT(data.size(), 1000u) << name;
  }
  expect_same_tree(w.host_tree(), w.set_tree());

  // restored by keepsake into an empty host directory, it is the tree
  auto want = w.host_tree();
  fs::rename(w.host, w.root / "c/CV30.before");
  make_dirs(w.host);
  {
    StdinFrom in(w.root / "yes");
    ASSERT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), 0) << exit_notes();
  }
  auto restored = w.host_tree();
  restored.erase("TEST.TMP");
  expect_same_tree(want, restored);
}

// Volumes of an older, bigger set, in any case, never join the new one.
TEST_F(SecondBackup, StaleVolumesOfAnotherSetNeverJoinTheNewOne) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  ASSERT_EQ(w.backup("yes"), 0);
  random_file(w.target + "/keepsake.007", 2000, 1);
  random_file(w.target + "/KEEPSAKE.003", 2000, 2);
  ASSERT_EQ(w.backup("yes", "1440"), 0) << exit_notes();
  auto after = files_in(w.target);
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(after.count("keepsake.000"), 1u);
  EXPECT_TRUE(w.set_tests_good());
  expect_same_tree(w.host_tree(), w.set_tree());
}

// A second backup that does not write a whole set leaves the first one on
// the drive, byte for byte, and it still restores.
TEST_F(SecondBackup, FailedSecondBackupKeepsThePreviousSet) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  struct Row {
    const char* what;
    const char* answers;
    int status;
    const char* note;
  };
  const Row rows[] = {
      {"answers ran out at a volume prompt", "none", kExitFatal, "arj exited with code 2"},
      {"N at a volume prompt", "no", kExitWarning, "arj exited with code 1"},
      {"Q at a volume prompt", "quit", kExitWarning, "arj exited with code 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(w.target);
    make_dirs(w.target);
    std::map<std::string, std::string> first;
    ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change(first));
    auto first_tree = w.set_tree();
    clear_exit_notes();
    EXPECT_EQ(w.backup(row.answers), row.status);
    EXPECT_TRUE(has_note(row.note)) << exit_notes();
    EXPECT_TRUE(has_note("the set that was on A: before this backup is what it holds now")) << exit_notes();
    EXPECT_EQ(files_in(w.target), first);
    EXPECT_TRUE(w.set_tests_good());
    expect_same_tree(first_tree, w.set_tree());
    fs::remove(w.host + "/DATA/NEW.TXT");
  }
}

// The drive has room for one set but not for two: the new one cannot be
// written beside the previous one, which stays.
TEST_F(SecondBackup, NoRoomForBothSetsKeepsThePreviousSet) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  if (geteuid() != 0 || mount("keepsake-test", w.target.c_str(), "tmpfs", 0, "size=1300k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and a mount namespace that allows it)";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{w.target};
  ASSERT_EQ(w.backup("yes"), 0) << exit_notes();
  auto first = files_in(w.target);
  clear_exit_notes();
  EXPECT_EQ(w.backup("yes"), kExitDiskFull) << exit_notes();
  EXPECT_TRUE(has_note("no room")) << exit_notes();
  EXPECT_EQ(files_in(w.target), first);  // and no bookkeeping left
  EXPECT_TRUE(w.set_tests_good());
}

// A backup that archives nothing is no success, and leaves the set that
// was there.
TEST_F(SecondBackup, NothingArchivedIsAWarningAndKeepsThePreviousSet) {
  SKIP_WITHOUT_ARJ();
  struct Row {
    const char* what;
    void (*arrange)(Weekly&);
  };
  const Row rows[] = {
      {"the list excludes everything", [](Weekly& w) { write_file(w.root / "c/EXCLUDE.LST", "*\r\n"); }},
      {"an empty host directory", [](Weekly& w) {
         fs::remove_all(w.host);
         make_dirs(w.host);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Weekly w;
    ASSERT_EQ(w.backup("yes", "1440"), 0);
    auto first = files_in(w.target);
    row.arrange(w);
    clear_exit_notes();
    EXPECT_EQ(w.backup("yes", "1440"), kExitWarning);
    EXPECT_TRUE(has_note("arj archived nothing")) << exit_notes();
    EXPECT_NE(read_file(w.host + "/KEEPSAKE.LOG").find("Backup operation completed with possible errors."),
              std::string::npos);
    EXPECT_EQ(files_in(w.target), first);
  }
}

// Anything but a regular file at a volume name is refused before arj
// starts: arj never waits on a FIFO, never writes through a link.
TEST_F(SecondBackup, OnlyRegularFilesAreVolumes) {
  SKIP_WITHOUT_ARJ();
  struct Row {
    const char* what;
    const char* name;
    void (*plant)(const std::string& path, const std::string& elsewhere);
    const char* kind;
  };
  const Row rows[] = {
      {"a FIFO", "keepsake.000", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "a FIFO"},
      {"a link", "keepsake.000",
       [](const std::string& p, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), p.c_str()), 0); }, "a link"},
      {"a directory at a later volume", "KEEPSAKE.001", [](const std::string& p, const std::string&) { make_dirs(p); },
       "a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Weekly w;
    write_file(w.root / "elsewhere", "the user's file\r\n");
    row.plant(w.target + "/" + row.name, w.root / "elsewhere");
    EXPECT_EQ(w.backup("yes"), kExitFatal);
    EXPECT_TRUE(has_note(std::string("A:\\") + row.name + " is " + row.kind)) << exit_notes();
    EXPECT_EQ(read_file(w.root / "elsewhere"), "the user's file\r\n");
    EXPECT_FALSE(exists(w.host + "/TEST.TMP"));
    EXPECT_FALSE(exists(w.host + "/TEMPWORK.BAT"));
    auto left = files_in(w.target);
    EXPECT_EQ(left.size(), 1u);  // what was planted, and nothing of this run
  }
}

namespace {
// The real program in a process of its own, its standard input a pipe the
// test writes, its output in a file.
struct BinaryJob {
  pid_t pid = -1;
  int input = -1;
  std::string out;
  BinaryJob(const Weekly& w, const std::string& args) : out(w.root / ("out." + std::to_string(getpid()))) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      dup2(fds[0], 0);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      dup2(o, 1);
      dup2(o, 2);
      close(fds[0]);
      close(fds[1]);
      if (chdir((w.root / "c/UTIL").c_str()) != 0) _exit(127);
      std::string c = "C=" + (w.root / "c"), a = "A=" + w.target;
      execl(KEEPSAKE_BINARY, "keepsake", "--drive", c.c_str(), "--drive", a.c_str(), "C:\\CV30", "A", args.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    input = fds[1];
    signal(SIGPIPE, SIG_IGN);
  }
  ~BinaryJob() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      wait();
    }
    if (input >= 0) close(input);
  }
  void send(const std::string& s) { ASSERT_EQ(write(input, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void end_input() {
    close(input);
    input = -1;
  }
  // Waits until arj has asked for the next volume n times.
  bool wait_for_prompts(int n) {
    for (int i = 0; i < 600; ++i) {
      std::string o = read_file(out);
      int seen = 0;
      for (size_t p = 0; (p = o.find("OK to process next volume", p)) != std::string::npos; ++p) ++seen;
      if (seen >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int wait() {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};
}  // namespace

// While one job runs, a second one on the same host directory or the same
// drive is refused before it changes anything; the first goes on unharmed.
TEST_F(SecondBackup, SecondJobAtOnceIsRefused) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  BinaryJob first(w, "360");
  first.send("Y");
  ASSERT_TRUE(first.wait_for_prompts(1)) << read_file(first.out);
  std::string batch = read_file(w.host + "/TEMPWORK.BAT");
  ASSERT_NE(batch, "");

  make_dirs(w.root / "c/CV31");
  write_file(w.root / "c/CV31/ONLY.TXT", "another tree\r\n");
  struct Row {
    const char* what;
    const char* tail;
    std::vector<std::string> keys;
    const char* named;
  };
  const Row rows[] = {
      {"a backup of the same host directory elsewhere", "C:\\CV30 B 360", {"Y"}, "C:\\CV30"},
      {"a backup of another tree onto the same drive", "C:\\CV31 A 360", {"Y"}, "A:"},
      {"a restore from the same drive", "", {"x", "R", "A", "\r", "Y"}, "C:\\CV30"},
  };
  make_dirs(w.root / "b");
  drive_map('B', w.root / "b");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clear_exit_notes();
    StdinFrom in(w.root / "yes");
    EXPECT_EQ(run_program(row.tail, row.keys), kExitBusy);
    EXPECT_TRUE(has_note(std::string("another keepsake job is using ") + row.named)) << exit_notes();
    EXPECT_EQ(read_file(w.host + "/TEMPWORK.BAT"), batch);  // the first job's batch file is untouched
    EXPECT_FALSE(exists(w.root / "c/CV31/TEST.TMP"));
    EXPECT_FALSE(exists(w.root / "c/CV31/KEEPSAKE.LOG"));
    EXPECT_TRUE(fs::is_empty(w.root / "b"));
  }
  first.send("y\ny\ny\ny\ny\ny\n");
  first.end_input();
  EXPECT_EQ(first.wait(), 0) << read_file(first.out);
  expect_same_tree(w.host_tree(), w.set_tree());
}

// A SIGTERM while arj waits at its prompt: passed on to arj, the job
// completes its record, and the previous set is what the drive holds.
TEST_F(SecondBackup, TerminatedSecondBackupKeepsThePreviousSet) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  std::map<std::string, std::string> first;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change(first));
  BinaryJob job(w, "360");
  job.send("Y");
  ASSERT_TRUE(job.wait_for_prompts(1)) << read_file(job.out);
  kill(job.pid, SIGTERM);
  int status = job.wait();
  std::string out = read_file(job.out);
  EXPECT_EQ(status, 128 + SIGTERM) << out;
  EXPECT_NE(out.find("the set that was on A: before this backup is what it holds now"), std::string::npos) << out;
  EXPECT_EQ(files_in(w.target), first);
  EXPECT_TRUE(w.set_tests_good());
}

// Killed at the worst moment (the new set half written, the previous one
// aside): the next job puts the previous set back before it does anything.
TEST_F(SecondBackup, KilledBackupLeavesThePreviousSetForTheNextJob) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  std::map<std::string, std::string> first;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change(first));
  {
    BinaryJob killed(w, "360");
    killed.send("Yy\n");
    ASSERT_TRUE(killed.wait_for_prompts(2)) << read_file(killed.out);
    kill(-killed.pid, SIGKILL);  // keepsake and arj at once, as a power cut would
    killed.wait();
  }
  // the root still holds the previous set, whole for stock arj: the half
  // new set is in a directory of its own
  EXPECT_EQ(volumes_in(w.target), first);
  EXPECT_TRUE(w.set_tests_good());
  EXPECT_TRUE(fs::is_directory(w.target + "/KEEPSAKE.NEW"));
  clear_exit_notes();
  EXPECT_EQ(w.backup("no"), kExitWarning);  // a job that gets no further than its first prompt
  EXPECT_TRUE(has_note("was stopped before its new set was whole; that set was removed")) << exit_notes();
  EXPECT_EQ(files_in(w.target), first);
  EXPECT_TRUE(w.set_tests_good());
}

// arj's own failures that the ladder would call "not enough memory" are
// the fatal errors they are, in arj's words.
TEST_F(SecondBackup, ArjsOwnCausesAreShownAsFatal) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  // 9: not an ARJ archive
  random_file(w.target + "/keepsake.000", 4000, 5);
  {
    StdinFrom in(w.root / "yes");
    EXPECT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), kExitFatal);
  }
  EXPECT_TRUE(has_note("arj exited with code 9 (not an ARJ archive)")) << exit_notes();
  EXPECT_NE(read_file(w.host + "/KEEPSAKE.LOG").find("ARJ reported a FATAL error!"), std::string::npos);
  EXPECT_TRUE(screen_shows("FATAL error encountered!"));

  // 11: a break (Ctrl+C at arj's prompt reaches arj as SIGINT)
  fs::remove(w.target + "/keepsake.000");
  ASSERT_EQ(w.backup("yes"), 0);
  auto first = files_in(w.target);
  BinaryJob job(w, "360");
  job.send("Y");
  ASSERT_TRUE(job.wait_for_prompts(1)) << read_file(job.out);
  kill(-job.pid, SIGINT);  // the whole foreground group, as the terminal sends it
  job.send("x");           // for the completion screen
  job.end_input();
  int status = job.wait();
  std::string out = read_file(job.out);
  EXPECT_EQ(status, kExitFatal) << out;
  EXPECT_NE(out.find("arj exited with code 11 (user control break)"), std::string::npos) << out;
  EXPECT_NE(out.find("FATAL error encountered!"), std::string::npos) << out;
  EXPECT_EQ(files_in(w.target), first);
}

// Another local user who can write the host directory plants TEMP.$$$
// (read-only, holding ALLOK) the moment TEMPWORK.BAT appears, while arj
// fails: the planted word never stands for the job's outcome. The job runs
// as one unprivileged user, the racer as another.
TEST_F(SecondBackup, ResultWordPlantedByAnotherUserIsNeverRead) {
  SKIP_WITHOUT_ARJ();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the job and the racer as two other users";
  Weekly w;
  drive_map('A', w.root / "no-floppy");  // arj cannot open the archive: exit 6
  give_to_nobody(w.root.path());
  chmod(w.root.path().c_str(), 0755);
  chmod((w.root / "c").c_str(), 0755);
  chmod(w.host.c_str(), 0777);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t racer = fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) {
    if (setgid(65533) != 0 || setuid(65533) != 0) _exit(1);
    int in = inotify_init1(0);
    inotify_add_watch(in, w.host.c_str(), IN_CREATE);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    char buf[4096];
    while (read(in, buf, sizeof buf) > 0) {
      for (int i = 0; i < 20000; ++i) {  // keep planting whenever it is not there
        int fd = open((w.host + "/TEMP.$$$").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
        if (fd >= 0) {
          if (write(fd, "ALLOK\r\n", 7) != 7) _exit(1);
          close(fd);
        }
      }
    }
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string notes = w.root / "notes";
  int status = as_unprivileged([&] {
    int s = w.backup("yes");
    write_file(notes, exit_notes());
    return s;
  });
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
  if (status < 0) GTEST_SKIP() << "no unprivileged user to run the job as";
  EXPECT_NE(status, 0) << read_file(notes);
  EXPECT_EQ(read_file(w.host + "/KEEPSAKE.LOG").find("successfully completed"), std::string::npos);
}

// Entries arj would not store whole are named before it runs, and the
// backup is no clean success: links, FIFOs, unreadable directories.
TEST_F(SecondBackup, PartsArjCannotKeepAreNamed) {
  SKIP_WITHOUT_ARJ();
  {
    Weekly w;
    ASSERT_EQ(symlink("/etc/hostname", (w.host + "/DATA/LINK").c_str()), 0);
    ASSERT_EQ(mkfifo((w.host + "/DATA/SUB/PIPE").c_str(), 0644), 0);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(symlink("NOTE.TXT", (w.host + "/DATA/SUB/L" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(w.backup("yes"), kExitWarning);
    EXPECT_TRUE(has_note("arj will not keep C:\\CV30\\DATA\\LINK whole (symbolic link)")) << exit_notes();
    EXPECT_TRUE(has_note("arj will not keep C:\\CV30\\DATA\\SUB\\L0 whole (symbolic link)")) << exit_notes();
    EXPECT_TRUE(has_note("... and 3 more entries arj will not keep whole")) << exit_notes();  // PIPE among them
    EXPECT_NE(read_file(w.host + "/KEEPSAKE.LOG").find("Backup operation completed with possible errors."),
              std::string::npos);
    EXPECT_TRUE(w.set_tests_good());  // what arj did store is the new set
  }
  Weekly w;
  make_dirs(w.host + "/DATA/SECRET");
  write_file(w.host + "/DATA/SECRET/PAY.DAT", "salaries\r\n");
  give_to_nobody(w.root.path());
  chmod((w.host + "/DATA/SECRET").c_str(), 0);
  std::string notes = w.root / "notes";
  int status = as_unprivileged([&] {
    int s = w.backup("yes");
    write_file(notes, exit_notes());
    return s;
  });
  if (status < 0) GTEST_SKIP() << "no unprivileged user to run as on this machine";
  EXPECT_EQ(status, kExitWarning);
  EXPECT_NE(read_file(notes).find("arj will not keep C:\\CV30\\DATA\\SECRET whole (unreadable directory)"),
            std::string::npos)
      << read_file(notes);
}
