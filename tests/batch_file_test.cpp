// A shared host directory is hostile ground: whatever is planted there (a
// link, a FIFO, a swapped batch file, a batch file of its own) changes
// nothing that runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "steps/program_start.h"
#include "test_support.h"

namespace {

const char* const kPlanted = "@ECHO OFF\r\nECHO planted > PLANTED.TXT\r\nECHO ALLOK > TEMP.$$$\r\n";

using HostileFiles = HeadlessTest;
}  // namespace

// Between the job writing TEMPWORK.BAT and the interpreter running it, the
// file is replaced, or rewritten in place: nothing of it runs.
TEST_F(HostileFiles, BatchFileChangedBeforeItRunsIsNotRun) {
  struct Row {
    const char* what;
    void (*tamper)(const std::string& host);
    const char* reason;
  };
  const Row rows[] = {
      {"another file renamed over it", [](const std::string& host) {
         write_file(host + "/planted", kPlanted);
         std::rename((host + "/planted").c_str(), (host + "/TEMPWORK.BAT").c_str());
       }, "another file was put in its place"},
      {"rewritten in place", [](const std::string& host) {
         int fd = open((host + "/TEMPWORK.BAT").c_str(), O_WRONLY | O_TRUNC);
         ASSERT_GE(fd, 0);
         ASSERT_GT(write(fd, kPlanted, std::char_traits<char>::length(kPlanted)), 0);
         close(fd);
       }, "it was changed after it was written"},
      {"a link in its place", [](const std::string& host) {
         write_file(host + "/planted", kPlanted);
         unlink((host + "/TEMPWORK.BAT").c_str());
         ASSERT_EQ(symlink((host + "/planted").c_str(), (host + "/TEMPWORK.BAT").c_str()), 0);
       }, "it cannot be opened"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    JobSetup s;
    PathPrefix path(s.fake);
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", "2", 1);
    set_command_observer([&row, host = s.root / "c/CV30"](const std::string& line) {
      if (line == "TEMPWORK") row.tamper(host);
    });
    EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
    EXPECT_FALSE(exists(s.root / "c/CV30/PLANTED.TXT"));
    EXPECT_EQ(s.arj_calls(), "");
    EXPECT_TRUE(has_note(std::string("was not run: ") + row.reason)) << exit_notes();
  }
}

TEST_F(HostileFiles, BatchFileIsCreatedFreshForItsOwnerOnly) {
  JobSetup s;
  PathPrefix path(s.fake);
  write_file(s.root / "victim", "keep\r\n");
  ASSERT_EQ(symlink((s.root / "victim").c_str(), (s.root / "c/CV30/TEMPWORK.BAT").c_str()), 0);
  mode_t mode = 0;
  set_command_observer([&mode, batch = s.root / "c/CV30/TEMPWORK.BAT"](const std::string& line) {
    struct stat st {};
    if (line == "TEMPWORK" && lstat(batch.c_str(), &st) == 0) mode = st.st_mode;
  });
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), 0);
  EXPECT_TRUE(S_ISREG(mode));
  EXPECT_EQ(mode & 0777, 0600u);
  EXPECT_EQ(read_file(s.root / "victim"), "keep\r\n");  // the link was removed, never written through
  EXPECT_NE(s.arj_calls(), "");
}

