// The arj adapter with the real arj on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/state.h"
#include "jobs/arj_run.h"
#include "jobs/batch_file.h"
#include "needs_arj.h"
#include "platform/arj/arj_adapter.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/sets/staging.h"
#include "test_support.h"

namespace {
class ArjAdapter : public HeadlessTest {
 protected:
  TempDir root;
  ArjAdapter() {
    make_dirs(root / "c/CV30/SUB/DEEP");
    make_dirs(root / "a");
    make_dirs(root / "tmp");
    random_file(root / "c/CV30/BIG.BIN", 700 * 1024, 7);
    write_file(root / "c/CV30/MixedCase.Txt", "Mixed\r\n");
    write_file(root / "c/CV30/SUB/DEEP/LEAF.DAT", std::string(5000, 'L'));
    write_file(root / "c/CV30/SUB/NOTES.BAK", "excluded by its path\r\n");
    write_file(root / "c/CV30/SUB/Scratch.tmp", "excluded by its pattern\r\n");
    write_file(root / "c/CV30/KEEPSAKE.LOG", "the log\r\n");
    write_file(root / "c/CV30/TEST.TMP", "");
    write_file(root / "c/EXCLUDE.LST", "*.TMP\r\nSUB\\NOTES.BAK\r\n");
    write_yes_answers(root / "answers");
    drive_map('C', root / "c");
    drive_map('A', root / "a");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    host_path = "C:\\CV30";
    host_drive = "C:";
    host_dir = "CV30";
    target_drive = "A";
    volume_size = "360";
    run_command("C:");
    run_command("CD\\CV30");
  }
  void batch(JobKind kind) { write_job_batch(batch_file_lines(kind)); }
  bool tmp_empty() { return std::filesystem::is_empty(root / "tmp"); }
};
}  // namespace

TEST_F(ArjAdapter, RealBackupAcrossVolumesThenRestoreGivesTheTreeBack) {
  SKIP_WITHOUT_ARJ();
  auto original = tree_of(root / "c/CV30");
  batch(JobKind::backup);
  {
    StdinFrom answers(root / "answers");
    ASSERT_EQ(run_command("TEMPWORK"), RunStatus::done);
  }
  EXPECT_EQ(read_file(root / "c/CV30/TEMP.$$$"), "ALLOK \r\n");
  EXPECT_TRUE(exists(root / "a/keepsake.000"));
  EXPECT_TRUE(exists(root / "a/keepsake.001"));  // 700K does not fit one 360K volume
  EXPECT_TRUE(exists(root / "c/keepsake.idx"));
  EXPECT_TRUE(tmp_empty());

  // restore into an emptied host directory
  std::filesystem::rename(root / "c/CV30", root / "c/CV30.orig");
  make_dirs(root / "c/CV30");
  batch(JobKind::restore);
  {
    StdinFrom answers(root / "answers");
    ASSERT_EQ(run_command("CD\\CV30"), RunStatus::done);
    ASSERT_EQ(run_command("TEMPWORK.BAT"), RunStatus::done);
  }
  EXPECT_EQ(read_file(root / "c/CV30/TEMP.$$$"), "ALLOK \r\n");
  // arj extracted into the staging directory; the job then puts the files in place
  EXPECT_FALSE(exists(root / "c/CV30/BIG.BIN"));
  EXPECT_TRUE(exists(root / "c/CV30/KEEPSAKE.STG/BIG.BIN"));
  EXPECT_EQ(finish_staged_restore(true), StagedRestore::in_place);
  EXPECT_FALSE(exists(root / "c/CV30/KEEPSAKE.STG"));
  std::filesystem::remove(root / "c/CV30/TEMP.$$$");
  std::filesystem::remove(root / "c/CV30/TEMPWORK.BAT");
  auto restored = tree_of(root / "c/CV30");
  for (const char* gone : {"KEEPSAKE.LOG", "TEST.TMP", "SUB/Scratch.tmp", "SUB/NOTES.BAK"}) {
    EXPECT_EQ(restored.count(gone), 0u) << gone << " should not be in the archive";
    original.erase(gone);
  }
  expect_same_tree(original, restored);
}

