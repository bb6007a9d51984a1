// Whole jobs with the real arj: command-line backups at two volume sizes,
// then an interactive restore into the emptied host directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "needs_arj.h"
#include "platform/console/console.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "test_support.h"

using RealArjJob = HeadlessTest;

// Backs up one host tree at both sizes, checks each set with arj's listing and test commands, then
// restores from the last set and compares trees. The snapshot in original is taken before the
// first job, so it holds just the files written here.
TEST_F(RealArjJob, BackupAtTwoSizesThenRestoreGivesTheTreeBack) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/UTIL");
  make_dirs(root / "c/CV30/DATA/1994");
  make_dirs(root / "a");
  random_file(root / "c/CV30/DATA/LEDGER.DAT", 1600 * 1024, 3);  // more than one 1.44M volume
  write_file(root / "c/CV30/DATA/1994/Jan.Rep", "January\r\n");
  write_file(root / "c/CV30/CV.INI", "[corvanta]\r\n");
  write_file(root / "c/CV30/OLD.BAK", "excluded\r\n");
  write_file(root / "c/CV30/KEEPSAKE.LOG", "");
  write_file(root / "c/EXCLUDE.LST", "*.bak\r\n");
  write_yes_answers(root / "answers");
  drive_map('C', root / "c");
  drive_map('A', root / "a");
  run_command("C:");
  run_command("CD\\UTIL");
  auto original = tree_of(root / "c/CV30");

  for (const char* size : {"360", "1440"}) {
    SCOPED_TRACE(size);
    // Volumes left from the 360 pass would otherwise still be there in the 1440 pass, and
    // keepsake.004 would fail its check.
    std::filesystem::remove_all(root / "a");
    make_dirs(root / "a");
    {
      StdinFrom in(root / "answers");
      ASSERT_EQ(run_program(std::string("C:\\CV30 A ") + size, {"Y"}), 0);
    }
    EXPECT_TRUE(exists(root / "a/keepsake.000"));
    EXPECT_TRUE(exists(root / "a/keepsake.001"));
    // The 1600K of random data hardly shrinks: at 360K a volume it needs five, 000 to 004, while
    // at 1440K it ends in 001.
    EXPECT_EQ(std::string(size) == "360", exists(root / "a/keepsake.004"));
    for (const char* gone : {"TEMPWORK.BAT", "TEMP.$$$", "TEST.TMP"}) EXPECT_FALSE(exists(root / ("c/CV30/" + std::string(gone)))) << gone;
    EXPECT_EQ(current_dir_text(current_drive()), "C:\\UTIL");
    std::string listing;
    EXPECT_EQ(shell("arj l -v -y " + (root / "a/keepsake.000") + " </dev/null", &listing), 0);
    EXPECT_NE(listing.find("Jan.Rep"), std::string::npos);
    EXPECT_EQ(listing.find("KEEPSAKE.LOG"), std::string::npos);
    EXPECT_EQ(listing.find("TEST.TMP"), std::string::npos);
    EXPECT_EQ(listing.find("OLD.BAK"), std::string::npos);
    EXPECT_EQ(shell("arj t -v -y " + (root / "a/keepsake.000") + " </dev/null"), 0);
  }

  // A: still holds the set of the 1440 pass, which is the one restored. The rename leaves an empty
  // target, so a file found there later cannot be a leftover of the host.
  std::filesystem::rename(root / "c/CV30", root / "c/CV30.before");
  make_dirs(root / "c/CV30");
  {
    StdinFrom in(root / "answers");
    ASSERT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), 0);
  }
  auto restored = tree_of(root / "c/CV30");
  EXPECT_EQ(restored.count("TEST.TMP"), 1u);  // the restore keeps its probe file
  restored.erase("TEST.TMP");
  ASSERT_EQ(restored.count("KEEPSAKE.LOG"), 1u);  // the restore's own record, not the archived log
  EXPECT_NE(restored["KEEPSAKE.LOG"].data.find("Restore operation was started"), std::string::npos);
  restored.erase("KEEPSAKE.LOG");
  // The snapshot still has the empty log and OLD.BAK, which the lower-case *.bak pattern kept out
  // of the set, so both go before the comparison.
  original.erase("KEEPSAKE.LOG");
  original.erase("OLD.BAK");
  expect_same_tree(original, restored);
  EXPECT_FALSE(exists(root / "c/CV30/TEMPWORK.BAT"));
  EXPECT_FALSE(exists(root / "c/CV30/TEMP.$$$"));
}
