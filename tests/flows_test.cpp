// The flows of the program end to end on the headless console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/dos/drives.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"
#include "ui_support.h"

namespace {
const std::string kMenuPrompt = "Please enter your option: ";
bool shows_menu(const Snapshot& s) { return s.text(23, 25, 26) == kMenuPrompt; }
bool shows_title(const Snapshot& s) { return s.text(24, 28, 25) == "Press any key to continue"; }
std::string menu_path_line(const Snapshot& s) { return s.text(6, 9, 61); }

using Flows = HeadlessTest;
}  // namespace

TEST_F(Flows, BackupThroughTheMenu) {
  Panels p;
  EXPECT_EQ(p.run("", {"x", "c", "a", "d", "y"}), 0);
  EXPECT_TRUE(shows_title(p.at_key(0)));
  EXPECT_TRUE(shows_menu(p.at_key(1)));
  EXPECT_EQ(p.at_key(2).text(19, 24, 27), "Target drive to backup to: ");
  EXPECT_EQ(p.at_key(3).text(21, 21, 36), "Enter the size of the target drive: ");
  EXPECT_EQ(p.at_key(4).text(21, 30, 16), "Ok to continue? ");
  EXPECT_EQ(p.at_key(4).text(12, 35, 9), "[C:\\CV30]");
  EXPECT_EQ(p.at_key(4).text(16, 38, 4), "[A:]");
  EXPECT_EQ(target_drive, "A");
  EXPECT_EQ(volume_size, "1440");
  EXPECT_NE(p.arj_calls().find(" -vv1440 "), std::string::npos);
  EXPECT_FALSE(exists(p.root / "c/CV30/TEST.TMP"));
}

TEST_F(Flows, NoAtTheConfirmationReturnsToTheMenu) {
  Panels p;
  EXPECT_EQ(p.run("", {"x", "C", "A", "T", "N", "E"}), 0);
  EXPECT_EQ(volume_size, "A");
  EXPECT_TRUE(shows_menu(p.at_key(5)));
  EXPECT_NE(menu_path_line(p.at_key(5)).find("Set At: C:\\CV30"), std::string::npos);
  EXPECT_EQ(p.arj_calls(), "");
  EXPECT_TRUE(exists(p.root / "c/CV30/TEST.TMP"));  // the probe file stays until a backup
  EXPECT_EQ(screen_text(12, 6, 9), "Thank you");
}

TEST_F(Flows, RestoreThroughTheMenu) {
  Panels p;
  EXPECT_EQ(p.run("", {"x", "R", "a", "\r", "Y"}), 0);
  EXPECT_EQ(p.at_key(2).text(21, 23, 30), "Source drive to restore from: ");
  EXPECT_EQ(p.at_key(3).text(13, 23, 7), "C:\\CV30");  // the path field
  EXPECT_EQ(p.at_key(4).text(14, 28, 25), "Files will be restore to:");
  EXPECT_EQ(p.at_key(4).text(16, 35, 9), "[C:\\CV30]");
  EXPECT_EQ(p.at_key(4).text(12, 38, 4), "[A:]");
  EXPECT_NE(p.arj_calls().find("x -h* -& -i1 -jycn -vv "), std::string::npos);
}

TEST_F(Flows, ChangePathThenExit) {
  Panels p;
  std::vector<std::string> keys = std::vector<std::string>{"x", "p", extended_key(79)} + chars("\\DATA\r") + std::vector<std::string>{"E"};
  EXPECT_EQ(p.run("", keys), 0);
  EXPECT_EQ(host_path, "C:\\CV30\\DATA");
  EXPECT_EQ(host_dir, "CV30\\DATA");
  const Snapshot& menu = p.at_key(keys.size() - 1);
  EXPECT_TRUE(shows_menu(menu));
  EXPECT_EQ(menu.text(6, 18, 44), "Corvanta Main Directory Set At: C:\\CV30\\DATA");
  EXPECT_EQ(menu.attr(6, 18), 0x1E);
  EXPECT_TRUE(exists(p.root / "c/CV30/DATA/TEST.TMP"));
}