// Links planted where the program's own files go.
TEST_F(HostileFiles, LinksAtTheProgramsFilesAreNeverFollowed) {
  {
    SCOPED_TRACE("KEEPSAKE.LOG");
    JobSetup s;
    PathPrefix path(s.fake);
    write_file(s.root / "victim", "");
    ASSERT_EQ(symlink((s.root / "victim").c_str(), (s.root / "c/CV30/KEEPSAKE.LOG").c_str()), 0);
    EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitPathError);  // error 75, as for any file it cannot use
    EXPECT_EQ(read_file(s.root / "victim"), "");
    EXPECT_EQ(s.arj_calls(), "");
  }
  {
    SCOPED_TRACE("KEEPSAKE.IDX");
    JobSetup s;
    PathPrefix path(s.fake);
    ASSERT_EQ(symlink((s.root / "victim").c_str(), (s.root / "c/KEEPSAKE.IDX").c_str()), 0);
    EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
    EXPECT_EQ(s.arj_calls(), "");
    EXPECT_TRUE(has_note("keepsake.idx is a link")) << exit_notes();
  }
  {
    SCOPED_TRACE("TEMP.@@@");
    JobSetup s;
    arm_error_handler(interactive_error_handler);
    capture_start_directory();
    ASSERT_EQ(start_dir, "UTIL");
    write_file(s.root / "planted", "Z:\\EVIL\r\n");
    ASSERT_EQ(symlink((s.root / "planted").c_str(), (s.root / "c/UTIL/TEMP.@@@").c_str()), 0);
    capture_start_directory();
    EXPECT_EQ(start_drive, "C:");  // as at the previous start: nothing was read through the link
    EXPECT_EQ(start_dir, "UTIL");
  }
}

// A FIFO at any of the program's files: the real program must not wait on
// it for ever.
TEST_F(HostileFiles, FifoAtAProgramFileNeverBlocks) {
  struct Row {
    const char* where;
    int status;
  };
  const Row rows[] = {
      {"c/CV30/KEEPSAKE.LOG", kExitPathError}, {"c/CV30/TEST.TMP", kExitPathError},
      {"c/CV30/TEMP.$$$", kExitOk},            {"c/CV30/TEMPWORK.BAT", kExitOk},
      {"c/UTIL/TEMP.@@@", kExitOk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    JobSetup s;
    ASSERT_EQ(mkfifo((s.root / row.where).c_str(), 0644), 0);
    std::string out;
    int status = shell("cd " + (s.root / "c/UTIL") + " && printf Y | PATH=" + s.fake + ":$PATH timeout 10 " +
                           KEEPSAKE_BINARY + " --drive C=" + (s.root / "c") + " --drive A=" + (s.root / "a") +
                           " 'C:\\CV30' A 1440",
                       &out);
    EXPECT_EQ(status, row.status) << out;
  }
}

// A host path without a colon: its first two characters are no command.
TEST_F(HostileFiles, NoBatchFileButTheJobsOwnRuns) {
  JobSetup s;
  PathPrefix path(s.fake);
  make_dirs(s.root / "c/UTIL/XY/FOO");
  write_file(s.root / "c/UTIL/XY.BAT", "ECHO owned > OWNED.TXT\r\narj d A:\\keepsake.000\r\n");
  EXPECT_EQ(run_program("XY\\FOO A 1440", {"Y"}), kExitFatal);
  EXPECT_FALSE(exists(s.root / "c/UTIL/OWNED.TXT"));
  EXPECT_EQ(s.arj_calls(), "");
  // nor through the interpreter directly: only TEMPWORK and arj are programs
  write_file(s.root / "c/UTIL/OTHER.BAT", "ECHO owned > OWNED.TXT\r\n");
  for (const char* line : {"XY", "XY.BAT", "OTHER", "other.bat", "TEMPWORK"}) {
    EXPECT_EQ(run_command(line), RunStatus::not_started) << line;
    EXPECT_FALSE(exists(s.root / "c/UTIL/OWNED.TXT")) << line;
  }
}

// An ARJ.BAT in the host directory does not stand in for the archiver.
TEST_F(HostileFiles, PlantedArjBatchIsNotTheArchiver) {
  JobSetup s;
  PathPrefix path(s.fake);
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", "2", 1);
  write_file(s.root / "c/CV30/ARJ.BAT", kPlanted);
  EXPECT_EQ(run_program("C:\\CV30 A 1440", {"Y"}), kExitFatal);
  EXPECT_FALSE(exists(s.root / "c/CV30/PLANTED.TXT"));
  EXPECT_NE(s.arj_calls(), "");
}
