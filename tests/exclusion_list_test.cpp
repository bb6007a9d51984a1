// Every input the built program is given is answered or refused as such:
// piped sessions of several runs, the exclusion list missing or unusable,
// the probe files it leaves, and how often it lists the host directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/arj/exclusion_list.h"
#include "platform/dos/drives.h"
#include "test_support.h"

namespace {
// keepsake with C: and A: mapped below root, as one shell word list
std::string keepsake(const TempDir& root) {
  return std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c") + " --drive A=" + (root / "a");
}

// Every file called TEST.TMP below dir, whatever its case.
std::vector<std::string> probe_files_below(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "TEST.TMP") found.push_back(std::filesystem::relative(e.path(), dir).string());
  }
  return found;
}

// What arj lists of a set: the paths of its entries, one a line.
std::string set_listing(const TempDir& root) {
  std::string out;
  shell("arj v -y " + (root / "a/keepsake.000") + " </dev/null", &out);
  return out;
}
}  // namespace

// A backup run and then a restore run, both fed by one piped input: arj
// gets exactly the lines for its questions in each, so the second run
// still has its keys.
TEST(PipedSessions, ABackupThenARestoreInOneInputRunBoth) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30");
  make_dirs(root / "a");
  random_file(root / "c/CV30/BIG.DAT", 500 * 1024, 4);  // two volumes at 360: one volume question
  write_file(root / "c/CV30/SMALL.TXT", "small\r\n");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  // run 1: Y at the dialog, y at the volume question, a key for the
  // completion screen; run 2: a key for the title, R, drive A, the default
  // path, Y, y at the volume question, a (all) at the overwrite question of
  // BIG.DAT, a key for the completion screen
  std::string k = keepsake(root);
  std::string cmd = "cd " + root.path() + " && printf 'Yy\\nxxRA\\rYy\\na\\nx' | { " + k +
                    " 'C:\\CV30' A 360 >out1 2>&1; echo \"first=$?\"; rm c/CV30/SMALL.TXT; " + k +
                    " >out2 2>&1; echo \"second=$?\"; }";
  std::string out;
  ASSERT_EQ(shell(cmd, &out), 0);
  EXPECT_NE(out.find("first=0\n"), std::string::npos) << out << read_file(root / "out1");
  EXPECT_NE(out.find("second=0\n"), std::string::npos) << out << read_file(root / "out2");
  EXPECT_TRUE(exists(root / "a/keepsake.001"));
  EXPECT_EQ(read_file(root / "c/CV30/SMALL.TXT"), "small\r\n");  // the restore ran
  std::string log = read_file(root / "c/CV30/KEEPSAKE.LOG");
  EXPECT_NE(log.find("Restore operation was started"), std::string::npos) << log;
}

// A new user's first backup: no EXCLUDE.LST in the root of the host drive
// means nothing is excluded, and a note says so.
TEST(ExclusionList, ABackupWithoutTheListRunsAndSaysNothingIsExcluded) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30/SUB");
  make_dirs(root / "a");
  write_file(root / "c/CV30/A.BAK", "kept\r\n");
  write_file(root / "c/CV30/SUB/B.TXT", "kept\r\n");
  std::string out;
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'Y' | " + keepsake(root) + " 'C:\\CV30' A 1440", &out), 0)
      << out;
  EXPECT_NE(out.find("Operation successfully completed with no errors."), std::string::npos) << out;
  EXPECT_NE(out.find("keepsake: there is no C:\\EXCLUDE.LST (" + (root / "c/exclude.lst") + "): nothing was excluded"),
            std::string::npos)
      << out;
  std::string listing = set_listing(root);
  EXPECT_NE(listing.find("A.BAK"), std::string::npos) << listing;
  EXPECT_NE(listing.find("B.TXT"), std::string::npos) << listing;
  EXPECT_FALSE(exists(root / "c/EXCLUDE.LST"));  // never made for the user
}