TEST_F(Flows, EscapeInTheEditorGoesBackWithTheDefaultPath) {
  Panels p;
  host_drive = "Q:";
  host_dir = "OLD";
  std::vector<std::string> keys = {"x", "P", "X", "Y", "\x1b", "E"};
  EXPECT_EQ(p.run("", keys), 0);
  EXPECT_TRUE(shows_menu(p.at_key(5)));
  EXPECT_NE(menu_path_line(p.at_key(5)).find("Set At: C:\\CV30 "), std::string::npos);
  EXPECT_EQ(host_drive, "Q:");  // nothing derived
  EXPECT_EQ(host_dir, "OLD");
  EXPECT_FALSE(exists(p.root / "c/CV30/TEST.TMP"));  // nothing probed
}

TEST_F(Flows, MalformedPathOnEachSide) {
  const std::string msg = "Enter the CORRECT format of the PATH, hit a key to continue.";
  {
    Panels p;  // menu side: a fresh path screen of the same side, then Escape
    std::vector<std::string> keys = std::vector<std::string>{"x", "P", extended_key(77)} + std::vector<std::string>{extended_key(83)} +
                                    chars("\r") + std::vector<std::string>{"k", "\x1b", "E"};
    EXPECT_EQ(p.run("", keys), 0);
    const Snapshot& s = p.at_key(5);
    EXPECT_EQ(s.text(23, 12, static_cast<int>(msg.size())), msg);
    EXPECT_EQ(s.attr(23, 12), 0x0C);
    EXPECT_EQ(p.at_key(6).text(13, 23, 7), "C:\\CV30");  // fresh field
    EXPECT_EQ(p.at_key(6).text(23, 12, 5), "     ");
  }
  {
    Panels p;  // restore side: the corrected entry goes on to the restore confirmation
    std::vector<std::string> keys = std::vector<std::string>{"x", "R", "A", extended_key(77), extended_key(83), "\r", "k", "\r", "N", "E"};
    EXPECT_EQ(p.run("", keys), 0);
    EXPECT_EQ(p.at_key(6).text(23, 12, static_cast<int>(msg.size())), msg);
    EXPECT_EQ(p.at_key(8).text(14, 28, 25), "Files will be restore to:");
    EXPECT_TRUE(shows_menu(p.at_key(9)));
  }
}

TEST_F(Flows, MissingDirectoryAtEachProbe) {
  const std::string msg = "You've entered an INVALID directory, hit a key to continue.";
  {
    Panels p;  // option C: the message, then the title again, then the menu with the default path
    std::filesystem::remove_all(p.root / "c/CV30");
    EXPECT_EQ(p.run("", {"x", "C", "k", "x", "E"}), 0);
    EXPECT_EQ(p.at_key(2).text(13, 11, static_cast<int>(msg.size())), msg);
    EXPECT_TRUE(shows_title(p.at_key(3)));
    EXPECT_TRUE(shows_menu(p.at_key(4)));
  }
  {
    Panels p;  // the path editor's probe
    std::vector<std::string> keys = std::vector<std::string>{"x", "P", extended_key(79)} + chars("\\NOPE\r") +
                                    std::vector<std::string>{"k", "x", "E"};
    EXPECT_EQ(p.run("", keys), 0);
    EXPECT_EQ(p.at_key(keys.size() - 3).text(13, 11, static_cast<int>(msg.size())), msg);
    EXPECT_TRUE(shows_title(p.at_key(keys.size() - 2)));
    EXPECT_EQ(host_path, "C:\\CV30");  // the restart's title set the default again
  }
  {
    Panels p;  // the backup confirmation's own probe: the directory went away after option C's
    on_key_action([host = p.root / "c/CV30"](const std::string& key) {
      if (key == "D") std::filesystem::remove_all(host);
    });
    EXPECT_EQ(p.run("", {"x", "C", "A", "D", "k", "x", "E"}), 0);
    EXPECT_EQ(p.at_key(4).text(13, 11, static_cast<int>(msg.size())), msg);
    EXPECT_TRUE(shows_title(p.at_key(5)));
    EXPECT_TRUE(shows_menu(p.at_key(6)));
    EXPECT_EQ(p.arj_calls(), "");
  }
  {
    Panels p;  // a command-line run ends after the message: no title, no farewell
    EXPECT_EQ(p.run("C:\\NOPE A 1440", {"k"}), kExitPathError);
    EXPECT_EQ(p.at_key(0).text(13, 11, static_cast<int>(msg.size())), msg);
    EXPECT_EQ(p.snaps.size(), 1u);
    EXPECT_EQ(p.arj_calls(), "");
  }
}

