// arj starts only on the shape of the two command lines the jobs write:
// a word smuggled in through a blank in the size, a drive that is a switch,
// or a '%' that arj would hand to printf, and arj is not started at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "control/state.h"
#include "jobs/batch_file.h"
#include "platform/arj/arj_command_shape.h"
#include "platform/console/console.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace {
using ArjCommandShape = HeadlessTest;

// The backup line after "arj", as the job writes it for A: and 1440, and
// the same with one piece of it written otherwise.
const std::string kArchive =
    "a A:\\keepsake.000 -r -vv1440 -a1 -b2 -i1 -js -jt -xkeepsake.log -x!C:\\exclude.lst -jiC:\\keepsake.idx -wC:\\ -jm";
std::string archive_with(const std::string& from, const std::string& to) {
  std::string line = kArchive;
  size_t at = line.find(from);
  if (at == std::string::npos) throw std::logic_error(from + " is not in the backup line");
  return line.replace(at, from.size(), to);
}

// The arguments after "arj" of the line the job would write.
std::vector<std::string> job_line(JobKind kind, const std::string& drive, const std::string& size,
                                  const std::string& path = "C:\\CV30") {
  target_drive = drive;
  volume_size = size;
  host_path = path;
  host_drive = path.substr(0, 2);
  std::vector<std::string> w = split_words(kind == JobKind::backup ? archive_command_line() : extract_command_line());
  return std::vector<std::string>(w.begin() + 1, w.end());
}
}  // namespace

