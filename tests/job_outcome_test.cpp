// Outcomes that never lie: no stale result word, no endless restart, no
// scratch file in the set, no good file lost to a damaged set, and a reason
// on standard error that names what really happened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/dispatcher.h"
#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/keyboard.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace {

using HonestOutcomes = HeadlessTest;
}  // namespace

// arj fails (exit 2) while a TEMP.$$$ from before holds ALLOK: the outcome
// is arj's, whatever form the leftover takes.
TEST_F(HonestOutcomes, LeftoverResultFileNeverDecidesTheOutcome) {
  struct Row {
    const char* what;
    void (*plant)(const std::string& result, const std::string& elsewhere);
  };
  const Row rows[] = {
      {"a file left by a crash", [](const std::string& r, const std::string&) { write_file(r, "ALLOK\r\n"); }},
      {"a link to a file holding ALLOK",
       [](const std::string& r, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), r.c_str()), 0); }},
      {"a read-only file", [](const std::string& r, const std::string&) {
         write_file(r, "ALLOK\r\n");
         chmod(r.c_str(), 0444);
       }},
      {"a FIFO", [](const std::string& r, const std::string&) { ASSERT_EQ(mkfifo(r.c_str(), 0644), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    JobSetup s;
    PathPrefix path(s.fake);
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", "2", 1);
    write_file(s.root / "elsewhere", "ALLOK\r\n");
    row.plant(s.root / "c/CV30/TEMP.$$$", s.root / "elsewhere");
    EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
    EXPECT_NE(s.log().find("ARJ reported a FATAL error!"), std::string::npos);
    EXPECT_NE(s.arj_calls(), "");
    EXPECT_FALSE(exists(s.root / "c/CV30/TEMP.$$$"));
    EXPECT_EQ(read_file(s.root / "elsewhere"), "ALLOK\r\n");  // a link is removed, never followed
  }
}

// A directory where a scratch file must go: nothing runs, and the probe
// file is gone all the same.
TEST_F(HonestOutcomes, ResultFileThatCannotBeRemovedRunsNothing) {
  for (const char* name : {"TEMP.$$$", "TEMPWORK.BAT"}) {
    SCOPED_TRACE(name);
    JobSetup s;
    PathPrefix path(s.fake);
    make_dirs(s.root / ("c/CV30/" + std::string(name) + "/INSIDE"));
    EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
    EXPECT_EQ(s.arj_calls(), "");
    EXPECT_FALSE(exists(s.root / "c/CV30/TEST.TMP"));
    EXPECT_TRUE(has_note(name)) << exit_notes();
    EXPECT_TRUE(has_note("nothing was run")) << exit_notes();
  }
}

// TEMP.@@@ in the launch directory that cannot be used: start-up goes on
// (the real program, with its input ended, must end, not spin).
TEST_F(HonestOutcomes, UnusableLaunchScratchFileNeverRestarts) {
  struct Row {
    const char* what;
    void (*plant)(const std::string& scratch, const std::string& dir);
  };
  const Row rows[] = {
      {"a directory", [](const std::string& f, const std::string&) { make_dirs(f); }},
      {"a link to a directory", [](const std::string& f, const std::string& d) { ASSERT_EQ(symlink(d.c_str(), f.c_str()), 0); }},
      {"a link to itself", [](const std::string& f, const std::string&) { ASSERT_EQ(symlink(f.c_str(), f.c_str()), 0); }},
      {"a FIFO", [](const std::string& f, const std::string&) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir root;
    make_dirs(root / "c/UTIL");
    row.plant(root / "c/UTIL/TEMP.@@@", root / "c");
    std::string cd = "cd " + (root / "c/UTIL") + " && ";
    std::string run = std::string("timeout 10 ") + KEEPSAKE_BINARY + " --drive C=" + (root / "c");
    std::string out;
    EXPECT_EQ(shell(cd + run + " </dev/null", &out), kExitInputEnded) << out;  // the title, then the menu's prompt
    EXPECT_EQ(out.find("INVALID"), std::string::npos) << out;
    EXPECT_EQ(shell(cd + "printf xE | " + run, &out), 0) << out;  // a key for the title, E at the menu
    EXPECT_NE(out.find("Thank you for using another fine product"), std::string::npos) << out;
  }
}

namespace {
int g_restarts = 0;
Step failing_probe() {
  if (++g_restarts > 5) end_program(99);  // still restarting: the fault
  arm_error_handler(interactive_error_handler);
  open_file("C:\\NODIR\\TEST.TMP", 7, FileMode::output);
  return Step{};
}
}  // namespace

TEST_F(HonestOutcomes, RestartThatRepeatsItselfEnds) {
  TempDir root;
  drive_map('C', root.path());
  g_restarts = 0;
  keyboard_script(std::vector<std::string>(20, "x"));
  int status = -1;
  try {
    run_steps(failing_probe);
  } catch (const ProgramEnd& e) {
    status = e.status;
  }
  EXPECT_EQ(status, kExitPathError);
  EXPECT_EQ(g_restarts, 2);  // the first restart may help; the same error at the same step again ends it
  EXPECT_TRUE(has_note("error 76 came back at the same step")) << exit_notes();
}

TEST_F(HonestOutcomes, ErrorMessageWithTheInputEndedEndsInsteadOfRestarting) {
  JobSetup s;
  std::filesystem::remove_all(s.root / "c/CV30");
  int starts = 0;
  set_command_observer([&starts](const std::string& line) { starts += line == "CD > TEMP.@@@"; });
  // a key for the title, C: the probe of C:\CV30 fails, and the input ends at the message
  EXPECT_EQ(run_program("", {"x", "C"}), kExitInputEnded);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(has_note("C:\\CV30\\TEST.TMP")) << exit_notes();
}

TEST_F(HonestOutcomes, CommandLineEndOnAPathErrorNamesThePath) {
  JobSetup s;
  EXPECT_EQ(run_program("C:\\NOPE A 1440", {}), kExitPathError);
  EXPECT_TRUE(has_note("ended: an invalid directory (error 76): C:\\NOPE\\TEST.TMP")) << exit_notes();
}

// The screens keep the ladder's grouping; standard error says what arj said.
TEST_F(HonestOutcomes, ReasonLineGivesArjsOwnExitCode) {
  const std::pair<const char*, const char*> rows[] = {
      {"1", "arj exited with code 1 (warning)"},
      {"6", "arj exited with code 6 (cannot open archive or file)"},
      {"9", "arj exited with code 9 (not an ARJ archive)"},
      {"11", "arj exited with code 11 (user control break)"},
      {"2", "arj exited with code 2 (fatal error)"},
      {"signal", "arj was ended by signal 9"},
  };
  for (const auto& [code, reason] : rows) {
    JobSetup s;
    PathPrefix path(s.fake);
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", code, 1);
    run_program("C:\\CV30 A 1440", {"Y"});
    EXPECT_TRUE(has_note(reason)) << code << ": " << exit_notes();
  }
  JobSetup ok;
  PathPrefix path(ok.fake);
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitOk);
  EXPECT_EQ(exit_notes(), "");
}

TEST_F(HonestOutcomes, DriveMappedToTheRootJoinsOnce) {
  drive_map('C', "/");
  ASSERT_EQ(run_command("CD\\TMP"), RunStatus::done);
  EXPECT_EQ(current_dir_host('C'), "/tmp");
  char cwd[4096];
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), "/tmp");
}