TEST_F(Flows, CommandLineBackupAndItsDialog) {
  Panels p;
  EXPECT_EQ(p.run("C:\\CV30 A 360", {"n", "E"}), 0);  // N: the menu, whose E ends
  const Snapshot& s = p.at_key(0);
  EXPECT_EQ(s.text(13, 27, 23), "Size of target drive: [");
  EXPECT_EQ(s.attr(13, 27), 0x1B);
  EXPECT_EQ(s.text(13, 50, 3), "360");
  EXPECT_EQ(s.attr(13, 50), 0x1E);
  EXPECT_EQ(s.text(13, 53, 1), "]");
  EXPECT_EQ(s.text(12, 35, 9), "[C:\\CV30]");
  EXPECT_EQ(s.attr(12, 35), 0x1B);
  EXPECT_EQ(s.attr(12, 36), 0x1E);
  EXPECT_EQ(s.attr(12, 43), 0x1B);
  EXPECT_EQ(s.text(16, 38, 4), "[A:]");
  EXPECT_EQ(s.attr(16, 40), 0x1E);  // the colon goes with the letter
  EXPECT_TRUE(shows_menu(p.at_key(1)));

  Panels q;
  EXPECT_EQ(q.run("c:\\cv30 a auto", {"Y"}), 0);
  EXPECT_EQ(q.at_key(0).text(13, 23, 35), "Auto-determining target drive size.");
  EXPECT_NE(q.arj_calls().find(" -vva "), std::string::npos);

  Panels r;  // a one-word tail: the empty path fails the form check after the probe
  EXPECT_EQ(r.run("C:\\CV30", {"k", "E"}), 0);
  EXPECT_EQ(r.at_key(0).text(23, 12, 9), "Enter the");
  EXPECT_NE(menu_path_line(r.at_key(1)).find("Set At: C:\\CV30"), std::string::npos);
}

TEST_F(Flows, PipedInputThatEndsAtAPrompt) {
  Panels p;
  EXPECT_EQ(p.run("", {"x"}), kExitInputEnded);  // the menu needs an answer that never comes
  Panels q;
  EXPECT_EQ(q.run("C:\\CV30 A 1440", {}), kExitInputEnded);
}

// Found by the whole-program fuzz target: a command tail with NUL bytes
// before the path. The exclusion list on that "drive" was looked up as the
// current directory itself (the host path cut short at the NUL) and the
// backup refused as if EXCLUDE.LST were a directory.
TEST_F(Flows, ANulInTheCommandTailNamesNoOtherFile) {
  TempDir root;
  start_on_drive_c(root, {"CV30/SUB", "UTIL"}, "UTIL");
  make_dirs(root / "a");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  drive_map('A', root / "a");
  int status = run_program(std::string("\0\0\0\xbd\xc6\\CV30A 1 440", 18), {"Y", "x"});
  EXPECT_EQ(status, kExitPathError) << exit_notes();
  EXPECT_EQ(exit_notes().find("exclusion list"), std::string::npos) << exit_notes();
}
