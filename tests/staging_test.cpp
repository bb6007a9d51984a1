// A restore with the real arj, stopped or spoilt in each way a user meets:
// every file of the host tree ends whole, as it was or as the set has it,
// nothing outside the tree changes, and no staging directory outlives the
// next job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "needs_arj.h"
#include "platform/arj/arj_rules.h"
#include "platform/host/answer_feed.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/sets/staging.h"
#include "test_support.h"

namespace {

using Tree = std::map<std::string, TreeEntry>;

// The job's own files are not the user's (a killed job leaves its scratch
// files and its staging directory for the next job to remove).
Tree user_files(const std::string& dir) {
  Tree t = tree_of(dir);
  for (const char* own : {"KEEPSAKE.LOG", "TEST.TMP", "TEMPWORK.BAT", "TEMP.$$$"}) t.erase(own);
  std::erase_if(t, [](const auto& e) { return e.first.rfind("KEEPSAKE.STG/", 0) == 0; });
  return t;
}

// A set of three 360K volumes, GOOD.DAT spanning all three, and the host
// tree then holding older copies of every file (other bytes, other dates).
class RestoreInOnePass : public HeadlessTest {
 protected:
  JobSetup s{false};
  Tree set, old;

  void SetUp() override {
    if (!arj_installed()) GTEST_SKIP() << "arj is not installed (apt-get install arj)";
    std::string h = s.root / "c/CV30";
    random_file(h + "/GOOD.DAT", 900000, 1);
    write_file(h + "/A.TXT", "the set's A\r\n");
    make_dirs(h + "/SUB/DEEP");
    write_file(h + "/SUB/DEEP/C.TXT", "the set's C\r\n");
    write_yes_answers(s.root / "yes");
    {
      StdinFrom in(s.root / "yes");
      ASSERT_EQ(run_program("C:\\CV30 A 360", {"Y"}), kExitOk);
    }
    ASSERT_TRUE(exists(s.root / "a/keepsake.002"));
    set = user_files(h);
    random_file(h + "/GOOD.DAT", 900000, 2);
    write_file(h + "/A.TXT", "the old A\r\n");
    write_file(h + "/SUB/DEEP/C.TXT", "the old C\r\n");
    write_file(h + "/SUB/FILE.TXT", "the old FILE\r\n");
    for (const char* f : {"GOOD.DAT", "A.TXT", "SUB/DEEP/C.TXT", "SUB/FILE.TXT"}) {
      struct timespec t[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001: older than the set's
      utimensat(AT_FDCWD, (h + "/" + f).c_str(), t, 0);
    }
    old = user_files(h);
    make_dirs(s.root / "outside");
    write_file(s.root / "outside/KEEP.TXT", "not the tree's\r\n");
    clear_exit_notes();
  }

  // Every file the host tree had or the set has is there, byte for byte
  // one of the two; nothing else appeared; nothing outside changed.
  void expect_whole() {
    Tree now = user_files(s.root / "c/CV30");
    for (const auto& [name, e] : now)
      EXPECT_TRUE(old.count(name) || set.count(name)) << name << " is neither the old tree's nor the set's";
    for (const Tree* t : {&old, &set})
      for (const auto& [name, e] : *t) {
        if (!old.count(name)) continue;  // a file only the set has may or may not be there
        ASSERT_TRUE(now.count(name)) << name << " is gone";
        bool as_old = now[name].data == old[name].data;
        bool as_set = set.count(name) && now[name].data == set[name].data;
        EXPECT_TRUE(as_old || as_set) << name << " is cut short or mixed (" << now[name].data.size() << " bytes)";
      }
    EXPECT_EQ(tree_of(s.root / "outside").size(), 1u);
    EXPECT_EQ(read_file(s.root / "outside/KEEP.TXT"), "not the tree's\r\n");
  }
  int restore(const std::string& answers) {
    write_file(s.root / "answers", answers);
    StdinFrom in(s.root / "answers");
    return run_program("", {"x", "R", "A", "\r", "Y"});
  }
  // The real program restoring, its keys and answers written as arj asks;
  // at arj's first volume question of the extraction, action runs (a shell
  // command line with $PID the program, $ARJ arj, $A the drive A
  // directory). Its exit status.
  int restore_in_background(const std::string& action) {
    std::string script = R"(
      set -u
      cd "$C/UTIL"
      mkfifo "$W/in"
      "$K" --drive "C=$C" --drive "A=$A" < "$W/in" > "$W/out" 2> "$W/err" &
      PID=$!
      exec 3> "$W/in"
      printf 'xRA\rY' >&3
      answered=0
      for i in $(seq 1200); do
        asked=$(grep -a -o -e 'OK to process next volume' -e 'Overwrite?' "$W/out" | wc -l)
        if [ "$asked" -gt "$answered" ]; then
          # a volume question of the extraction (not of a test pass before
          # it); any other question is answered yes
          if sed -n '/Extracting/,$p' "$W/out" | grep -a -q 'OK to process next volume'; then break; fi
          printf 'y\n' >&3
          answered=$asked
        fi
        sleep 0.05
      done
      ARJ=$(pgrep -P "$PID" arj || true)
      )" + action + R"(
      exec 3>&-
      wait "$PID"
      status=$?
      # an arj left running (parent killed) ends once its input has ended
      for i in $(seq 100); do [ -n "$ARJ" ] && kill -0 "$ARJ" 2>/dev/null && sleep 0.05; done
      exit $status
    )";
    make_dirs(s.root / "w");
    write_file(s.root / "w/run.sh", script);
    std::string env = "C=" + (s.root / "c") + " A=" + (s.root / "a") + " W=" + (s.root / "w") +
                      " K=" + KEEPSAKE_BINARY + " ";
    std::string out;
    int status = shell(env + "timeout 120 bash " + (s.root / "w/run.sh"), &out);
    std::filesystem::remove_all(s.root / "w");
    return status;
  }
  void expect_no_staging() { EXPECT_FALSE(exists(s.root / "c/CV30/KEEPSAKE.STG")); }
};
}  // namespace