// A list that is there but cannot serve as one is refused before the
// confirmation is shown, naming it as DOS and the host name it: nothing is
// probed, logged or run.
TEST(ExclusionList, AnUnusableListIsRefusedBeforeTheConfirmation) {
  TempDir root;
  std::string fake = fake_arj_dir(root);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;  // the list's host path
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& p) { make_dirs(p); }, "it is a directory"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "it is not a regular file"},
      {"a link to nothing", [](const std::string& p) { ASSERT_EQ(symlink("gone.lst", p.c_str()), 0); },
       "it is a link to nothing"},
      {"too large",
       [](const std::string& p) {
         write_file(p, "");
         ASSERT_EQ(truncate(p.c_str(), (16 << 20) + 1), 0);
       },
       "it is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    for (const char* run : {"command line", "menu"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + run);
      std::filesystem::remove_all(root / "c");
      make_dirs(root / "c/CV30");
      make_dirs(root / "a");
      std::string list = root / "c/exclude.lst";  // found without regard to case
      c.make(list);
      std::string input = std::string(run) == "menu" ? "printf 'xcadY' | " : "printf 'Y' | ";
      std::string args = std::string(run) == "menu" ? "" : " 'C:\\CV30' A 1440";
      std::string out;
      int status = shell("cd " + root.path() + " && " + input + "env PATH=" + fake + ":$PATH KEEPSAKE_FAKE_ARJ_LOG=" +
                             (root / "arj-calls") + " " + keepsake(root) + args,
                         &out);
      EXPECT_EQ(status, 8) << out;
      EXPECT_NE(out.find("keepsake: C:\\EXCLUDE.LST (" + list + ") cannot be used as the exclusion list: " + c.reason +
                         "; nothing was changed"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("Ok to continue?"), std::string::npos) << out;  // the confirmation never came
      EXPECT_FALSE(exists(root / "c/CV30/TEST.TMP"));
      EXPECT_FALSE(exists(root / "c/CV30/KEEPSAKE.LOG"));
      EXPECT_FALSE(exists(root / "arj-calls"));
    }
  }
}

// A list its reader may not read is as unusable as a directory: named
// with the system's reason. (As another user: root reads any file.)
using UnreadableExclusionList = HeadlessTest;
TEST_F(UnreadableExclusionList, GivesTheReasonOfTheSystem) {
  TempDir root;
  make_dirs(root / "c");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  ASSERT_EQ(chmod((root / "c/EXCLUDE.LST").c_str(), 0600), 0);
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  write_file(root / "c/OPEN.LST", "*.BAK\r\n");  // beside it, readable by all: the directory can be reached
  ASSERT_EQ(chmod((root / "c/OPEN.LST").c_str(), 0644), 0);
  drive_map('C', root / "c");
  int status = as_unprivileged([] {
    ExclusionListState s = exclusion_list_state("C:\\exclude.lst");
    bool reached = exclusion_list_state("C:\\open.lst").state == ExclusionList::usable;
    return reached && s.state == ExclusionList::unusable && s.why == "Permission denied" ? 0 : 1;
  });
  if (status < 0) GTEST_SKIP() << "cannot run as another user here";
  if (geteuid() != 0) GTEST_SKIP() << "the list is the test user's own: it can read it";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(exclusion_list_state("C:\\exclude.lst").state, ExclusionList::usable);  // its owner reads it
}