// With the real arj: the job's own batch file never goes into the set, so a
// restore by any arj leaves none behind.
TEST_F(HonestOutcomes, SetHoldsNoScratchFileOfTheJob) {
  JobSetup s(false);
  random_file(s.root / "c/CV30/DATA.BIN", 200 * 1024, 5);
  // the user's own files of the scratch files' names, below the top level
  write_file(s.root / "c/CV30/SUB/TEST.TMP", "the user's\r\n");
  write_file(s.root / "c/CV30/SUB/TEMP.$$$", "the user's\r\n");
  write_yes_answers(s.root / "answers");
  {
    StdinFrom in(s.root / "answers");
    ASSERT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), 0);
  }
  std::string listing;
  ASSERT_EQ(shell("arj l -y " + (s.root / "a/keepsake.000") + " </dev/null", &listing), 0);
  EXPECT_NE(listing.find("DATA.BIN"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("TEMPWORK"), std::string::npos) << listing;
  make_dirs(s.root / "out");
  ASSERT_EQ(shell("cd " + (s.root / "out") + " && arj x -y " + (s.root / "a/keepsake.000") + " </dev/null"), 0);
  EXPECT_TRUE(exists(s.root / "out/SUB/FILE.TXT"));
  EXPECT_FALSE(exists(s.root / "out/TEMPWORK.BAT"));
  EXPECT_FALSE(exists(s.root / "out/TEST.TMP"));
  EXPECT_FALSE(exists(s.root / "out/TEMP.$$$"));
  EXPECT_EQ(read_file(s.root / "out/SUB/TEST.TMP"), "the user's\r\n");  // never lost to an exclusion
  EXPECT_EQ(read_file(s.root / "out/SUB/TEMP.$$$"), "the user's\r\n");
}