TEST_F(RestoreInOnePass, NoAtAMidSetVolumePromptChangesNothing) {
  EXPECT_EQ(restore("n\n"), kExitWarning);
  expect_whole();
  EXPECT_EQ(user_files(s.root / "c/CV30").at("GOOD.DAT").data, old.at("GOOD.DAT").data);
  EXPECT_TRUE(has_note("nothing in C:\\CV30 was changed")) << exit_notes();
  expect_no_staging();
}

// Exactly one line per volume question, then one per overwrite question
// (asked in name order: A.TXT, GOOD.DAT, SUB\DEEP\C.TXT, SUB\FILE.TXT).
TEST_F(RestoreInOnePass, PipedRestoreNeedsExactlyTheAnswersAsked) {
  EXPECT_EQ(restore("y\ny\nn\ny\ny\ny\n"), kExitOk) << exit_notes();
  Tree now = user_files(s.root / "c/CV30");
  EXPECT_EQ(now.at("A.TXT").data, old.at("A.TXT").data);  // answered n
  EXPECT_EQ(now.at("GOOD.DAT").data, set.at("GOOD.DAT").data);
  EXPECT_EQ(now.at("GOOD.DAT").mtime, set.at("GOOD.DAT").mtime);  // as arj restored it
  EXPECT_EQ(now.at("SUB/DEEP/C.TXT").data, set.at("SUB/DEEP/C.TXT").data);
  EXPECT_EQ(now.at("SUB/FILE.TXT").data, set.at("SUB/FILE.TXT").data);
  expect_no_staging();
  expect_whole();
}