// The probe files: the path editor's in a subfolder, the dialog's before a
// backup and before a restore. Each stays while the program runs; none is
// ever archived, and none is left once the program has ended. A user's own
// TEST.TMP is neither excluded nor removed.
TEST(ProbeFiles, NoneIsLeftOrArchivedAfterThePathEditorABackupAndARestore) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30/DATA");
  make_dirs(root / "c/CV30/SUB");
  make_dirs(root / "a");
  write_file(root / "c/CV30/DATA/LEDGER.DAT", "ledger\r\n");
  write_file(root / "c/CV30/SUB/TEST.TMP", "the user's\r\n");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  std::string k = keepsake(root);
  std::string base = "cd " + root.path() + " && ";
  std::string out;
  // the path editor probes C:\CV30\DATA, then C:\CV30 is set again (typed
  // over, blanks trimmed), and the backup of C:\CV30 runs: a key for the
  // title, P, the new path, P, the old one, C, drive A, size 1440, Y, a key
  // for the completion screen
  ASSERT_EQ(shell(base + "printf 'xpC:\\\\CV30\\\\DATA\\rpC:\\\\CV30     \\rcadYx' | " + k, &out), 0) << out;
  std::string listing = set_listing(root);
  EXPECT_NE(listing.find("LEDGER.DAT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("DATA/TEST.TMP"), std::string::npos) << listing;  // never archived
  EXPECT_NE(listing.find("SUB/TEST.TMP"), std::string::npos) << listing;   // the user's own is kept
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  // a restore: its dialog's probe in C:\CV30 goes when the program ends
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  std::filesystem::remove(root / "c/CV30/SUB/TEST.TMP");
  ASSERT_EQ(shell(base + "printf 'xRA\\rYx' | " + k, &out), 0) << out;
  EXPECT_EQ(read_file(root / "c/CV30/DATA/LEDGER.DAT"), "ledger\r\n");  // the restore ran
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  EXPECT_EQ(read_file(root / "c/CV30/SUB/TEST.TMP"), "the user's\r\n");
  // the path editor alone, ended at the menu
  ASSERT_EQ(shell(base + "printf 'xpC:\\\\CV30\\\\DATA\\rE' | " + k, &out), 0) << out;
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  // a probe file written to while the program runs is no longer its own
  // empty one: it stays (the input waits until the probe is there)
  ASSERT_EQ(shell(base + "{ printf 'xpC:\\\\CV30\\\\DATA\\r'; for i in $(seq 200); do [ -e c/CV30/DATA/TEST.TMP ] && break; sleep 0.05; done; "
                         "[ -e c/CV30/DATA/TEST.TMP ] || echo 'no probe file' >&2; "
                         "echo written > c/CV30/DATA/TEST.TMP; printf E; } | " + k,
                  &out),
            0)
      << out;
  EXPECT_EQ(out.find("no probe file"), std::string::npos) << out;
  EXPECT_EQ(read_file(root / "c/CV30/DATA/TEST.TMP"), "written\n");
}

// With nothing drawn (output not a terminal), a SIGTERM or SIGHUP at the
// menu still takes the probe files with it, and ends the program as before.
TEST(ProbeFiles, GoWhenASignalEndsARunWithoutAScreen) {
  TempDir root;
  make_dirs(root / "c/CV30/DATA");
  make_dirs(root / "a");
  for (const char* sig : {"TERM", "HUP"}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(root / "keys");
    std::string script = "cd " + root.path() + " && mkfifo keys\n"
                         "{ printf 'xpC:\\\\CV30\\\\DATA\\r'; exec sleep 30; } > keys & writer=$!\n" +
                         keepsake(root) + " < keys > out 2>&1 & k=$!\n"
                         "for i in $(seq 200); do [ -e c/CV30/DATA/TEST.TMP ] && break; sleep 0.05; done\n"
                         "[ -e c/CV30/DATA/TEST.TMP ] && echo probed\n"
                         "kill -" + sig + " $k; wait $k; echo \"status=$?\"; kill $writer\n";
    write_file(root / "run.sh", script);
    std::string out;
    shell("bash " + (root / "run.sh"), &out);
    EXPECT_NE(out.find("probed\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("status=") + (std::string(sig) == "TERM" ? "143" : "129")), std::string::npos) << out;
    EXPECT_FALSE(exists(root / "c/CV30/DATA/TEST.TMP"));
  }
}

// One listing of the host directory serves the whole job: the check of the
// tree and every name looked up in it, with 100,000 names there.
TEST(HostDirectory, IsListedOncePerJob) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir root;
  make_dirs(root / "c/CV30");
  make_dirs(root / "a");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  for (int i = 0; i < 100000; ++i) {
    int fd = open((root / ("c/CV30/F" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  std::string fake = fake_arj_dir(root);
  std::string host = std::filesystem::canonical(root / "c/CV30").string();
  // strace follows keepsake alone (not arj): each pass over the host
  // directory ends with the getdents64 that returns 0 (LeakSanitizer, in a
  // sanitizer build, cannot work under ptrace)
  std::string out;
  ASSERT_EQ(shell("cd " + root.path() + " && printf 'Y' | env PATH=" + fake +
                      ":$PATH ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -y -e trace=getdents64 -o " +
                      (root / "trace") + " " + keepsake(root) + " 'C:\\CV30' A 1440",
                  &out),
            0)
      << out;
  std::istringstream trace(read_file(root / "trace"));
  int passes = 0, calls = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("getdents64(") == std::string::npos || line.find("<" + host + ">") == std::string::npos) continue;
    ++calls;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++passes;
  }
  EXPECT_EQ(passes, 1) << calls << " getdents64 calls on " << host;
}
