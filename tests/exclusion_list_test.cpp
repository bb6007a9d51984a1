// The user's exclusion list as the built program meets it: missing
// (nothing is excluded, and a note says so) or there but unusable
// (refused before the confirmation, with the system's reason).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/arj/exclusion_list.h"
#include "platform/dos/drives.h"
#include "test_support.h"

// A new user's first backup: no EXCLUDE.LST in the root of the host drive
// means nothing is excluded, and a note says so.
TEST(ExclusionList, ABackupWithoutTheListRunsAndSaysNothingIsExcluded) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30/SUB");
  make_dirs(root / "a");
  write_file(root / "c/CV30/A.BAK", "kept\r\n");
  write_file(root / "c/CV30/SUB/B.TXT", "kept\r\n");
  std::string out;
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'Y' | " + keepsake(root) + " 'C:\\CV30' A 1440", &out), 0)
      << out;
  EXPECT_NE(out.find("Operation successfully completed with no errors."), std::string::npos) << out;
  EXPECT_NE(out.find("keepsake: there is no C:\\EXCLUDE.LST (" + (root / "c/exclude.lst") + "): nothing was excluded"),
            std::string::npos)
      << out;
  std::string listing = set_listing(root);
  EXPECT_NE(listing.find("A.BAK"), std::string::npos) << listing;
  EXPECT_NE(listing.find("B.TXT"), std::string::npos) << listing;
  EXPECT_FALSE(exists(root / "c/EXCLUDE.LST"));  // never made for the user
}

// A list that is there but cannot serve as one is refused before the
// confirmation is shown, naming it as DOS and the host name it: nothing is
// probed, logged or run.
TEST(ExclusionList, AnUnusableListIsRefusedBeforeTheConfirmation) {
  TempDir root;
  std::string fake = fake_arj_dir(root);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;  // the list's host path
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& p) { make_dirs(p); }, "it is a directory"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "it is not a regular file"},
      {"a link to nothing", [](const std::string& p) { ASSERT_EQ(symlink("gone.lst", p.c_str()), 0); },
       "it is a link to nothing"},
      {"too large",
       [](const std::string& p) {
         write_file(p, "");
         ASSERT_EQ(truncate(p.c_str(), (16 << 20) + 1), 0);
       },
       "it is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    for (const char* run : {"command line", "menu"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + run);
      std::filesystem::remove_all(root / "c");
      make_dirs(root / "c/CV30");
      make_dirs(root / "a");
      std::string list = root / "c/exclude.lst";  // found without regard to case
      c.make(list);
      std::string input = std::string(run) == "menu" ? "printf 'xcadY' | " : "printf 'Y' | ";
      std::string args = std::string(run) == "menu" ? "" : " 'C:\\CV30' A 1440";
      std::string out;
      int status = shell("cd " + root.path() + " && " + input + "env PATH=" + fake + ":$PATH KEEPSAKE_FAKE_ARJ_LOG=" +
                             (root / "arj-calls") + " " + keepsake(root) + args,
                         &out);
      EXPECT_EQ(status, 8) << out;
      EXPECT_NE(out.find("keepsake: C:\\EXCLUDE.LST (" + list + ") cannot be used as the exclusion list: " + c.reason +
                         "; nothing was changed"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("Ok to continue?"), std::string::npos) << out;  // the confirmation never came
      EXPECT_FALSE(exists(root / "c/CV30/TEST.TMP"));
      EXPECT_FALSE(exists(root / "c/CV30/KEEPSAKE.LOG"));
      EXPECT_FALSE(exists(root / "arj-calls"));
    }
  }
}

// A list its reader may not read is as unusable as a directory: named
// with the system's reason. (As another user: root reads any file.)
using UnreadableExclusionList = HeadlessTest;
TEST_F(UnreadableExclusionList, GivesTheReasonOfTheSystem) {
  TempDir root;
  make_dirs(root / "c");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  ASSERT_EQ(chmod((root / "c/EXCLUDE.LST").c_str(), 0600), 0);
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  write_file(root / "c/OPEN.LST", "*.BAK\r\n");  // beside it, readable by all: the directory can be reached
  ASSERT_EQ(chmod((root / "c/OPEN.LST").c_str(), 0644), 0);
  drive_map('C', root / "c");
  int status = as_unprivileged([] {
    ExclusionListState s = exclusion_list_state("C:\\exclude.lst");
    bool reached = exclusion_list_state("C:\\open.lst").state == ExclusionList::usable;
    return reached && s.state == ExclusionList::unusable && s.why == "Permission denied" ? 0 : 1;
  });
  if (status < 0) GTEST_SKIP() << "cannot run as another user here";
  if (geteuid() != 0) GTEST_SKIP() << "the list is the test user's own: it can read it";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(exclusion_list_state("C:\\exclude.lst").state, ExclusionList::usable);  // its owner reads it
}

