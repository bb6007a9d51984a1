/*
 * Checks the jobs from the text they generate up to whole program runs. The first tests compare
 * batch file lines, result words and log lines directly. The rest script the keys, run the program
 * against a temporary drive tree, and check the exit status, log, screen, notes and recorded arj
 * calls. Those runs follow one chain: arj's exit code picks a branch of the batch file, the branch
 * writes a word to TEMP.$$$, and the word decides the message, the log trailer and the exit
 * status. The job settings are globals, so a test that calls the line builders directly must set
 * them first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "control/state.h"
#include "jobs/batch_file.h"
#include "jobs/job_outcome.h"
#include "jobs/log_record.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace {
// Ends every line with CR LF, the last one included, so comparisons are exact to the byte; an
// empty list gives an empty string.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// 78 single bytes of the code page 437 horizontal line, not UTF-8; with CR LF a box line takes 80
// bytes in the log.
const std::string kBox(78, '\xc4');

using BatchFile = HeadlessTest;
using Jobs = HeadlessTest;
using MendedFaults = HeadlessTest;
}  // namespace

// Pins both batch files byte for byte. The builders take only the job kind, and the drive, size
// and path come from the globals set here.
TEST_F(BatchFile, GoldenBytesOfBothJobs) {
  target_drive = "A";
  volume_size = "1440";
  host_drive = "C:";
  host_path = "C:\\CV30";
  // IF ERRORLEVEL n holds for n or anything higher, so the tests must run downwards. Code 6 fails
  // 8 and 7 and stops at 5, DSKFULL; code 3 falls through to 2, FATAL. In rising order the first
  // test would catch everything.
  std::string ladder =
      "IF ERRORLEVEL 8 GOTO NOMEM\r\nIF ERRORLEVEL 7 GOTO BADCOMN\r\nIF ERRORLEVEL 5 GOTO DSKFULL\r\n"
      "IF ERRORLEVEL 2 GOTO FATAL\r\nIF ERRORLEVEL 1 GOTO WARNING\r\nIF ERRORLEVEL 0 GOTO OK\r\n";
  // Each branch writes its word and jumps to END. Without the jump, control would run on into the
  // next branch, whose > would overwrite the word.
  std::string tail =
      ":OK\r\nECHO ALLOK > TEMP.$$$\r\nGOTO END\r\n:WARNING\r\nECHO WARNING > TEMP.$$$\r\nGOTO END\r\n"
      ":FATAL\r\nECHO FATAL > TEMP.$$$\r\nGOTO END\r\n:DSKFULL\r\nECHO DSKFULL > TEMP.$$$\r\nGOTO END\r\n"
      ":BADCOMN\r\nECHO BADCOMN > TEMP.$$$\r\nGOTO END\r\n:NOMEM\r\nECHO NOMEM > TEMP.$$$\r\nGOTO END\r\n:END\r\n";
  std::string archive =
      "arj a A:\\keepsake.000 -r -vv1440 -a1 -b2 -i1 -js -jt -xkeepsake.log -x!C:\\exclude.lst -jiC:\\keepsake.idx "
      "-wC:\\ -jm";
  EXPECT_EQ(archive.size(), 114u);
  // The two jobs differ in the line after the ladder: a backup falls to FATAL, a restore to END,
  // which writes no word. The 28 lines counted below are ECHO OFF, the arj line, six tests, this
  // fallback and 19 lines of branches.
  EXPECT_EQ(crlf(batch_file_lines(JobKind::backup)), "@ECHO OFF\r\n" + archive + "\r\n" + ladder + "GOTO FATAL\r\n" + tail);
  EXPECT_EQ(crlf(batch_file_lines(JobKind::restore)),
            "@ECHO OFF\r\narj x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\\r\n" + ladder + "GOTO END\r\n" + tail);
  EXPECT_EQ(batch_file_lines(JobKind::backup).size(), 28u);
  // The size goes into the switch as typed, with its case kept: "a" gives -vva and "A" gives -vvA.
  // The spaces around the pattern rule out a partial match.
  for (const char* size : {"a", "A", "360"}) {
    volume_size = size;
    EXPECT_NE(archive_command_line().find(std::string(" -vv") + size + " "), std::string::npos);
  }
  // The trailing space must be dropped and a single backslash added, or arj would see a broken
  // target path.
  host_path = "C:\\CV30 ";  // from a trailing backslash
  EXPECT_EQ(extract_command_line(), "arj x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\");
}

// Matching is exact and case-sensitive, and whatever is not one of the five failure words counts
// as ALLOK, even an empty word or "warning". The classifier therefore cannot notice a missing
// word; MissingResultFileIsFatal covers that case.
TEST(ResultWord, ClassificationTable) {
  const std::pair<const char*, JobOutcome> rows[] = {
      {"FATAL", JobOutcome::FATAL},     {"NOMEM", JobOutcome::NOMEM},     {"WARNING", JobOutcome::WARNING},
      {"DSKFULL", JobOutcome::DSKFULL}, {"BADCOMN", JobOutcome::BADCOMN}, {"ALLOK", JobOutcome::ALLOK},
      {"", JobOutcome::ALLOK},          {"OK", JobOutcome::ALLOK},        {"warning", JobOutcome::ALLOK},
  };
  for (const auto& [word, outcome] : rows) EXPECT_EQ(classify_result_word(word), outcome) << word;
}

// The header names the job kind, but the trailer is given only the outcome, so it speaks of a
// backup after a restore too.
TEST(LogRecord, HeaderAndTrailerLines) {
  EXPECT_EQ(crlf(log_header_lines(JobKind::restore, "10:11:12", "03-04-1994")),
            kBox + "\r\n   ******** Corvanta Backup version 4.4 by Tallisk/Marrowen ********\r\n"
                   "   Restore operation was started at 10:11:12 on 03-04-1994\r\n   ARJ invoked.\r\n");
  EXPECT_EQ(crlf(log_trailer_lines(JobOutcome::BADCOMN, "10:11:13", "03-04-1994")),
            kBox + "\r\nBackup operation completed with errors.\r\n\r\n"
                   "You have supplied an  invalid command line  parameter.\r\n"
                   "Please look this over, correct any errors then restart\r\n"
                   "this program to make a valid backup.\r\n\r\nLog file closed at 10:11:13 on 03-04-1994.\r\n" +
                kBox + "\r\n");
}

// Each archiver exit code through the whole program: a command-line backup
// answered with Y, with a stand-in arj.
TEST_F(Jobs, OutcomeTableFromEveryExitCode) {
  // One arj exit code with what must follow: the first line of the log trailer, the message and
  // its column on screen row 12, and the program's exit status. The column centres the message in
  // 80 cells: the 48 characters of the success text give (80 - 48) / 2 = 16.
  struct Row {
    int code;
    const char* word;
    const char* first;
    const char* message;
    int column;
    int status;
  };
  const char* ok = "Operation successfully completed with no errors.";
  const char* warn = "Operation canceled, or needed file(s) was not found.";
  const char* fatal = "FATAL error encountered!";
  const char* full = "Disk full and/or disk write error.";
  const char* bad = "Invalid command line parameters.";
  const char* mem = "Not enough memory for operation.";
  // Codes 9, 11 and 12 must end as FATAL although the ladder's text alone would send anything from
  // 8 up to NOMEM; 8 and 10 do stay NOMEM.
  const Row rows[] = {
      {0, "ALLOK", "Backup operation successfully completed!", ok, 16, 0},
      {1, "WARNING", "Backup operation completed with possible errors.", warn, 14, 10},
      {2, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},
      {3, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},
      {4, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},
      {5, "DSKFULL", "Backup operation completed with errors.", full, 23, 12},
      {6, "DSKFULL", "Backup operation completed with errors.", full, 23, 12},
      {7, "BADCOMN", "Backup operation completed with errors.", bad, 24, 13},
      {8, "NOMEM", "Backup operation completed with possible errors.", mem, 24, 14},
      {9, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},  // not an ARJ archive
      {10, "NOMEM", "Backup operation completed with possible errors.", mem, 24, 14},
      {11, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},  // user break
      {12, "FATAL", "Backup operation completed with errors.", fatal, 28, 11},
  };
  for (const Row& r : rows) {
    JobSetup s;
    PathPrefix path(s.fake);
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", std::to_string(r.code).c_str(), 1);
    std::vector<Snapshot> snaps;
    record_snapshots(snaps);
    int status = run_program("C:\\CV30 A 1440", {"Y"});
    SCOPED_TRACE("exit code " + std::to_string(r.code));
    EXPECT_EQ(status, r.status);
    std::string log = s.log();
    // Searching with the box line in front and the blank line behind ties the text to the start of
    // the trailer.
    EXPECT_NE(log.find(kBox + "\r\n" + r.first + "\r\n\r\n"), std::string::npos);
    // 80 bytes are the 78 of the box plus CR LF, so nothing may follow the closing box line.
    EXPECT_EQ(log.substr(log.size() - 80), kBox + "\r\n");
    EXPECT_EQ(screen_text(12, r.column, static_cast<int>(std::string(r.message).size())), r.message);
    EXPECT_EQ(cell_attr(12, r.column), 0x3F);
    // A blank cell just before the text proves that it starts at this column.
    EXPECT_EQ(cell_char(12, r.column - 1), ' ');
    EXPECT_FALSE(exists(s.root / "c/CV30/TEMPWORK.BAT"));
    EXPECT_FALSE(exists(s.root / "c/CV30/TEMP.$$$"));
    EXPECT_FALSE(exists(s.root / "c/CV30/TEST.TMP"));
    // The job makes the host directory current, so this shows that the launch directory is
    // restored afterwards.
    EXPECT_EQ(current_dir_text(current_drive()), "C:\\UTIL");
    EXPECT_EQ(cursor_row(), 21);
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_EQ(current_attribute(), 0x07);
  }
}

TEST_F(Jobs, CompleteLogRecordsAndTwoInARow) {
  JobSetup s;
  PathPrefix path(s.fake);
  ASSERT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), 0);
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", "8", 1);
  // A lowercase y must confirm as well, and the second run must append to the log, not replace it.
  ASSERT_EQ(run_program("C:\\CV30 A 1440", {"y"}), kExitNoMemory);
  std::string record1 = kBox +
                        "\r\n   ******** Corvanta Backup version 4.4 by Tallisk/Marrowen ********\r\n"
                        "   Backup operation was started at TIME on DATE\r\n   ARJ invoked.\r\n" +
                        kBox +
                        "\r\nBackup operation successfully completed!\r\n\r\nNo errors were encountered.\r\n\r\n"
                        "Log file closed at TIME on DATE.\r\n" +
                        kBox + "\r\n";
  std::string record2 = kBox +
                        "\r\n   ******** Corvanta Backup version 4.4 by Tallisk/Marrowen ********\r\n"
                        "   Backup operation was started at TIME on DATE\r\n   ARJ invoked.\r\n" +
                        kBox +
                        "\r\nBackup operation completed with possible errors.\r\n\r\nNot enough memory for operation.\r\n\r\n"
                        "Log file closed at TIME on DATE.\r\n" +
                        kBox + "\r\n";
  std::string log = s.log();
  std::string expect = record1 + record2;
  // Puts the clock's text in place of every TIME and DATE. The clock is read after both runs, so
  // the comparison holds only while it gives the same text as during them. The inner loop ends
  // because the inserted text contains neither placeholder.
  auto fill = [](std::string x) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"TIME", time_text()}, {"DATE", date_text()}}) {
      size_t p;
      while ((p = x.find(from)) != std::string::npos) x.replace(p, from.size(), to);
    }
    return x;
  };
  EXPECT_EQ(log, fill(expect));  // two box lines in a row between the records
}

TEST_F(Jobs, RestoreLogsAsABackupAndKeepsTheProbeFile) {
  JobSetup s;
  PathPrefix path(s.fake);
  // R, drive A, the default path, Enter, Y
  int status = run_program("", {"x", "R", "a", "\r", "Y"});
  EXPECT_EQ(status, 0);
  EXPECT_NE(s.log().find("   Restore operation was started at "), std::string::npos);
  EXPECT_NE(s.log().find("Backup operation successfully completed!"), std::string::npos);
  // Unlike a backup, which removes its probe file, a restore leaves it in the host directory.
  EXPECT_TRUE(exists(s.root / "c/CV30/TEST.TMP"));
  // one pass, into the staging directory that arj starts in; gone afterwards
  EXPECT_EQ(s.arj_calls(), "x -h* -& -i1 -jycn -vv " + (s.root / "a/keepsake.000") + " ./\n");
  EXPECT_FALSE(exists(s.root / "c/CV30/KEEPSAKE.STG"));
}

TEST_F(MendedFaults, ArchiverMissingFromThePathIsFatal) {
  JobSetup s(false);
  // Copied into a string because the pointer from getenv may not survive the setenv that follows.
  std::string old = getenv("PATH");
  setenv("PATH", (s.root / "empty-bin").c_str(), 1);
  int status = run_program("C:\\CV30 A 1440", {"Y"});
  // PATH belongs to the whole test process, so it is put back before the checks and later tests
  // can find their commands.
  setenv("PATH", old.c_str(), 1);
  EXPECT_EQ(status, kExitFatal);
  EXPECT_NE(s.log().find("ARJ reported a FATAL error!"), std::string::npos);
  EXPECT_NE(exit_notes().find("arj cannot be run"), std::string::npos);
}

// Q is never mapped, so the job must end as FATAL before arj is started.
TEST_F(MendedFaults, UnmappedTargetDriveIsFatal) {
  JobSetup s;
  PathPrefix path(s.fake);
  EXPECT_EQ(run_program("C:\\CV30 Q 1440", {"Y"}), kExitFatal);
  EXPECT_EQ(s.arj_calls(), "");
  EXPECT_NE(exit_notes().find("Q: is not mapped"), std::string::npos);
}

TEST_F(MendedFaults, MissingResultFileIsFatal) {
  JobSetup s;
  PathPrefix path(s.fake);
  // the word is gone by the time the batch file ends
  set_command_observer([result = s.root / "c/CV30/TEMP.$$$"](const std::string& line) {
    // GOTO END comes right after the ECHO that wrote the word, so the file vanishes after arj
    // succeeded and before the word is read. An empty word would classify as ALLOK, so absence has
    // to be caught separately.
    if (line == "GOTO END") unlink(result.c_str());
  });
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
  EXPECT_NE(s.arj_calls(), "");
  EXPECT_NE(exit_notes().find("no result word: TEMP.$$$ is not there"), std::string::npos);
}

TEST_F(MendedFaults, HostDirectoryGoneBeforeTheJob) {
  JobSetup s;
  PathPrefix path(s.fake);
  const std::string host = s.root / "c/CV30";
  // gone once the log is open, as the job changes into it: nothing runs, FATAL
  set_command_observer([&host](const std::string& line) {
    if (line == "C:") std::filesystem::remove_all(host);
  });
  std::vector<Snapshot> snaps;
  record_snapshots(snaps);
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
  EXPECT_EQ(s.arj_calls(), "");
  EXPECT_FALSE(exists(s.root / "c/CV30/TEMPWORK.BAT"));
  EXPECT_NE(exit_notes().find("could not be made current"), std::string::npos);
  EXPECT_EQ(current_dir_text(current_drive()), "C:\\UTIL");

  // Second case: the directory is gone before the program starts, so the probe ends the run with
  // the path error status instead of FATAL. The drives are mapped again before CD, which needs C.
  headless_reset();
  make_dirs(host);
  drive_map('C', s.root / "c");
  drive_map('A', s.root / "a");
  run_command("CD\\UTIL");
  std::filesystem::remove_all(host);
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitPathError);  // the probe finds it missing
  EXPECT_EQ(s.arj_calls(), "");
}

TEST_F(MendedFaults, RestoreIntoAPathWithATrailingBackslash) {
  JobSetup s;
  PathPrefix path(s.fake);
  // R, drive A, the path typed with a trailing backslash, Enter, Y
  std::vector<std::string> keys = {"x", "R", "A"};
  // Seven Delete keys, one for each character of the default path C:\CV30.
  for (int i = 0; i < 7; ++i) keys.push_back(extended_key(83));  // clear the field
  for (char c : std::string("C:\\CV30\\\r")) keys.push_back(std::string(1, c));
  keys.push_back("Y");
  EXPECT_EQ(run_program("", keys), 0);
  // The typed trailing backslash is held as a space, the form that extract_command_line is tested
  // with above.
  EXPECT_EQ(host_path, "C:\\CV30 ");
  // The call must match the one for the default path: arj unpacks into ./, so the odd ending of
  // host_path never reaches it.
  EXPECT_EQ(s.arj_calls(), "x -h* -& -i1 -jycn -vv " + (s.root / "a/keepsake.000") + " ./\n");
}