TEST_F(RestoreInOnePass, AnswersThatEndOrQuitMoveNothing) {
  struct Row {
    const char* answers;
    int status;
    const char* note;
  };
  const Row rows[] = {
      {"y\ny\nn\ny\ny\n", kExitFatal, "standard input ended at the question about C:\\CV30\\SUB\\FILE.TXT"},
      {"y\ny\ny\nq\n", kExitWarning, "answered Quit at the question about C:\\CV30\\GOOD.DAT"},
      {"y\ny\nyup\nquitt\nquit\n", kExitWarning, "answered Quit"},  // arj's own words only
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    clear_exit_notes();
    EXPECT_EQ(restore(row.answers), row.status);
    EXPECT_EQ(user_files(s.root / "c/CV30").at("A.TXT").data, old.at("A.TXT").data);
    EXPECT_EQ(user_files(s.root / "c/CV30").at("GOOD.DAT").data, old.at("GOOD.DAT").data);
    EXPECT_TRUE(has_note(row.note)) << exit_notes();
    expect_no_staging();
  }
  EXPECT_EQ(restore("y\ny\nalways\n"), kExitOk);
  for (const auto& [name, e] : set) EXPECT_EQ(user_files(s.root / "c/CV30").at(name).data, e.data) << name;
}

TEST_F(RestoreInOnePass, TerminationDuringTheExtractionOfASpanningFileChangesNothing) {
  EXPECT_EQ(restore_in_background("kill -TERM $PID"), 128 + SIGTERM);
  expect_whole();
  EXPECT_EQ(user_files(s.root / "c/CV30").at("GOOD.DAT").data, old.at("GOOD.DAT").data);
  expect_no_staging();
}

TEST_F(RestoreInOnePass, KillDuringTheExtractionLeavesEveryFileWholeAndTheNextJobTidies) {
  EXPECT_EQ(restore_in_background("kill -KILL $PID"), 128 + SIGKILL);
  expect_whole();
  EXPECT_EQ(user_files(s.root / "c/CV30").at("GOOD.DAT").data, old.at("GOOD.DAT").data);
  // the next job removes what the killed one left, and restores
  EXPECT_EQ(restore("y\ny\na\n"), kExitOk) << exit_notes();
  expect_no_staging();
  for (const auto& [name, e] : set) EXPECT_EQ(user_files(s.root / "c/CV30").at(name).data, e.data) << name;
}

// A signal at an overwrite question (the set extracted, nothing moved
// yet): nothing is moved, and the staging directory goes.
TEST_F(RestoreInOnePass, SignalAtAQuestionMovesNothing) {
  const std::pair<const char*, int> rows[] = {
      {"TERM", 128 + SIGTERM}, {"HUP", 128 + SIGHUP}, {"INT", kExitWarning}};
  for (const auto& [sig, status] : rows) {
    SCOPED_TRACE(sig);
    std::string at_question = std::string(R"(
      printf 'y\ny\n' >&3
      for i in $(seq 400); do grep -a -q 'Overwrite?' "$W/out" && break; sleep 0.05; done
      kill -)") + sig + R"( $PID
    )";
    EXPECT_EQ(restore_in_background(at_question), status);
    expect_whole();
    for (const auto& [name, e] : old) EXPECT_EQ(user_files(s.root / "c/CV30").at(name).data, e.data) << name;
    expect_no_staging();
  }
}

// The second volume goes bad while arj waits for it (a floppy spoilt
// between two reads): arj's own check finds it, and nothing is moved.
TEST_F(RestoreInOnePass, VolumeSpoiltAfterTheBackupChangesNothing) {
  std::string spoil = R"(
      python3 - "$A/keepsake.001" <<'EOF'
import sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
for i in range(200000, 200064): d[i] ^= 0xff
open(p, 'wb').write(d)
EOF
      printf 'y\n' >&3
      sleep 0.5
      printf 'y\n' >&3
  )";
  int status = restore_in_background(spoil);
  EXPECT_EQ(status, kExitFatal);
  expect_whole();
  EXPECT_EQ(user_files(s.root / "c/CV30").at("GOOD.DAT").data, old.at("GOOD.DAT").data);
  expect_no_staging();
}

