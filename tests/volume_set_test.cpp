// The set on a drive through a backup's life: every state a job killed at
// any moment leaves on the target (the table in doc/sets.md), and what the
// next job makes of it; and what the program never touches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/sets/volume_set.h"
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

// Lays out the files on drive A:, each bookkeeping directory made as the
// program makes it (mode 0700); a path ending in "/" is an empty directory.
void lay_out(const TempDir& a, const std::map<std::string, std::string>& left) {
  for (const auto& [path, data] : left) {
    fs::path p = a / path;
    fs::path dir = path.back() == '/' ? p : p.parent_path();
    make_dirs(dir);
    if (dir != fs::path(a.path())) chmod(dir.c_str(), 0700);
    if (path.back() != '/') write_file(p, data);
  }
}
using Files = std::map<std::string, std::string>;
}  // namespace

// Each state of the table: the next job leaves one whole set, the previous
// one or the new one, and no bookkeeping.
TEST_F(VolumeSets, EveryStateAKilledBackupLeavesIsPutRight) {
  const Files previous = {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}};
  const Files fresh = {{"keepsake.000", "new0"}, {"keepsake.001", "new1"}};
  struct Row {
    const char* moment;
    Files left;  // on the drive when the job died
    bool fresh_after;
    const char* note;
  };
  const Row rows[] = {
      {"nothing left over", previous, false, ""},
      {"arj half way through the new set",
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}, {"KEEPSAKE.NEW/keepsake.000", "new0"}},
       false, "stopped before its new set was whole; that set was removed"},
      {"the new set's directory just made", {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}, {"KEEPSAKE.NEW/", ""}},
       false, "stopped before its new set was whole"},
      {"whole new set, not yet marked",
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}, {"KEEPSAKE.NEW/keepsake.000", "new0"},
        {"KEEPSAKE.NEW/keepsake.001", "new1"}},
       false, "stopped before its new set was whole"},
      {"marked, nothing moved",
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}, {"KEEPSAKE.NEW/keepsake.000", "new0"},
        {"KEEPSAKE.NEW/keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}},
       true, "that was finished"},
      {"marked, holder made",
       {{"keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"}, {"KEEPSAKE.NEW/keepsake.000", "new0"},
        {"KEEPSAKE.NEW/keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}, {"KEEPSAKE.HLD/", ""}},
       true, "that was finished"},
      {"marked, one previous volume aside",
       {{"KEEPSAKE.HLD/keepsake.000", "old0"}, {"keepsake.001", "old1"}, {"keepsake.002", "old2"},
        {"KEEPSAKE.NEW/keepsake.000", "new0"}, {"KEEPSAKE.NEW/keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}},
       true, "that was finished"},
      {"marked, all previous aside, not yet named so",
       {{"KEEPSAKE.HLD/keepsake.000", "old0"}, {"KEEPSAKE.HLD/keepsake.001", "old1"}, {"KEEPSAKE.HLD/keepsake.002", "old2"},
        {"KEEPSAKE.NEW/keepsake.000", "new0"}, {"KEEPSAKE.NEW/keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}},
       true, "that was finished"},
      {"previous aside, one new volume in",
       {{"KEEPSAKE.OLD/keepsake.000", "old0"}, {"KEEPSAKE.OLD/keepsake.001", "old1"}, {"KEEPSAKE.OLD/keepsake.002", "old2"},
        {"keepsake.000", "new0"}, {"KEEPSAKE.NEW/keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}},
       true, "that was finished"},
      {"every new volume in, not yet marked placed",
       {{"KEEPSAKE.OLD/keepsake.000", "old0"}, {"KEEPSAKE.OLD/keepsake.001", "old1"}, {"KEEPSAKE.OLD/keepsake.002", "old2"},
        {"keepsake.000", "new0"}, {"keepsake.001", "new1"}, {"KEEPSAKE.NEW/READY", ""}},
       true, "that was finished"},
      {"placed, previous being removed",
       {{"KEEPSAKE.OLD/keepsake.002", "old2"}, {"keepsake.000", "new0"}, {"keepsake.001", "new1"}, {"KEEPSAKE.NEW/PLACED", ""}},
       true, "that was finished"},
      {"placed, previous removed",
       {{"keepsake.000", "new0"}, {"keepsake.001", "new1"}, {"KEEPSAKE.NEW/PLACED", ""}}, true, "that was finished"},
      {"placed, marker removed", {{"keepsake.000", "new0"}, {"keepsake.001", "new1"}, {"KEEPSAKE.NEW/", ""}}, true,
       "stopped before its new set was whole"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.moment);
    TempDir a;
    drive_map('A', a.path());
    lay_out(a, row.left);
    std::string why, note;
    EXPECT_TRUE(target_bookkeeping_is_ours('A', why)) << why;
    EXPECT_EQ(target_bookkeeping_state('A').empty(), *row.note == 0);
    EXPECT_TRUE(tidy_killed_backup('A', note)) << note;
    EXPECT_EQ(files_below(a.path()), row.fresh_after ? fresh : previous);
    if (*row.note) {
      EXPECT_NE(note.find(row.note), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, "");
    }
    for (const char* holder : {"KEEPSAKE.HLD", "KEEPSAKE.OLD", "KEEPSAKE.NEW"}) EXPECT_FALSE(exists(a / holder)) << holder;
  }
}

// What is in no state the program leaves, or not provably its own, is
// refused and never touched: the set at the root stays as it is, and so
// does what stands at the bookkeeping name.
TEST_F(VolumeSets, WhatIsNotTheProgramsOwnIsNeverTouched) {
  struct Row {
    const char* what;
    Files left;
    void (*spoil)(const TempDir& a);
    const char* named;
  };
  const Row rows[] = {
      {"a previous set held aside by an earlier version",
       {{"KEEPSAKE.OLD/keepsake.000", "old0"}, {"keepsake.000", "half"}}, nullptr, "A:\\KEEPSAKE.OLD ("},
      {"an empty directory at the holder's name", {{"KEEPSAKE.OLD/", ""}, {"keepsake.000", "set0"}}, nullptr,
       "A:\\KEEPSAKE.OLD ("},
      {"a directory open to others at the new set's name",
       {{"KEEPSAKE.NEW/keepsake.000", "planted"}, {"keepsake.000", "set0"}},
       [](const TempDir& a) { chmod((a / "KEEPSAKE.NEW").c_str(), 0777); }, "is open to other users"},
      {"a file at the new set's name", {{"keepsake.000", "set0"}},
       [](const TempDir& a) { write_file(a / "KEEPSAKE.NEW", "planted"); }, "A:\\KEEPSAKE.NEW ("},
      {"a link at the holder's name", {{"keepsake.000", "set0"}, {"elsewhere/keepsake.000", "planted"}},
       [](const TempDir& a) { ASSERT_EQ(symlink((a / "elsewhere").c_str(), (a / "KEEPSAKE.HLD").c_str()), 0); },
       "A:\\KEEPSAKE.HLD ("},
      {"a marked new set holding a stranger's file",
       {{"KEEPSAKE.NEW/keepsake.000", "new0"}, {"KEEPSAKE.NEW/READY", ""}, {"KEEPSAKE.NEW/notes.txt", "x"}, {"keepsake.000", "set0"}},
       nullptr, "holds notes.txt"},
      {"a dropped set of an earlier version", {{"KEEPSAKE.DEL/keepsake.000", "old0"}, {"keepsake.000", "set0"}}, nullptr,
       "A:\\KEEPSAKE.DEL ("},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir a;
    drive_map('A', a.path());
    lay_out(a, row.left);
    if (row.spoil) row.spoil(a);
    Files before = files_below(a.path());
    std::string why, note;
    EXPECT_FALSE(target_bookkeeping_is_ours('A', why));
    EXPECT_NE(why.find(row.named), std::string::npos) << why;
    EXPECT_NE(why.find(a.path()), std::string::npos) << why;  // the host path too
    EXPECT_FALSE(tidy_killed_backup('A', note));
    EXPECT_NE(note.find(row.named), std::string::npos) << note;
    size_t previous = 0;
    EXPECT_FALSE(begin_new_set('A', previous, why));
    EXPECT_EQ(files_below(a.path()), before);
  }
}

// A target whose root is the host directory, or inside its tree.
TEST_F(VolumeSets, TargetInsideTheTreeIsFound) {
  TempDir root;
  make_dirs(root / "c/CV30/BACKUP");
  make_dirs(root / "c/CV31");
  drive_map('C', root / "c");
  struct Row {
    const char* target;
    bool inside;
    const char* says;
  };
  const Row rows[] = {{"c/CV30/BACKUP", true, "is inside the tree of the host directory C:\\CV30 ("},
                      {"c/CV30", true, "is the host directory C:\\CV30 ("},
                      {"c/CV31", false, ""},
                      {"c", false, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    drive_map('A', root / row.target);
    std::string why;
    EXPECT_EQ(target_inside_tree('A', "C:\\CV30", why), row.inside);
    EXPECT_NE(why.find(row.says), std::string::npos) << why;
  }
  ASSERT_EQ(symlink((root / "c/CV30/BACKUP").c_str(), (root / "link").c_str()), 0);
  drive_map('A', root / "link");  // a drive mapped through a link to a directory in the tree
  std::string why;
  EXPECT_TRUE(target_inside_tree('A', "C:\\CV30", why));
}