// With the real arj: a set with a damaged, truncated or missing volume
// changes nothing in the host directory (arj's one extraction goes into a
// staging directory, which is dropped); a good set restores as before.
TEST_F(HonestOutcomes, DamagedSetNeverDestroysTheGoodCopy) {
  JobSetup s(false);
  random_file(s.root / "c/CV30/GOOD.DAT", 900000, 9);  // spans the first three 360K volumes
  write_yes_answers(s.root / "answers");
  {
    StdinFrom in(s.root / "answers");
    ASSERT_EQ(run_program("C:\\CV30 A 360", {"Y"}), 0);
  }
  ASSERT_TRUE(exists(s.root / "a/keepsake.002"));
  std::filesystem::rename(s.root / "a", s.root / "good-set");
  auto original = tree_of(s.root / "c/CV30");
  original.erase("KEEPSAKE.LOG");

  struct Row {
    const char* what;
    void (*damage)(const std::string& volume);
  };
  const Row rows[] = {
      {"a corrupt volume", [](const std::string& v) {
         std::string d = read_file(v);
         for (size_t i = 200000; i < 200064; ++i) d[i] = static_cast<char>(~d[i]);
         write_file(v, d);
       }},
      {"a truncated volume", [](const std::string& v) { std::filesystem::resize_file(v, 100000); }},
      {"a missing volume", [](const std::string& v) { std::filesystem::remove(v); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(s.root / "a");
    std::filesystem::copy(s.root / "good-set", s.root / "a");
    row.damage(s.root / "a/keepsake.001");
    clear_exit_notes();
    {
      StdinFrom in(s.root / "answers");  // every question, overwrite included, answered yes
      EXPECT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), kExitFatal);
    }
    auto now = tree_of(s.root / "c/CV30");
    now.erase("KEEPSAKE.LOG");
    now.erase("TEST.TMP");
    expect_same_tree(original, now);
    EXPECT_TRUE(has_note("nothing in C:\\CV30 was changed")) << exit_notes();
    EXPECT_FALSE(exists(s.root / "c/CV30/KEEPSAKE.STG"));
  }
  std::filesystem::remove_all(s.root / "a");
  std::filesystem::copy(s.root / "good-set", s.root / "a");
  std::filesystem::remove(s.root / "c/CV30/GOOD.DAT");
  {
    StdinFrom in(s.root / "answers");
    EXPECT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), 0);
  }
  auto restored = tree_of(s.root / "c/CV30");
  restored.erase("KEEPSAKE.LOG");
  restored.erase("TEST.TMP");
  expect_same_tree(original, restored);
}