// The runner hands its job how arj ended; a run refused before arj leaves
// no earlier run's result behind, and once the job lets go of it "ARJ" is
// no program.
TEST_F(ArjAdapter, TheRunnerHandsItsJobHowArjEndedAndNothingStale) {
  SKIP_WITHOUT_ARJ();
  ArjRun run;
  register_arj_runner(run);
  batch(JobKind::backup);
  {
    StdinFrom answers(root / "answers");
    ASSERT_EQ(run_command("TEMPWORK"), RunStatus::done);
  }
  EXPECT_TRUE(run.arj.started);
  EXPECT_EQ(run.arj.exit_code, 0);
  EXPECT_FALSE(run.staged);  // only an extract is staged
  make_dirs(root / "c/CV30/.git");
  batch(JobKind::backup);
  EXPECT_EQ(run_command("TEMPWORK"), RunStatus::not_started);
  EXPECT_FALSE(run.arj.started);
  unregister_arj_runner();
  EXPECT_EQ(run_command("ARJ v A:\\keepsake.000"), RunStatus::not_started);
}

TEST_F(ArjAdapter, TopLevelDotNameIsRefusedAtOnce) {
  make_dirs(root / "c/CV30/.git");
  batch(JobKind::backup);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(run_command("TEMPWORK"), RunStatus::not_started);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(exists(root / "a/keepsake.000"));
  EXPECT_TRUE(tmp_empty());
  EXPECT_EQ(top_level_dot_name(root / "c/CV30"), ".git");
}

TEST_F(ArjAdapter, ConvertedListIsRemovedWhenArjFails) {
  SKIP_WITHOUT_ARJ();
  StdinFrom answers(root / "answers");
  // a target directory that does not exist: arj fails with 6
  drive_map('B', root / "nodir");
  target_drive = "B";
  EXPECT_EQ(run_command(archive_command_line()), RunStatus::done);
  EXPECT_EQ(errorlevel(), 6);
  EXPECT_TRUE(tmp_empty());
}

TEST_F(ArjAdapter, HostArgumentsOfBothCommandLines) {
  target_drive = "A";
  volume_size = "1440";
  std::vector<std::string> host;
  std::string why;
  auto args = split_words(archive_command_line());
  std::string list;
  {
    ConvertedLists lists;
    ASSERT_TRUE(arj_host_arguments(std::vector<std::string>(args.begin() + 1, args.end()), lists, host, why));
    ASSERT_EQ(lists.fds.size(), 1u);
    list = "/proc/self/fd/" + std::to_string(lists.fds[0]);  // arj opens it as its own descriptor
    EXPECT_EQ(read_file(list), "*.TMP\nSUB/NOTES.BAK\n");
  }
  std::string c = root / "c";
  std::vector<std::string> want = {"a", "-h*", root / "a/keepsake.000", "-r", "-vv1440", "-a1", "-b2", "-i1", "-js", "-jt",
                                   "-xkeepsake.log", "-x!" + list, "-ji" + c + "/keepsake.idx",
                                   "-w" + c + "/", "-jm", "-xTEMPWORK.BAT"};
  // what stands at one of the job's own names at the top of the tree is
  // left out with all it holds (the top only: a '/' anchors the pattern there)
  for (const char* own : {"TEMP.$$$", "TEMPWORK.BAT", "TEST.TMP", "TEMP.@@@", "KEEPSAKE.LOG", "KEEPSAKE.STG"}) {
    want.push_back(std::string("-x") + own + "/*");
    want.push_back(std::string("-x") + own + "/*/*");
  }
  EXPECT_EQ(host, want);
  args = split_words(extract_command_line());
  ConvertedLists none;
  ASSERT_TRUE(arj_host_arguments(std::vector<std::string>(args.begin() + 1, args.end()), none, host, why));
  EXPECT_TRUE(none.fds.empty());
  want = {"x", "-h*", "-&", "-i1", "-jycn", "-vv", root / "a/keepsake.000", c + "/CV30/"};
  EXPECT_EQ(host, want);
  EXPECT_FALSE(arj_host_arguments({"a", "Q:\\keepsake.000"}, none, host, why));
  EXPECT_NE(why.find("Q:"), std::string::npos);
}
