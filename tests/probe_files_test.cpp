// The probe files (TEST.TMP) the program makes: the path editor's and the
// dialogs', none left once the program has ended, none ever archived.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "test_support.h"

namespace {
// Every file called TEST.TMP below dir, whatever its case.
std::vector<std::string> probe_files_below(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "TEST.TMP") found.push_back(std::filesystem::relative(e.path(), dir).string());
  }
  return found;
}
}  // namespace

// The probe files: the path editor's in a subfolder, the dialog's before a
// backup and before a restore. Each stays while the program runs; none is
// ever archived, and none is left once the program has ended. A user's own
// TEST.TMP is neither excluded nor removed.
TEST(ProbeFiles, NoneIsLeftOrArchivedAfterThePathEditorABackupAndARestore) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30/DATA");
  make_dirs(root / "c/CV30/SUB");
  make_dirs(root / "a");
  write_file(root / "c/CV30/DATA/LEDGER.DAT", "ledger\r\n");
  write_file(root / "c/CV30/SUB/TEST.TMP", "the user's\r\n");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  std::string k = keepsake(root);
  std::string base = "cd " + root.path() + " && ";
  std::string out;
  // the path editor probes C:\CV30\DATA, then C:\CV30 is set again (typed
  // over, blanks trimmed), and the backup of C:\CV30 runs: a key for the
  // title, P, the new path, P, the old one, C, drive A, size 1440, Y, a key
  // for the completion screen
  ASSERT_EQ(shell(base + "printf 'xpC:\\\\CV30\\\\DATA\\rpC:\\\\CV30     \\rcadYx' | " + k, &out), 0) << out;
  std::string listing = set_listing(root);
  EXPECT_NE(listing.find("LEDGER.DAT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("DATA/TEST.TMP"), std::string::npos) << listing;  // never archived
  EXPECT_NE(listing.find("SUB/TEST.TMP"), std::string::npos) << listing;   // the user's own is kept
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  // a restore: its dialog's probe in C:\CV30 goes when the program ends
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  std::filesystem::remove(root / "c/CV30/SUB/TEST.TMP");
  ASSERT_EQ(shell(base + "printf 'xRA\\rYx' | " + k, &out), 0) << out;
  EXPECT_EQ(read_file(root / "c/CV30/DATA/LEDGER.DAT"), "ledger\r\n");  // the restore ran
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  EXPECT_EQ(read_file(root / "c/CV30/SUB/TEST.TMP"), "the user's\r\n");
  // the path editor alone, ended at the menu
  ASSERT_EQ(shell(base + "printf 'xpC:\\\\CV30\\\\DATA\\rE' | " + k, &out), 0) << out;
  EXPECT_EQ(probe_files_below(root / "c"), std::vector<std::string>{"CV30/SUB/TEST.TMP"});
  // a probe file written to while the program runs is no longer its own
  // empty one: it stays (the input waits until the probe is there)
  ASSERT_EQ(shell(base + "{ printf 'xpC:\\\\CV30\\\\DATA\\r'; for i in $(seq 200); do [ -e c/CV30/DATA/TEST.TMP ] && break; sleep 0.05; done; "
                         "[ -e c/CV30/DATA/TEST.TMP ] || echo 'no probe file' >&2; "
                         "echo written > c/CV30/DATA/TEST.TMP; printf E; } | " + k,
                  &out),
            0)
      << out;
  EXPECT_EQ(out.find("no probe file"), std::string::npos) << out;
  EXPECT_EQ(read_file(root / "c/CV30/DATA/TEST.TMP"), "written\n");
}

// With nothing drawn (output not a terminal), a SIGTERM or SIGHUP at the
// menu still takes the probe files with it, and ends the program as before.
TEST(ProbeFiles, GoWhenASignalEndsARunWithoutAScreen) {
  TempDir root;
  make_dirs(root / "c/CV30/DATA");
  make_dirs(root / "a");
  for (const char* sig : {"TERM", "HUP"}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(root / "keys");
    std::string script = "cd " + root.path() + " && mkfifo keys\n"
                         "{ printf 'xpC:\\\\CV30\\\\DATA\\r'; exec sleep 30; } > keys & writer=$!\n" +
                         keepsake(root) + " < keys > out 2>&1 & k=$!\n"
                         "for i in $(seq 200); do [ -e c/CV30/DATA/TEST.TMP ] && break; sleep 0.05; done\n"
                         "[ -e c/CV30/DATA/TEST.TMP ] && echo probed\n"
                         "kill -" + sig + " $k; wait $k; echo \"status=$?\"; kill $writer\n";
    write_file(root / "run.sh", script);
    std::string out;
    shell("bash " + (root / "run.sh"), &out);
    EXPECT_NE(out.find("probed\n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("status=") + (std::string(sig) == "TERM" ? "143" : "129")), std::string::npos) << out;
    EXPECT_FALSE(exists(root / "c/CV30/DATA/TEST.TMP"));
  }
}
