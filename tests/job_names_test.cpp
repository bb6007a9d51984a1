// Jobs side by side, and other users in a shared host directory, with the
// real arj: one job at a time over a whole tree (nested host directories, a
// target inside another job's tree), two trees on one drive kept apart,
// nothing planted at the job's own names ever archived or restored, and
// nothing of the user's at those names ever removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "control/state.h"
#include "jobs/batch_file.h"
#include "needs_arj.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/host/host_io.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

bool second_user_available() { return geteuid() == 0 && shell("command -v setpriv >/dev/null") == 0; }
// A path as a word of the command line as_other_user runs.
std::string q(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '$' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
// A shell command line run as another local user (nobody).
int as_other_user(const std::string& command) {
  std::string out;
  int status = shell("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + command + "'", &out);
  if (status != 0) ADD_FAILURE() << command << ": " << out;
  return status;
}

std::string real_arj() {
  std::string out;
  shell("command -v arj", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The names of the entries of the set whose first volume is first, as arj
// lists them (full paths), or "" when arj finds the set damaged.
std::string set_entries(const std::string& first) {
  std::string out;
  if (shell("arj v -y " + first + " </dev/null", &out) != 0) return "";
  std::string names;
  for (const std::string& line : split_lines(out)) {
    size_t paren = line.find(") ");
    if (paren == 3 && std::isdigit(static_cast<unsigned char>(line[0]))) names += line.substr(5) + "\n";
  }
  return names;
}

bool set_tests_whole(const std::string& first) { return shell("arj t -y " + first + " </dev/null >/dev/null") == 0; }

// A stand-in for arj, first on PATH: it notes its arguments, waits (when
// KS_PAUSE is set) until the test lets it go, and then runs the real arj,
// so that a second job can be tried while the first one is inside arj.
struct PausingArj {
  std::string dir, bin;
  explicit PausingArj(const TempDir& root) : dir(root / "pause"), bin(root / "pause/bin") {
    make_dirs(bin);
    write_file(bin + "/arj",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$*\" >> \"" + dir + "/calls\"\n"
               "if [ -n \"$KS_PAUSE\" ]; then\n"
               "  : > \"" + dir + "/started\"\n"
               "  i=0; while [ ! -e \"" + dir + "/go\" ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\n"
               "fi\n"
               "exec " + real_arj() + " \"$@\"\n");
    chmod((bin + "/arj").c_str(), 0755);
  }
  std::string calls() const { return read_file(dir + "/calls"); }
};

// The real program in a process of its own, with the pausing arj, held
// inside arj until released.
struct HeldJob {
  pid_t pid = -1;
  const PausingArj& arj;
  std::string out;
  HeldJob(const PausingArj& a, const std::string& cwd, const std::vector<std::string>& args, const std::string& input)
      : arj(a), out(a.dir + "/held.out") {
    write_file(a.dir + "/held.in", input);
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int in = open((a.dir + "/held.in").c_str(), O_RDONLY);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      dup2(in, 0);
      dup2(o, 1);
      dup2(o, 2);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      setenv("PATH", (a.bin + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
      setenv("KS_PAUSE", "1", 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("keepsake"));
      for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
      argv.push_back(nullptr);
      execv(KEEPSAKE_BINARY, argv.data());
      _exit(127);
    }
  }
  // Waits until the job is inside arj.
  bool inside_arj() {
    for (int i = 0; i < 1200; ++i) {
      if (exists(arj.dir + "/started")) return true;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int finish() {
    write_file(arj.dir + "/go", "");
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~HeldJob() {
    if (pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

class Neighbours : public HeadlessTest {
 protected:
  JobSetup s{false};
  std::string host = s.root / "c/CV30";

  void SetUp() override {
    SKIP_WITHOUT_ARJ();
    write_yes_answers(s.root / "yes");
    random_file(host + "/DATA.BIN", 50000, 3);
    clear_exit_notes();
  }
  int backup(const std::string& tail = "C:\\CV30 A 1440") {
    StdinFrom in(s.root / "yes");
    return run_program(tail, {"Y"});
  }
  int restore(const std::string& answers) {
    write_file(s.root / "answers", answers);
    StdinFrom in(s.root / "answers");
    return run_program("", {"x", "R", "A", "\r", "Y"});
  }
  std::string keepsake_args_c(const std::string& c) { return "--drive=C=" + c; }
};
}  // namespace

// While a job is inside arj, a second job whose host directory or target
// lies above, below or inside the first one's tree is refused before it
// changes anything (status 5, naming the directory); the first ends well.
TEST_F(Neighbours, NestedTreesAreRefusedWhileAJobHoldsOne) {
  PausingArj arj(s.root);
  std::string inner = host + "/INNER";
  make_dirs(inner + "/CV30");
  write_file(inner + "/CV30/IN.TXT", "the inner tree\r\n");
  write_file(inner + "/EXCLUDE.LST", "*.BAK\r\n");
  make_dirs(s.root / "b");
  // a set of the inner tree on B:, for the restore into it
  drive_map('C', inner);
  drive_map('A', s.root / "b");
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  drive_map('C', s.root / "c");
  drive_map('A', s.root / "a");

  struct Row {
    const char* what;
    bool held_is_backup;   // the held job: a backup of C:\CV30 onto A:, or a restore into the inner tree from B:
    std::string c_drive;   // the second job's C: and A:
    std::string a_drive;
    bool second_is_backup;
    std::string named;     // in the reason
  };
  std::string b = s.root / "b", a = s.root / "a";
  const Row rows[] = {
      {"a restore into C:\\CV30\\INNER\\CV30 while C:\\CV30 is backed up", true, inner, b, false,
       "another keepsake job is using " + host + ", which holds C:\\CV30"},
      {"a backup of C:\\CV30 while a restore into C:\\CV30\\INNER\\CV30 runs", false, s.root / "c", s.root / "d", true,
       "another keepsake job is using a directory inside C:\\CV30"},
      {"a backup onto a drive inside the tree being backed up", true, s.root / "c2", host + "/BACK", true,
       "another keepsake job is using " + host + ", which holds A:"},
      {"a backup of a tree inside the target being written", true, a, s.root / "d", true,
       "another keepsake job is using C:, which holds C:\\CV30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(arj.dir + "/started");
    fs::remove_all(arj.dir + "/go");
    make_dirs(row.a_drive);
    make_dirs(row.c_drive + "/CV30");
    make_dirs(row.c_drive + "/UTIL");
    write_file(row.c_drive + "/EXCLUDE.LST", "*.BAK\r\n");
    std::vector<std::string> held_args =
        row.held_is_backup
            ? std::vector<std::string>{"--drive=C=" + (s.root / "c"), "--drive=A=" + a, "C:\\CV30", "A", "1440"}
            : std::vector<std::string>{"--drive=C=" + inner, "--drive=A=" + b};
    HeldJob held(arj, s.root.path(), held_args, row.held_is_backup ? "Yy\ny\n" : "xRA\rYa\n");
    ASSERT_TRUE(held.inside_arj()) << read_file(held.out);
    auto before = tree_of(row.c_drive + "/CV30");
    auto target_before = tree_of(row.a_drive);
    drive_map('C', row.c_drive);
    drive_map('A', row.a_drive);
    clear_exit_notes();
    int status = row.second_is_backup ? backup() : restore("a\n");
    EXPECT_EQ(status, kExitBusy) << exit_notes();
    EXPECT_TRUE(has_note(row.named)) << exit_notes();
    EXPECT_FALSE(exists(row.c_drive + "/CV30/TEST.TMP"));
    expect_same_tree(target_before, tree_of(row.a_drive));
    expect_same_tree(before, tree_of(row.c_drive + "/CV30"));
    drive_map('C', s.root / "c");
    drive_map('A', a);
    EXPECT_EQ(held.finish(), kExitOk) << read_file(held.out);
    fs::remove_all(host + "/BACK");
  }
  EXPECT_TRUE(set_tests_whole(a + "/keepsake.000"));
  EXPECT_EQ(read_file(inner + "/CV30/IN.TXT"), "the inner tree\r\n");
}

// Two trees on one drive backed up together (C:\CV30 held inside arj while
// C:\CV31 is backed up): each arj gets a work directory of its own, made
// for the job and gone after it, so they never share a work file; both
// sets are whole.
TEST_F(Neighbours, TwoTreesOnOneDriveNeverShareArjsWorkFile) {
  PausingArj arj(s.root);
  make_dirs(s.root / "c/CV31");
  random_file(s.root / "c/CV31/OTHER.BIN", 40000, 4);
  make_dirs(s.root / "b");
  HeldJob held(arj, s.root.path(), {"--drive=C=" + (s.root / "c"), "--drive=A=" + (s.root / "a"), "C:\\CV30", "A", "1440"},
               "Yy\ny\n");
  ASSERT_TRUE(held.inside_arj()) << read_file(held.out);
  drive_map('B', s.root / "b");
  {
    PathPrefix path(arj.bin);
    EXPECT_EQ(backup("C:\\CV31 B 1440"), kExitOk) << exit_notes();
  }
  EXPECT_EQ(held.finish(), kExitOk) << read_file(held.out);
  std::vector<std::string> work;
  for (const std::string& call : split_lines(arj.calls()))
    for (const std::string& w : split_words(call))
      if (w.rfind("-w", 0) == 0) work.push_back(w.substr(2));
  ASSERT_EQ(work.size(), 2u) << arj.calls();
  EXPECT_NE(work[0], work[1]);
  for (const std::string& w : work) {
    EXPECT_NE(w, s.root / "c/") << "the drive's root itself is shared by every job on the drive";
    EXPECT_FALSE(exists(w)) << w << " was left";
  }
  EXPECT_TRUE(set_tests_whole(s.root / "a/keepsake.000"));
  EXPECT_TRUE(set_tests_whole(s.root / "b/keepsake.000"));
  EXPECT_NE(set_entries(s.root / "b/keepsake.000").find("OTHER.BIN"), std::string::npos);
  for (auto& e : fs::directory_iterator(s.root / "c"))
    EXPECT_EQ(e.path().filename().string().find("keepsake-arj"), std::string::npos) << e.path();
}

// A directory of the user's own at the staging directory's name (made by
// the user, not by the program) survives a backup and a restore: each is
// refused before anything changes, naming it.
TEST_F(Neighbours, UsersOwnStagingNamedDirectorySurvivesBackupAndRestore) {
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  auto set_before = tree_of(s.root / "a");
  make_dirs(host + "/KEEPSAKE.STG/NOTES");
  write_file(host + "/KEEPSAKE.STG/PLAN.TXT", "my own plan\r\n");
  write_file(host + "/KEEPSAKE.STG/NOTES/N.TXT", "my notes\r\n");
  auto mine = tree_of(host + "/KEEPSAKE.STG");
  for (bool is_backup : {true, false}) {
    SCOPED_TRACE(is_backup ? "backup" : "restore");
    clear_exit_notes();
    EXPECT_EQ(is_backup ? backup() : restore("a\n"), kExitFatal) << exit_notes();
    EXPECT_TRUE(has_note("C:\\CV30\\KEEPSAKE.STG is a directory this program did not make")) << exit_notes();
    expect_same_tree(mine, tree_of(host + "/KEEPSAKE.STG"));
    expect_same_tree(set_before, tree_of(s.root / "a"));
  }
}

// Another local user, in a shared (1777) host directory, puts a directory,
// a link or a file at the staging directory's name: nothing of theirs is
// removed, followed or restored, and the victim's set stays as it was.
TEST_F(Neighbours, AnotherUsersThingAtTheStagingNameIsNeverTrusted) {
  if (!second_user_available()) GTEST_SKIP() << "needs root and setpriv to act as a second user";
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  auto set_before = tree_of(s.root / "a");
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod(host.c_str(), 01777);
  make_dirs(s.root / "theirs");
  chmod((s.root / "theirs").c_str(), 0777);
  as_other_user("echo theirs > " + q(s.root / "theirs/T.TXT"));
  struct Row {
    const char* what;
    std::string plant;
    const char* kind;
  };
  std::string stg = host + "/KEEPSAKE.STG";
  const Row rows[] = {
      {"a directory", "mkdir " + q(stg) + " && echo planted > " + q(stg + "/A.TXT"), "a directory of another user"},
      {"a link", "ln -s " + q(s.root / "theirs") + " " + q(stg), "a symbolic link"},
      {"a file", "echo planted > " + q(stg), "not a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    as_other_user(row.plant);
    struct stat planted {};
    ASSERT_EQ(lstat(stg.c_str(), &planted), 0);
    for (bool is_backup : {true, false}) {
      SCOPED_TRACE(is_backup ? "backup" : "restore");
      clear_exit_notes();
      EXPECT_EQ(is_backup ? backup() : restore("a\n"), kExitFatal) << exit_notes();
      EXPECT_TRUE(has_note(std::string("C:\\CV30\\KEEPSAKE.STG is ") + row.kind)) << exit_notes();
      struct stat now {};
      ASSERT_EQ(lstat(stg.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, planted.st_ino);
      expect_same_tree(set_before, tree_of(s.root / "a"));
      EXPECT_EQ(read_file(s.root / "theirs/T.TXT"), "theirs\n");
      EXPECT_EQ(tree_of(s.root / "theirs").size(), 1u);
      EXPECT_EQ(read_file(host + "/A.TXT"), "");  // nothing of theirs restored into the tree
    }
    as_other_user("rm -rf " + q(stg));
  }
}

// Another user plants something at one of the job's own names as soon as
// the job's arj starts (a directory at TEMP.$$$ with files in it, left
// there; a file at TEMP.$$$ or TEST.TMP, gone again before arj ends):
// nothing of it goes into a set the job keeps, the job does not end well,
// and the previous set is what the drive holds.
TEST_F(Neighbours, PlantedAtTheJobsOwnNamesNeverGoesIntoAKeptSet) {
  if (!second_user_available()) GTEST_SKIP() << "needs root and setpriv to act as a second user";
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  auto set_before = tree_of(s.root / "a");
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod(host.c_str(), 01777);
  // the plant is certain: a stand-in arj makes it, as the other user,
  // before it runs the real arj, and takes it away again after
  std::string bin = s.root / "plantbin";
  make_dirs(bin);
  std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c";
  write_file(bin + "/arj", "#!/bin/sh\n" + as_nobody + " \"$KS_PLANT\"\n" + real_arj() + " \"$@\"\nrc=$?\n" +
                               as_nobody + " \"$KS_UNPLANT\"\nexit $rc\n");
  chmod((bin + "/arj").c_str(), 0755);
  struct Row {
    const char* what;
    const char* plant;
    const char* unplant;
    const char* left;  // what stays planted, to be looked at
  };
  const Row rows[] = {
      {"a directory at TEMP.$$$, left there",
       "mkdir -p 'TEMP.$$$/DEEP' && echo planted > 'TEMP.$$$/PLANTED.TXT' && echo deeper > 'TEMP.$$$/DEEP/D.TXT'", "true",
       "TEMP.$$$/PLANTED.TXT"},
      {"a file at TEMP.$$$, gone before arj ends", "echo PLANTED > 'TEMP.$$$'", "rm -f 'TEMP.$$$'", nullptr},
      {"a file at TEST.TMP, gone before arj ends", "echo PLANTED > TEST.TMP", "rm -f TEST.TMP", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    setenv("KS_PLANT", row.plant, 1);
    setenv("KS_UNPLANT", row.unplant, 1);
    clear_exit_notes();
    int status;
    {
      PathPrefix path(bin);
      status = backup();
    }
    EXPECT_EQ(status, kExitFatal) << exit_notes();
    if (row.left) {
      EXPECT_TRUE(exists(host + "/" + row.left));  // the plant happened
    }
    std::string entries = set_entries(s.root / "a/keepsake.000");
    EXPECT_EQ(entries.find("PLANTED"), std::string::npos) << entries;
    EXPECT_EQ(entries.find("D.TXT"), std::string::npos) << entries;
    EXPECT_EQ(entries.find("TEMP.$$$"), std::string::npos) << entries;
    expect_same_tree(set_before, tree_of(s.root / "a"));
    EXPECT_TRUE(set_tests_whole(s.root / "a/keepsake.000"));
    shell("rm -rf '" + host + "/TEMP.$$$' '" + host + "/TEST.TMP'");
  }
  unsetenv("KS_PLANT");
  unsetenv("KS_UNPLANT");
}

// Whatever stands at one of the job's own names at the top of the tree is
// left out with all it holds; the same names deeper in the tree are the
// user's, and stay in the set.
TEST_F(Neighbours, OwnNamesAreLeftOutAtTheTopOnly) {
  for (const char* own : {"TEMP.$$$", "TEST.TMP", "KEEPSAKE.STG", "temp.@@@"}) {
    make_dirs(host + "/" + own + "/IN");
    write_file(host + "/" + own + "/TOP.TXT", "planted");
    write_file(host + "/" + own + "/IN/DEEP.TXT", "planted");
    make_dirs(host + "/SUB/" + own + "/IN");
    write_file(host + "/SUB/" + own + "/MINE.TXT", "the user's");
    write_file(host + "/SUB/" + own + "/IN/MINE2.TXT", "the user's");
  }
  host_path = "C:\\CV30";
  host_drive = "C:";
  host_dir = "CV30";
  target_drive = "A";
  volume_size = "1440";
  run_command("C:");
  run_command("CD\\CV30");
  {
    StdinFrom in(s.root / "yes");
    EXPECT_EQ(run_command(archive_command_line()), RunStatus::done);
  }
  std::string entries = "\n" + set_entries(s.root / "a/keepsake.000");
  ASSERT_NE(entries, "\n");
  for (const char* own : {"TEMP.$$$", "TEST.TMP", "KEEPSAKE.STG", "temp.@@@"}) {
    SCOPED_TRACE(own);
    EXPECT_EQ(entries.find("\n" + std::string(own) + "/"), std::string::npos) << entries;
    EXPECT_NE(entries.find("SUB/" + std::string(own) + "/MINE.TXT\n"), std::string::npos) << entries;
    EXPECT_NE(entries.find("SUB/" + std::string(own) + "/IN/MINE2.TXT\n"), std::string::npos) << entries;
  }
}

// Another user puts a link at each of the job's own names in a shared host
// directory, leading to a file of the victim's outside the tree: the file
// is never written, never archived, and the previous set stays whole.
TEST_F(Neighbours, LinksAtTheJobsOwnNamesLeadNowhere) {
  if (!second_user_available()) GTEST_SKIP() << "needs root and setpriv to act as a second user";
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod(host.c_str(), 01777);
  make_dirs(s.root / "private");
  write_file(s.root / "private/SECRET.TXT", "the victim's secret\r\n");
  for (const char* own : {"TEMP.$$$", "TEMPWORK.BAT", "TEST.TMP", "KEEPSAKE.LOG", "KEEPSAKE.STG"}) {
    SCOPED_TRACE(own);
    std::string at = host + "/" + own;
    fs::remove(host + "/KEEPSAKE.LOG");
    as_other_user("ln -s " + q(s.root / "private/SECRET.TXT") + " " + q(at));
    ASSERT_TRUE(exists(at));
    auto set_before = tree_of(s.root / "a");
    clear_exit_notes();
    int status = backup();
    EXPECT_EQ(read_file(s.root / "private/SECRET.TXT"), "the victim's secret\r\n");
    std::string entries = set_entries(s.root / "a/keepsake.000");
    ASSERT_NE(entries, "") << "the set on A: is damaged";
    EXPECT_EQ(entries.find("SECRET"), std::string::npos);
    if (status != kExitOk) expect_same_tree(set_before, tree_of(s.root / "a"));
    struct stat st {};
    if (std::string(own) == "KEEPSAKE.STG") {  // a bookkeeping directory: never removed, the job refused
      EXPECT_EQ(status, kExitFatal) << exit_notes();
      ASSERT_EQ(lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    shell("rm -f '" + at + "'");
  }
}

// A set that holds a KEEPSAKE.LOG (made by other means), restored with y
// or with a: the host directory's log keeps its history and this job's
// record; the reason line says the set's copy was left out.
TEST_F(Neighbours, RestoreNeverReplacesTheOpenLog) {
  write_file(host + "/KEEPSAKE.LOG", "the set's old log\r\n");
  write_file(host + "/A.TXT", "the set's A\r\n");
  ASSERT_EQ(shell("cd " + host + " && arj a " + (s.root / "a/keepsake.000") + " -r -a1 -y KEEPSAKE.LOG A.TXT </dev/null"),
            0);
  ASSERT_NE(set_entries(s.root / "a/keepsake.000").find("KEEPSAKE.LOG"), std::string::npos);
  for (const char* answers : {"y\n", "a\n"}) {
    SCOPED_TRACE(answers);
    write_file(host + "/KEEPSAKE.LOG", "the history of this directory\r\n");
    write_file(host + "/A.TXT", "the old A\r\n");
    struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (host + "/A.TXT").c_str(), t, 0);
    clear_exit_notes();
    int status = restore(answers);
    EXPECT_TRUE(status == kExitOk || status == kExitWarning) << status << exit_notes();
    std::string log = read_file(host + "/KEEPSAKE.LOG");
    EXPECT_EQ(log.rfind("the history of this directory\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("the set's old log"), std::string::npos) << log;
    EXPECT_NE(log.find("Restore"), std::string::npos) << log;  // this job's own record
    EXPECT_EQ(read_file(host + "/A.TXT"), "the set's A\r\n");
    EXPECT_TRUE(has_note("C:\\CV30\\KEEPSAKE.LOG: the set's copy was left out")) << exit_notes();
  }
}

// With few descriptors left (ulimit -n 6 to 22), a backup and a restore
// that cannot go on say so in the true cause's words: never an unreadable
// directory, a missing arj or another job when descriptors ran out; and
// nothing of the job's bookkeeping is left in the tree or on the drive.
TEST_F(Neighbours, OutOfDescriptorsNamesTheTrueCauseAndLeavesNoBookkeeping) {
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  std::string k = std::string(KEEPSAKE_BINARY) + " --drive C=" + (s.root / "c") + " --drive A=" + (s.root / "a");
  for (int n = 6; n <= 22; ++n) {
    for (bool is_backup : {true, false}) {
      SCOPED_TRACE((is_backup ? "backup, ulimit -n " : "restore, ulimit -n ") + std::to_string(n));
      std::string out;
      int status = shell("cd " + (s.root / "c/UTIL") + " && (ulimit -n " + std::to_string(n) + "; " +
                             (is_backup ? "printf 'Yy\\ny\\n' | " + k + " 'C:\\CV30' A 1440"
                                        : "printf 'xRA\\rYa\\n' | " + k) +
                             " 2>&1 >/dev/null)",
                         &out);
      EXPECT_NE(status, kExitBusy) << out;
      for (const char* wrong : {"unreadable directory", "is it installed?", "another keepsake job"})
        EXPECT_EQ(out.find(wrong), std::string::npos) << out;
      EXPECT_FALSE(exists(host + "/KEEPSAKE.STG")) << out;
      for (auto& e : fs::directory_iterator(s.root / "c"))
        EXPECT_EQ(e.path().filename().string().find("keepsake-arj"), std::string::npos) << out;
    }
  }
}

// Another user's directory, or a link, at one of the job's own names that
// no step of the job clears (the start-up's TEMP.@@@) at the top of a
// shared host directory: arj is not started, and the previous set stays.
TEST_F(Neighbours, AnotherUsersEntryAtAnOwnNameKeepsArjFromStarting) {
  if (!second_user_available()) GTEST_SKIP() << "needs root and setpriv to act as a second user";
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  auto set_before = tree_of(s.root / "a");
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod(host.c_str(), 01777);
  std::string at = host + "/TEMP.@@@";
  const std::pair<const char*, std::string> rows[] = {
      {"a directory", "mkdir " + q(at) + " && echo planted > " + q(at + "/PLANTED.TXT")},
      {"a link", "ln -s " + q(s.root / "c/EXCLUDE.LST") + " " + q(at)},
  };
  for (const auto& [what, plant] : rows) {
    SCOPED_TRACE(what);
    as_other_user(plant);
    clear_exit_notes();
    EXPECT_EQ(backup(), kExitFatal) << exit_notes();
    EXPECT_TRUE(has_note("C:\\CV30\\TEMP.@@@ is not a file of this job's")) << exit_notes();
    expect_same_tree(set_before, tree_of(s.root / "a"));
    EXPECT_EQ(set_entries(s.root / "a/keepsake.000").find("TEMP.@@@"), std::string::npos);
    as_other_user("rm -rf " + q(at));
  }
}

// A backup killed while arj works leaves its work directory; the next
// backup on that drive removes it (and never one a live job holds: the
// job held inside arj in the test above ends well).
TEST_F(Neighbours, WorkDirectoryOfAKilledJobIsRemovedByTheNext) {
  PausingArj arj(s.root);
  HeldJob held(arj, s.root.path(), {"--drive=C=" + (s.root / "c"), "--drive=A=" + (s.root / "a"), "C:\\CV30", "A", "1440"},
               "Yy\ny\n");
  ASSERT_TRUE(held.inside_arj()) << read_file(held.out);
  std::string work;
  for (const std::string& w : split_words(arj.calls()))
    if (w.rfind("-w", 0) == 0) work = w.substr(2);
  ASSERT_NE(work.find("/keepsake-arj-"), std::string::npos) << arj.calls();
  ASSERT_TRUE(exists(work));
  kill(held.pid, SIGKILL);
  EXPECT_EQ(held.finish(), 128 + SIGKILL);
  ASSERT_TRUE(exists(work));  // what the killed job left
  EXPECT_EQ(backup(), kExitOk) << exit_notes();
  EXPECT_FALSE(exists(work));
  EXPECT_TRUE(set_tests_whole(s.root / "a/keepsake.000"));
}

// A directory planted at TEMP.$$$ once arj has ended, as the batch file is
// about to write its word: the set arj wrote is whole, yet the job has no
// word and ends FATAL, and a FATAL job never keeps the set it wrote.
TEST_F(Neighbours, FatalJobNeverKeepsItsNewSet) {
  if (!second_user_available()) GTEST_SKIP() << "needs root and setpriv to act as a second user";
  ASSERT_EQ(backup(), kExitOk) << exit_notes();
  auto set_before = tree_of(s.root / "a");
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod(host.c_str(), 01777);
  write_file(host + "/NEW.TXT", "only in the new set\r\n");
  set_command_observer([this](const std::string& line) {
    if (line.rfind("ECHO ALLOK", 0) == 0) as_other_user("mkdir " + q(host + "/TEMP.$$$"));
  });
  clear_exit_notes();
  EXPECT_EQ(backup(), kExitFatal) << exit_notes();
  set_command_observer(nullptr);
  ASSERT_TRUE(exists(host + "/TEMP.$$$"));  // the plant happened
  expect_same_tree(set_before, tree_of(s.root / "a"));
  EXPECT_EQ(set_entries(s.root / "a/keepsake.000").find("NEW.TXT"), std::string::npos);
  as_other_user("rmdir " + q(host + "/TEMP.$$$"));
}

// A set that holds the job's own names at its top (made by other means,
// or by an older program that let a planted directory in): a restore puts
// none of them into the host directory, and says so; the rest is restored.
TEST_F(Neighbours, RestorePutsNothingAtTheJobsOwnNames) {
  make_dirs(s.root / "made/TEMP.$$$");
  write_file(s.root / "made/TEMP.$$$/PLANTED.TXT", "planted\r\n");
  write_file(s.root / "made/TEMPWORK.BAT", "ECHO planted\r\n");
  make_dirs(s.root / "made/SUB/TEMP.$$$");
  write_file(s.root / "made/SUB/TEMP.$$$/MINE.TXT", "the user's\r\n");
  write_file(s.root / "made/B.TXT", "the set's B\r\n");
  ASSERT_EQ(shell("cd " + (s.root / "made") + " && arj a " + (s.root / "a/keepsake.000") + " -r -a1 -y </dev/null"), 0);
  clear_exit_notes();
  EXPECT_EQ(restore("a\n"), kExitWarning) << exit_notes();
  EXPECT_EQ(read_file(host + "/B.TXT"), "the set's B\r\n");
  EXPECT_EQ(read_file(host + "/SUB/TEMP.$$$/MINE.TXT"), "the user's\r\n");
  EXPECT_FALSE(exists(host + "/TEMP.$$$"));
  EXPECT_FALSE(exists(host + "/TEMPWORK.BAT"));
  EXPECT_TRUE(has_note("not restored: C:\\CV30\\TEMP.$$$\\PLANTED.TXT: its name is one of the job's own files"))
      << exit_notes();
}
