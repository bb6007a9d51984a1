/*
 * Checks how DOS paths turn into host paths on real temporary directories, which names DOS
 * accepts, and how the host's working directory picks the starting drive. The path tests map
 * drives and set a current directory first, because relative DOS paths resolve against that state.
 * Tables then pair each DOS path with the expected error or host path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "test_support.h"

namespace {
// A path can resolve without error and still have exists false: its directories are there, but the
// last name is not. Rows that expect an error have a null host.
struct Row {
  const char* dos;
  int error;
  const char* host;  // relative to the C: root; "" for the root itself
  bool exists;
};

using DosNames = HeadlessTest;
using Drives = HeadlessTest;
}  // namespace

TEST_F(DosNames, PathTableOnRealDirectories) {
  TempDir root;
  make_dirs(root / "CV30/DATA");
  make_dirs(root / "data");
  make_dirs(root / "Data");
  make_dirs(root / "DATA");
  write_file(root / "CV30/ReadMe.txt", "x");
  write_file(root / "CV30/readme.TXT", "y");  // a tie with ReadMe.txt: "ReadMe.txt" sorts first
  write_file(root / "CV30/Only.Dat", "z");
  drive_map('C', root.path());
  set_current_dir_components('C', {"CV30"});
  // An exact spelling wins, so ..\Data finds Data; otherwise the first match in byte order does,
  // so dAtA finds DATA before Data and data. Surplus ".." stops at the root, and blanks ending a
  // name are dropped. An unmapped drive or unusable directory gives 76, a bad last name 75.
  const Row rows[] = {
      {"C:\\CV30", 0, "CV30", true},
      {"c:\\cv30", 0, "CV30", true},
      {"C:\\cv30\\README.TXT", 0, "CV30/ReadMe.txt", true},
      {"C:\\CV30\\only.dat", 0, "CV30/Only.Dat", true},
      {"C:\\CV30 \\Only.Dat  ", 0, "CV30/Only.Dat", true},
      {"C:\\CV30\\NEW.TXT", 0, "CV30/NEW.TXT", false},
      {"C:\\dAtA", 0, "DATA", true},
      {"C:\\", 0, "", true},
      {"C:\\\\TEST.TMP", 0, "TEST.TMP", false},
      {"C:\\CV30\\\\DATA", 0, "CV30/DATA", true},
      {"C:\\CV30\\..\\..\\..\\CV30\\.\\DATA", 0, "CV30/DATA", true},
      {"DATA", 0, "CV30/DATA", true},
      {"..\\Data", 0, "Data", true},
      {"C:ONLY.DAT", 0, "CV30/Only.Dat", true},
      {"Q:\\X", 76, nullptr, false},
      {":\\keepsake.000", 76, nullptr, false},
      {"C:\\NOPE\\X.TXT", 76, nullptr, false},
      {"C:\\CV30\\ONLY.DAT\\X", 76, nullptr, false},
      {"C:\\BAD|DIR\\X", 76, nullptr, false},
      {"C:\\CV30\\BAD NAME", 75, nullptr, false},
      {"C:\\CV30\\A*B", 75, nullptr, false},
      {"C:\\CV30\\A+B", 75, nullptr, false},
  };
  for (const Row& r : rows) {
    DosPath p = resolve_dos_path(r.dos);
    EXPECT_EQ(p.error, r.error) << r.dos;
    // The null host of an error row must not reach std::string.
    if (r.host && !p.error) {
      std::string want = std::string(r.host).empty() ? root.path() : root / r.host;
      EXPECT_EQ(p.host, want) << r.dos;
      EXPECT_EQ(p.exists, r.exists) << r.dos;
    }
  }
}

TEST_F(DosNames, LenientPathTableForTheArchiversArguments) {
  TempDir root;
  make_dirs(root / "CV30/Sub");
  write_file(root / "CV30/Only.Dat", "z");
  drive_map('C', root.path());
  set_current_dir_components('C', {"CV30"});
  // The drive is expected even when resolving fails: Q for an unmapped letter, 0 when the
  // character before the colon is no letter.
  struct LenientRow {
    const char* dos;
    int error;
    char drive;
    const char* host;  // relative to the C: root
    bool trailing;
  } rows[] = {
      {"C:\\cv30\\NEW\\sub\\x.txt", 0, 'C', "CV30/NEW/sub/x.txt", false},  // missing directories kept as written
      {"C:\\cv30\\SUB\\", 0, 'C', "CV30/Sub", true},
      {"C:\\CV30\\BAD NAME", 0, 'C', "CV30/BAD NAME", false},       // the archiver judges names
      {"C:\\CV30\\only.dat\\X ", 0, 'C', "CV30/Only.Dat/X", false},
      {"sub\\..\\..\\cv30\\.\\", 0, 'C', "CV30", true},
      {"C:\\", 0, 'C', "", true},
      {"Q:\\X", 76, 'Q', nullptr, false},
      {"-:\\X", 76, 0, nullptr, false},
  };
  for (const LenientRow& r : rows) {
    DosPath p = resolve_dos_path(r.dos, PathRule::lenient);
    EXPECT_EQ(p.error, r.error) << r.dos;
    EXPECT_EQ(p.drive, r.drive) << r.dos;
    if (!r.host) continue;
    EXPECT_EQ(p.host, std::string(r.host).empty() ? root.path() : root / r.host) << r.dos;
    EXPECT_EQ(p.trailing_separator, r.trailing) << r.dos;
  }
}

// Only characters are judged, not the 8.3 shape: a long name with several dots passes.
TEST_F(DosNames, NamesDosCouldNotHold) {
  for (const char* bad : {"A B", "A\"B", "A*", "A+B", "A,B", "A;B", "A<B", "A=B", "A>B", "A?", "A[B]", "A|B", "A:B"})
    EXPECT_FALSE(valid_dos_name(bad)) << bad;
  for (const char* good : {"TEMP.$$$", "TEMP.@@@", "KEEPSAKE.000", "a-long_name.with.dots", "{}~!"})
    EXPECT_TRUE(valid_dos_name(good)) << good;
  EXPECT_FALSE(valid_dos_name(std::string("A\x01")));
}

TEST_F(Drives, StartDirectoryFromTheWorkingDirectory) {
  TempDir root;
  make_dirs(root / "c/UTIL/SUB");
  make_dirs(root / "a");
  drive_map('C', root / "c");
  drive_map('D', root / "c/UTIL");  // the longer root wins
  drive_map('A', root / "a");
  // This directory lies under both C: and D:. D: has the longer root, leaving \SUB as the rest.
  ASSERT_EQ(chdir((root / "c/UTIL/SUB").c_str()), 0);
  drives_start_from_working_directory();
  EXPECT_EQ(current_dir_text(current_drive()), "D:\\SUB");
  // The host root is inside no mapped drive, so the start falls back to C:\.
  ASSERT_EQ(chdir("/"), 0);
  drives_start_from_working_directory();
  EXPECT_EQ(current_dir_text(current_drive()), "C:\\");
}