// Another user who can write the host directory moves the staging
// directory away while arj extracts and puts a link to a directory of
// theirs in its place: arj works in the directory it was started in (a
// descriptor, not the name), and the files still go into the host tree.
TEST_F(RestoreInOnePass, StagingDirectorySwappedForALinkRedirectsNothing) {
  if (geteuid() != 0 || shell("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to act as a second user";
  for (const std::string& d : {s.root.path(), s.root / "c"}) chmod(d.c_str(), 0755);
  chmod((s.root / "c/CV30").c_str(), 0777);
  make_dirs(s.root / "theirs");
  chmod((s.root / "theirs").c_str(), 0777);
  std::string swap = R"(
      setpriv --reuid=65534 --regid=65534 --clear-groups sh -c         'mv "$1/KEEPSAKE.STG" "$1/MOVED" && ln -s "$2" "$1/KEEPSAKE.STG"' swap "$C/CV30" ")" +
                     (s.root / "theirs") + R"(" || echo "the swap failed" >&2
      printf 'y\ny\na\n' >&3
  )";
  EXPECT_EQ(restore_in_background(swap), kExitOk);
  struct stat st {};
  ASSERT_EQ(lstat((s.root / "c/CV30/KEEPSAKE.STG").c_str(), &st), 0) << "the swap did not happen";
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(s.root / "theirs"));
  for (const auto& [name, e] : set) EXPECT_EQ(user_files(s.root / "c/CV30").at(name).data, e.data) << name;
  EXPECT_TRUE(tree_of(s.root / "c/CV30/MOVED").empty());  // emptied where they put it
  // the link is not this program's: the next job neither removes it nor
  // follows it, and refuses before it changes anything, naming it
  clear_exit_notes();
  EXPECT_EQ(restore("y\ny\na\n"), kExitFatal) << exit_notes();
  EXPECT_TRUE(has_note("C:\\CV30\\KEEPSAKE.STG is a symbolic link, not a staging directory this program left"))
      << exit_notes();
  ASSERT_EQ(lstat((s.root / "c/CV30/KEEPSAKE.STG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_empty(s.root / "theirs"));
}

TEST_F(RestoreInOnePass, LinkAtASubdirectoryIsNeverFollowed) {
  std::filesystem::remove_all(s.root / "c/CV30/SUB");
  ASSERT_EQ(symlink((s.root / "outside").c_str(), (s.root / "c/CV30/SUB").c_str()), 0);
  old = user_files(s.root / "c/CV30");
  EXPECT_EQ(restore("y\ny\na\n"), kExitWarning);
  expect_whole();  // the link's target is untouched
  struct stat st {};
  ASSERT_EQ(lstat((s.root / "c/CV30/SUB").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(s.root / "c/CV30/GOOD.DAT"), set.at("GOOD.DAT").data);  // the rest is restored
  EXPECT_TRUE(has_note("not restored: C:\\CV30\\SUB\\DEEP\\C.TXT: a symbolic link stands at C:\\CV30\\SUB")) << exit_notes();
  expect_no_staging();
}

// The host directory on a drive with room for the old tree but not for
// the staged set beside it.
TEST_F(RestoreInOnePass, HostDriveTooSmallForTheStagedSetIsDiskFull) {
  std::string h = s.root / "c/CV30";
  std::filesystem::rename(h, s.root / "cv30-old");
  make_dirs(h);
  if (mount("tmpfs", h.c_str(), "tmpfs", 0, "size=1400k") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{h};
  std::filesystem::copy(s.root / "cv30-old", h, std::filesystem::copy_options::recursive);
  old = user_files(h);
  EXPECT_EQ(restore("y\ny\na\n"), kExitDiskFull) << exit_notes();
  expect_whole();
  EXPECT_EQ(user_files(h).at("GOOD.DAT").data, old.at("GOOD.DAT").data);
  EXPECT_TRUE(has_note("nothing in C:\\CV30 was changed")) << exit_notes();
  expect_no_staging();
}

// A staging directory left by a killed job never goes into a backup.
TEST_F(RestoreInOnePass, LeftoverStagingNeverGoesIntoABackup) {
  EXPECT_EQ(restore_in_background("kill -KILL $PID"), 128 + SIGKILL);
  ASSERT_TRUE(exists(s.root / "c/CV30/KEEPSAKE.STG"));
  make_dirs(s.root / "c/CV30/KEEPSAKE.STG/SUB");
  write_file(s.root / "c/CV30/KEEPSAKE.STG/SUB/HALF.DAT", "cut short");
  std::filesystem::remove_all(s.root / "a");
  make_dirs(s.root / "a");
  {
    StdinFrom in(s.root / "yes");
    ASSERT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitOk);
  }
  expect_no_staging();
  std::string listing;
  ASSERT_EQ(shell("arj l -y " + (s.root / "a/keepsake.000") + " </dev/null", &listing), 0);
  EXPECT_EQ(listing.find("KEEPSAKE.STG"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("HALF.DAT"), std::string::npos) << listing;
}

TEST(OverwriteQuestion, InArjsWordsAndWithArjsAnswers) {
  EXPECT_EQ(arj_overwrite_question("/h/CV30/A.TXT", false), "/h/CV30/A.TXT              exists, Overwrite? ");
  EXPECT_EQ(arj_overwrite_question("/h/CV30/SUB/B.TXT", true), "/h/CV30/SUB/B.TXT          is same or newer, Overwrite? ");
  std::string longer(40, 'x');
  EXPECT_EQ(arj_overwrite_question(longer, true), longer + " is same or newer, Overwrite? ");
  const std::pair<const char*, char> rows[] = {
      {"y", 'y'}, {"YES", 'y'},   {" ye", 'y'},    {"yess", 0}, {"n", 'n'},    {"No", 'n'},  {"non", 0},
      {"q", 'q'}, {"quit", 'q'},  {"quitt", 0},    {"a", 'a'},  {"ALWAYS", 'a'}, {"all", 0}, {"", 0},
      {" ", 0},   {"y  ", 0},     {"yup", 0},      {"o", 0},
  };
  for (const auto& [line, want] : rows) EXPECT_EQ(arj_overwrite_answer(line), want) << '"' << line << '"';
}

// A read-only directory of the set (arj gives it the set's mode): for a
// user who is not root it still goes into place, files and mode.
TEST(RestoreInOnePassAsAUser, ReadOnlyDirectoryOfTheSetGoesIntoPlace) {
  if (!arj_installed()) GTEST_SKIP() << "arj is not installed (apt-get install arj)";
  if (geteuid() != 0 || shell("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to run as a user who is not root";
  TempDir root;
  chmod(root.path().c_str(), 0777);
  std::string as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // the user may not reach the build directory (a checkout in a private
  // directory): the program runs from a copy the user can read
  ASSERT_EQ(shell("cp " + std::string(KEEPSAKE_BINARY) + " " + (root / "keepsake") + " && chmod 755 " + (root / "keepsake")), 0);
  std::string k = (root / "keepsake") + " --drive C=" + (root / "c") + " --drive A=" + (root / "a");
  std::string out;
  ASSERT_EQ(shell(as_user + "sh -c 'set -e; cd " + root.path() +
                      "; mkdir -p c/CV30/RO/IN a; echo one > c/CV30/RO/IN/F.TXT; chmod 555 c/CV30/RO/IN c/CV30/RO;"
                      " printf \"*.bak\\r\\n\" > c/EXCLUDE.LST; cd c; printf Y | " + k +
                      " \"C:\\CV30\" A 1440 >/dev/null; chmod -R u+w CV30; rm -rf CV30; mkdir CV30;"
                      " printf \"xRA\\rY\" | " + k + " > ../out 2>&1' 2>&1",
                  &out),
            0)
      << out << read_file(root / "out");
  EXPECT_EQ(read_file(root / "c/CV30/RO/IN/F.TXT"), "one\n");
  struct stat st {};
  ASSERT_EQ(stat((root / "c/CV30/RO/IN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0555u);
  ASSERT_EQ(stat((root / "c/CV30/RO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0555u);
  EXPECT_FALSE(exists(root / "c/CV30/KEEPSAKE.STG"));
  shell("chmod -R u+w " + root.path());
}
