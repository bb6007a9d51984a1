/*
 * Runs DOS command lines and whole batch files through run_command and checks what they leave
 * behind: the returned status, the current drive and directory, the screen text, the error level
 * and the files written. The fixture maps drives onto a temporary host directory, so a result on
 * C: can be read back as a plain host file. Tests that need arj put a fake one on PATH and choose
 * its exit code through KEEPSAKE_FAKE_ARJ_EXIT before the run. Batch tests change to C:\CV30,
 * write the lines with write_job_batch and start them as TEMPWORK.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "control/state.h"
#include "jobs/batch_file.h"
#include "platform/console/console.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "test_support.h"

namespace {
// C: with C:\UTIL and C:\CV30, its root current; A: is the temporary
// directory itself.
class Interpreter : public HeadlessTest {
 protected:
  TempDir root;
  Interpreter() {
    make_dirs(root / "c/UTIL");
    make_dirs(root / "c/CV30");
    drive_map('C', root / "c");
    drive_map('A', root.path());
    set_current_drive('C');
  }
};

// The restore line, as the job writes it (arj starts on no other shape).
const char* const kExtract = "arj x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\";
}  // namespace

TEST_F(Interpreter, CdIntoAFileWritesTheDirectoryLine) {
  EXPECT_EQ(run_command("CD\\UTIL"), RunStatus::done);
  EXPECT_EQ(run_command("CD > TEMP.@@@"), RunStatus::done);
  // Unlike ECHO, CD writes no blank before the line end, though the command has one before the >.
  EXPECT_EQ(read_file(root / "c/UTIL/TEMP.@@@"), "C:\\UTIL\r\n");
  EXPECT_EQ(run_command("CD\\"), RunStatus::done);
  EXPECT_EQ(run_command("CD > TEMP.@@@"), RunStatus::done);
  // Only the root keeps its closing backslash; C:\UTIL above has none.
  EXPECT_EQ(read_file(root / "c/TEMP.@@@"), "C:\\\r\n");
  EXPECT_EQ(run_command("cd util"), RunStatus::done);
  EXPECT_EQ(current_dir_text('C'), "C:\\UTIL");
  EXPECT_EQ(run_command("CD.."), RunStatus::done);
  EXPECT_EQ(current_dir_text('C'), "C:\\");
}

TEST_F(Interpreter, DriveAndDirectoryChangesAndTheirRefusals) {
  EXPECT_EQ(run_command("A:"), RunStatus::done);
  EXPECT_EQ(current_drive(), 'A');
  char cwd[4096];
  // The host process's own directory must follow the DOS one. getcwd resolves links, so this holds
  // only while root.path() has none in it.
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), root.path());
  EXPECT_EQ(run_command("c:"), RunStatus::done);
  EXPECT_EQ(run_command("CD\\CV30"), RunStatus::done);
  EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), root / "c/CV30");  // a started program runs here
  EXPECT_EQ(run_command("Q:"), RunStatus::failed);
  EXPECT_TRUE(screen_shows("Invalid drive specification"));
  // A refused change leaves the drive as it was, and a refused CD below does the same for the
  // directory.
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(run_command("CD\\NOWHERE"), RunStatus::failed);
  EXPECT_TRUE(screen_shows("Invalid directory"));
  EXPECT_EQ(current_dir_text('C'), "C:\\CV30");
  EXPECT_EQ(run_command("CD\\CV30 "), RunStatus::done);  // trailing blank of a component is ignored
}

TEST_F(Interpreter, EchoKeepsTheBlankBeforeTheRedirection) {
  run_command("CD\\CV30");
  EXPECT_EQ(run_command("ECHO ALLOK > TEMP.$$$"), RunStatus::done);
  EXPECT_EQ(read_file(root / "c/CV30/TEMP.$$$"), "ALLOK \r\n");
  EXPECT_EQ(run_command("ECHO WARNING>TEMP.$$$"), RunStatus::done);
  // The same file is written twice: a single > replaces the ALLOK line instead of adding to it.
  EXPECT_EQ(read_file(root / "c/CV30/TEMP.$$$"), "WARNING\r\n");
}

TEST_F(Interpreter, ErrorLevelLadderOfTheBatchFile) {
  PathPrefix path(fake_arj_dir(root));
  run_command("CD\\CV30");
  target_drive = "A";
  volume_size = "1440";
  host_drive = "C:";
  host_path = "C:\\CV30";
  // arj's 9 (not an ARJ archive), 11 (user break) and 12 (too many
  // chapters) reach the ladder as the fatal errors they are
  const char* words[] = {"ALLOK",   "WARNING", "FATAL", "FATAL", "FATAL", "DSKFULL", "DSKFULL",
                         "BADCOMN", "NOMEM",   "FATAL", "NOMEM", "FATAL", "FATAL"};
  // The error level expected after each arj exit code, by index. Exit 10 stays 10 and gives NOMEM;
  // exit 9 becomes 2 and gives FATAL.
  const int levels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 10, 2, 2};
  // Both tables end at index 12, so round 13 must not index them; it takes the signal case
  // instead.
  for (int code = 0; code <= 13; ++code) {
    std::string want = code <= 12 ? words[code] : "FATAL";  // 13: killed by a signal
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", code <= 12 ? std::to_string(code).c_str() : "signal", 1);
    for (JobKind kind : {JobKind::backup, JobKind::restore}) {
      write_job_batch(batch_file_lines(kind));
      EXPECT_EQ(run_command(kind == JobKind::backup ? "TEMPWORK" : "TEMPWORK.BAT"), RunStatus::done);
      EXPECT_EQ(read_file(root / "c/CV30/TEMP.$$$"), want + " \r\n") << "exit " << code;
      // The level must outlast the batch: the ECHO that writes the word does not reset it.
      EXPECT_EQ(errorlevel(), code <= 12 ? levels[code] : 2);
    }
  }
}

TEST_F(Interpreter, ErrorLevelIsNOrMore) {
  PathPrefix path(fake_arj_dir(root));
  run_command("CD\\CV30");
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", "3", 1);
  write_job_batch({"@ECHO OFF", kExtract, "IF ERRORLEVEL 4 ECHO four > A.TXT", "IF ERRORLEVEL 3 ECHO three > B.TXT",
                   "IF NOT ERRORLEVEL 3 ECHO no > C.TXT"});
  run_command("tempwork");
  // With level 3, "4" is not reached, "3" is, and NOT 3 is false, so only B.TXT appears.
  EXPECT_FALSE(exists(root / "c/CV30/A.TXT"));
  EXPECT_EQ(read_file(root / "c/CV30/B.TXT"), "three \r\n");
  EXPECT_FALSE(exists(root / "c/CV30/C.TXT"));
}

TEST_F(Interpreter, MissingLabelEndsTheBatch) {
  run_command("CD\\CV30");
  write_job_batch({"@ECHO OFF", "GOTO NOWHERE", "ECHO after > AFTER.TXT"});
  EXPECT_EQ(run_command("TEMPWORK"), RunStatus::done);
  EXPECT_TRUE(screen_shows("Label not found"));
  EXPECT_FALSE(exists(root / "c/CV30/AFTER.TXT"));
  // labels: case-insensitive, eight characters count, the first from the top wins
  write_job_batch(
      {"goto longlabel9", ":LONGLABEL1", "ECHO first > HIT.TXT", "GOTO END", ":LONGLABEL9", "ECHO second > HIT.TXT", ":end"});
  run_command("TEMPWORK.BAT");
  // Both long labels shorten to LONGLABE, so the GOTO lands on :LONGLABEL1. GOTO END then skips
  // the second ECHO, which would otherwise overwrite HIT.TXT.
  EXPECT_EQ(read_file(root / "c/CV30/HIT.TXT"), "first \r\n");
}

TEST_F(Interpreter, UnknownProgramIsNotStartedAndLeavesTheErrorLevel) {
  PathPrefix path(fake_arj_dir(root));
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", "1", 1);
  run_command("CD\\CV30");
  run_command(kExtract);
  unsetenv("KEEPSAKE_FAKE_ARJ_EXIT");
  // A level other than 0 is needed here, or the checks below could not tell a level left alone
  // from one reset to 0.
  ASSERT_EQ(errorlevel(), 1);
  EXPECT_EQ(run_command("FORMAT A:"), RunStatus::not_started);
  EXPECT_TRUE(screen_shows("Bad command or file name"));
  EXPECT_EQ(errorlevel(), 1);
  EXPECT_EQ(run_command("/bin/sh -c true"), RunStatus::not_started);  // no shell, no host paths
  write_job_batch({"ECHO before > B1.TXT",
                   "arj a Q:\\keepsake.000 -r -vv1440 -a1 -b2 -i1 -js -jt -xkeepsake.log "
                   "-x!C:\\exclude.lst -jiC:\\keepsake.idx -wC:\\ -jm",
                   "ECHO after > B2.TXT"});
  // The refused arj line does not stop the batch, as B2.TXT shows, and the ECHO that succeeds
  // after it does not hide the not_started status.
  EXPECT_EQ(run_command("TEMPWORK"), RunStatus::not_started);  // an unmapped drive in an argument
  EXPECT_TRUE(exists(root / "c/CV30/B2.TXT"));
  EXPECT_EQ(errorlevel(), 1);
}