TEST_F(ArjCommandShape, TheJobsOwnLinesPassAndAnythingElseIsNamed) {
  struct Row {
    JobKind kind;
    const char* drive;
    const char* size;
    const char* path;
    const char* unexpected;  // nullptr: the line has the shape
  };
  const Row rows[] = {
      {JobKind::backup, "A", "1440", "C:\\CV30", nullptr},
      {JobKind::backup, "b", "360", "c:\\cv30", nullptr},
      {JobKind::backup, "A", "720", "C:\\CV30", nullptr},
      {JobKind::backup, "A", "1200", "D:\\DATA\\CV30", nullptr},
      {JobKind::backup, "A", "A", "C:\\CV30", nullptr},
      {JobKind::backup, "A", "a", "C:\\CV30", nullptr},
      {JobKind::backup, "A", "ZZ", "C:\\CV30", nullptr},  // arj itself rejects the size (BADCOMN)
      {JobKind::backup, "A", "", "C:\\CV30", nullptr},    // the same
      {JobKind::backup, "A", "!@#$", "C:\\CV30", nullptr},
      {JobKind::backup, "A", "a -d", "C:\\CV30", "-d"},
      {JobKind::backup, "A", "a \\", "C:\\CV30", "\\"},
      {JobKind::backup, "A", "1 1", "C:\\CV30", "1"},
      {JobKind::backup, "A", "a%n", "C:\\CV30", "-vva%n"},
      {JobKind::backup, "-", "1440", "C:\\CV30", "-:\\keepsake.000"},
      {JobKind::backup, "1", "1440", "C:\\CV30", "1:\\keepsake.000"},
      {JobKind::backup, "", "1440", "C:\\CV30", ":\\keepsake.000"},
      {JobKind::backup, "A", "1440", "-d\\CV30", "-x!-d\\exclude.lst"},
      {JobKind::backup, "A", "1440", "XY\\FOO", "-x!XY\\exclude.lst"},
      {JobKind::backup, "A", "1440", "%s\\CV30", "-x!%s\\exclude.lst"},
      {JobKind::restore, "A", "1440", "C:\\CV30", nullptr},
      {JobKind::restore, "a", "1440", "c:\\", nullptr},
      {JobKind::restore, "A", "1440", "C:\\CV30\\SUB ", nullptr},  // the blank of a trailing backslash
      {JobKind::restore, "-", "1440", "C:\\CV30", "-:\\keepsake.000"},
      {JobKind::restore, "A", "1440", "C:\\MY CV30", "C:\\MY"},
      {JobKind::restore, "A", "1440", "C:\\CV30 -d", "C:\\CV30"},
      {JobKind::restore, "A", "1440", "-d\\CV30", "-d\\CV30\\"},
      {JobKind::restore, "A", "1440", "XY\\FOO", "XY\\FOO\\"},
      {JobKind::restore, "A", "1440", "C:\\100%", "C:\\100%\\"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = job_line(row.kind, row.drive, row.size, row.path);
    std::string why;
    std::string line = (row.kind == JobKind::backup ? archive_command_line() : extract_command_line());
    bool ok = arj_command_shape_ok(args, why);
    if (!row.unexpected) {
      EXPECT_TRUE(ok) << line << ": " << why;
    } else {
      EXPECT_FALSE(ok) << line;
      EXPECT_NE(why.find(std::string("\"") + row.unexpected + "\""), std::string::npos) << line << ": " << why;
    }
  }
  // words missing, added, moved or changed in either line
  const std::pair<std::string, const char*> lines[] = {
      {"d A:\\keepsake.000", "d"},
      {archive_with(" -jm", ""), "-jm"},
      {kArchive + " -jm", "-jm"},
      {archive_with("-r -vv1440", "-vv1440 -r"), "-vv1440"},
      {archive_with("-vv1440", "-vv14400"), "-vv14400"},
      {archive_with("-xkeepsake.log", "-x*.*"), "-x*.*"},
      {archive_with("-x!C:\\exclude.lst", "-x!C:\\other.lst"), "-x!C:\\other.lst"},
      {archive_with("-wC:\\", "-wC:\\TMP\\"), "-wC:\\TMP\\"},
      {"a A:\\NODIR\\keepsake.000 -r", "A:\\NODIR\\keepsake.000"},
      {"x -& -i1 -jycn -vv A:\\keepsake.000", "A:\\keepsake.000"},
      {"x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30", "C:\\CV30"},
      {"x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\ C:\\", "C:\\"},
      {"x -& -i1 -jycn -vv360 A:\\keepsake.000 C:\\CV30\\", "-vv360"},
      {"x -& -i1 -jycn -y -vv A:\\keepsake.000 C:\\CV30\\", "-y"},
  };
  std::string why;
  EXPECT_FALSE(arj_command_shape_ok({}, why));
  EXPECT_NE(why.find("no command"), std::string::npos) << why;
  for (const auto& [line, unexpected] : lines) {
    why.clear();
    EXPECT_FALSE(arj_command_shape_ok(split_words(line), why)) << line;
    EXPECT_NE(why.find(std::string("\"") + unexpected + "\""), std::string::npos) << line << ": " << why;
  }
}

// Through the interpreter, with a stand-in arj that logs each start: a
// refused line prints DOS's message, names the word and starts nothing.
TEST_F(ArjCommandShape, RefusedLinesStartNothing) {
  TempDir root;
  make_dirs(root / "a");
  drive_map('A', root / "a");
  start_on_drive_c(root, {"CV30"}, "CV30");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  PathPrefix path(fake_arj_dir(root));
  setenv("KEEPSAKE_FAKE_ARJ_LOG", (root / "arj-calls").c_str(), 1);
  const std::pair<std::string, const char*> rows[] = {
      {"arj " + archive_with("-vv1440", "-vva -d"), "-d"},
      {"arj " + archive_with("-vv1440", "-vva \\"), "\\"},
      {"arj " + archive_with("A:\\", "-:\\"), "-:\\keepsake.000"},
      {"arj x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\ -d", "-d"},
      {"arj l A:\\keepsake.000", "l"},
  };
  for (const auto& [line, unexpected] : rows) {
    clear_exit_notes();
    cls();
    EXPECT_EQ(run_command(line), RunStatus::not_started) << line;
    EXPECT_TRUE(screen_shows("Bad command or file name")) << line;
    EXPECT_NE(exit_notes().find("arj was not started"), std::string::npos) << line;
    EXPECT_NE(exit_notes().find(std::string("\"") + unexpected + "\""), std::string::npos) << exit_notes();
  }
  EXPECT_FALSE(exists(root / "arj-calls"));
  // the job's own line still reaches arj
  EXPECT_EQ(run_command("arj x -& -i1 -jycn -vv A:\\keepsake.000 C:\\CV30\\"), RunStatus::done);
  EXPECT_NE(read_file(root / "arj-calls"), "");
}

// The whole program with the real arj, as a person would type the command
// lines: refused before arj starts, FATAL, the word on standard error;
// nothing written on either drive. A size arj itself rejects stays its
// own BADCOMN.
TEST_F(ArjCommandShape, CommandLineRunsWithTheRealArj) {
  struct Row {
    const char* tail;
    const char* host_drive_dir;  // C: is this directory below the root
    int status;
    const char* reason;  // nullptr: arj ran
  };
  const Row rows[] = {
      {"'C:\\CV30' A 'a -d'", "c", kExitFatal, "\"-D\""},  // the tail is read in upper case
      {"'C:\\CV30' A 'a \\'", "c", kExitFatal, "\"\\\""},
      // a word that begins with '-' reaches the tail only after "--"
      {"-- 'C:\\CV30' - 1440", "c", kExitFatal, "\"-:\\keepsake.000\""},
      {"'C:\\CV30' A 1440", "x%sy", kExitFatal, "%"},
      {"'C:\\CV30' A ZZ", "c", kExitBadCommand, nullptr},
  };
  for (const Row& row : rows) {
    TempDir root;
    std::string c = root / row.host_drive_dir;
    make_dirs(c + "/CV30/SUB");
    make_dirs(root / "a");
    write_file(c + "/CV30/SUB/FILE.TXT", "data\r\n");
    write_file(c + "/CV30/KEEP.TXT", "keep\r\n");
    write_file(c + "/EXCLUDE.LST", "*.BAK\r\n");
    std::string quoted_c = "'" + c + "'";
    std::string cmd = "cd " + root.path() + " && printf 'Yy\\ny\\ny\\ny\\n' | " + KEEPSAKE_BINARY + " --drive C=" +
                      quoted_c + " --drive A=" + (root / "a") + " " + row.tail;
    std::string out;
    int status = shell(cmd, &out);
    EXPECT_EQ(status, row.status) << row.tail << "\n" << out;
    if (row.reason) {
      EXPECT_NE(out.find("arj was not started"), std::string::npos) << row.tail << "\n" << out;
      EXPECT_NE(out.find(row.reason), std::string::npos) << row.tail << "\n" << out;
      EXPECT_TRUE(std::filesystem::is_empty(root / "a")) << row.tail;
      EXPECT_FALSE(exists(c + "/keepsake.idx")) << row.tail;  // arj writes its index before anything else
    } else {
      EXPECT_EQ(out.find("arj was not started"), std::string::npos) << row.tail << "\n" << out;
    }
    EXPECT_EQ(read_file(c + "/CV30/KEEP.TXT"), "keep\r\n") << row.tail;
    EXPECT_EQ(read_file(c + "/CV30/SUB/FILE.TXT"), "data\r\n") << row.tail;
  }
}
