// The interpreter on lines and events its own batch files never hold:
// words parted by tabs, and a batch left by an exception.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "test_support.h"

namespace {
// C:\CV30 current.
class InterpreterInput : public HeadlessTest {
 protected:
  TempDir root;
  InterpreterInput() { start_on_drive_c(root, {"CV30"}, "CV30"); }
};
using InterpreterTabs = InterpreterInput;
using InterpreterUnwind = InterpreterInput;
}  // namespace

TEST_F(InterpreterTabs, LinesOfTabsAndTabPartedWords) {
  struct Row {
    const char* line;
    RunStatus status;
    const char* writes;  // a file the line makes, or nullptr
  };
  const Row rows[] = {
      {"\t", RunStatus::done, nullptr},
      {"\t\t", RunStatus::done, nullptr},
      {" \t \t", RunStatus::done, nullptr},
      {"@\t", RunStatus::done, nullptr},
      {"IF ERRORLEVEL 0\tX", RunStatus::not_started, nullptr},  // X is no program
      {"IF ERRORLEVEL 0\tECHO yes > T1.TXT", RunStatus::done, "T1.TXT"},
      {"IF NOT ERRORLEVEL 1\t\tECHO yes > T3.TXT", RunStatus::done, "T3.TXT"},
      {"IF ERRORLEVEL 0 \t", RunStatus::failed, nullptr},  // no command after the number
      // the other blanks that part words (found by fuzzing)
      {"IF ERRORLEVEL 0\rX", RunStatus::not_started, nullptr},
      {"IF ERRORLEVEL 0\vX", RunStatus::not_started, nullptr},
      {"IF ERRORLEVEL 0\fECHO yes > T4.TXT", RunStatus::done, "T4.TXT"},
      {"IF ERRORLEVEL\r0 ECHO yes > T5.TXT", RunStatus::done, "T5.TXT"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(run_command(row.line), row.status) << row.line;
    if (row.writes) {
      EXPECT_EQ(read_file(root / ("c/CV30/" + std::string(row.writes))), "yes \r\n") << row.line;
    }
  }
  // in a batch file, as a TEMP.@@@ line of two tabs once was: the lines after it still run
  write_job_batch({"@ECHO OFF", "\t\t", "\t\tC:\\CV30", "ECHO after > AFTER.TXT"});
  EXPECT_EQ(run_command("TEMPWORK"), RunStatus::not_started);  // "C:\CV30" is no program
  EXPECT_EQ(read_file(root / "c/CV30/AFTER.TXT"), "after \r\n");
}

// A batch left by an exception (the fuzz targets stop endless batch files
// this way) leaves no batch behind: a GOTO typed afterwards has none to jump in.
TEST_F(InterpreterUnwind, BatchLeftByAnExceptionIsGone) {
  write_job_batch({":AGAIN", "ECHO x > X.TXT", "GOTO AGAIN"});
  int steps = 0;
  set_command_observer([&steps](const std::string&) {
    if (++steps > 50) throw std::runtime_error("too many steps");
  });
  EXPECT_THROW(run_command("TEMPWORK"), std::runtime_error);
  set_command_observer(nullptr);
  EXPECT_EQ(run_command("GOTO AGAIN"), RunStatus::done);
  EXPECT_EQ(run_command("ECHO after > AFTER.TXT"), RunStatus::done);
  EXPECT_EQ(read_file(root / "c/CV30/AFTER.TXT"), "after \r\n");
}
