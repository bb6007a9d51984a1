// The set on a drive through a backup's life: what a job killed at each
// moment leaves, and what the next job makes of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives.h"
#include "platform/volume_set.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
using VolumeSets = HeadlessTest;

// Every file below dir, by path relative to it.
std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) m[fs::relative(e.path(), dir).string()] = read_file(e.path());
  return m;
}
}  // namespace

// A kill (or a power cut) at each step of a backup: while the previous set
// was being moved aside, while arj wrote the new one, and after the new one
// was kept. The next job leaves one whole set: the previous one, or the new
// one once it was kept.
TEST_F(VolumeSets, WhatAKilledBackupLeftIsPutRight) {
  struct Row {
    const char* moment;
    std::map<std::string, std::string> left;  // on the drive when the job died
    std::map<std::string, std::string> after;
    const char* note;
  };
  const Row rows[] = {
      {"half of the previous set moved aside",
       {{"KEEPSAKE.HLD/keepsake.000", "old0"}, {"keepsake.001", "old1"}},
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}},
       "killed while it held the previous set aside"},
      {"arj half way through the new set",
       {{"KEEPSAKE.OLD/keepsake.000", "old0"}, {"KEEPSAKE.OLD/keepsake.001", "old1"}, {"keepsake.000", "new0"}},
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}},
       "killed before its set was whole; the previous set was put back"},
      {"no previous set, arj half way", {{"KEEPSAKE.OLD/.keep", ""}, {"keepsake.000", "new0"}}, {}, "killed before"},
      {"the new set kept, the previous one not yet removed",
       {{"KEEPSAKE.DEL/keepsake.000", "old0"}, {"keepsake.000", "new0"}, {"keepsake.001", "new1"}},
       {{"keepsake.000", "new0"}, {"keepsake.001", "new1"}},
       "had been completed"},
      {"nothing left over", {{"keepsake.000", "set0"}}, {{"keepsake.000", "set0"}}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.moment);
    TempDir a;
    drive_map('A', a.path());
    for (const auto& [path, data] : row.left) {
      make_dirs(fs::path(a / path).parent_path());
      if (fs::path(path).filename() != ".keep") write_file(a / path, data);
    }
    std::string note;
    EXPECT_TRUE(tidy_killed_backup('A', note)) << note;
    EXPECT_EQ(files_below(a.path()), row.after);
    if (*row.note) {
      EXPECT_NE(note.find(row.note), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, "");
    }
    for (const char* holder : {"KEEPSAKE.HLD", "KEEPSAKE.OLD", "KEEPSAKE.DEL"}) EXPECT_FALSE(exists(a / holder)) << holder;
  }
}

// The whole round: held aside, then kept or put back; a planted name at a
// holder's place is cleared, never followed.
TEST_F(VolumeSets, HoldThenKeepOrPutBack) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "put back");
    TempDir a;
    drive_map('A', a.path());
    write_file(a / "keepsake.000", "old0");
    write_file(a / "KEEPSAKE.001", "old1");
    write_file(a / "elsewhere", "the user's");
    ASSERT_EQ(symlink((a / "elsewhere").c_str(), (a / "KEEPSAKE.OLD").c_str()), 0);
    size_t held = 0;
    std::string why;
    ASSERT_TRUE(hold_previous_set('A', held, why)) << why;
    EXPECT_EQ(held, 2u);
    EXPECT_FALSE(exists(a / "keepsake.000"));
    write_file(a / "keepsake.000", "new0");  // what arj wrote
    if (keep) {
      ASSERT_TRUE(keep_new_set('A', why)) << why;
      EXPECT_EQ(files_below(a.path()), (std::map<std::string, std::string>{{"elsewhere", "the user's"}, {"keepsake.000", "new0"}}));
    } else {
      ASSERT_TRUE(put_previous_set_back('A', why)) << why;
      EXPECT_EQ(files_below(a.path()), (std::map<std::string, std::string>{
                                           {"KEEPSAKE.001", "old1"}, {"elsewhere", "the user's"}, {"keepsake.000", "old0"}}));
    }
    VolumeSet set;
    ASSERT_TRUE(find_volume_set('A', set, why)) << why;
    EXPECT_EQ(set.names.size(), keep ? 1u : 2u);
  }
}
