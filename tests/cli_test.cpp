// The built program's own command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "needs_arj.h"
#include "test_support.h"

namespace {
struct Result {
  int status;
  std::string out;
};

Result run(const std::string& args) {
  Result r{-1, ""};
  r.status = shell(std::string(KEEPSAKE_BINARY) + " " + args + " </dev/null", &r.out);
  return r;
}
}  // namespace

TEST(CommandLine, HelpAndVersion) {
  Result h = run("--help");
  EXPECT_EQ(h.status, 0);
  for (const char* want : {"Usage: keepsake", "--drive L=DIR", "KEEPSAKE_DRIVE_A", "Exit status", "KEEPSAKE.LOG", "11  FATAL"})
    EXPECT_NE(h.out.find(want), std::string::npos) << want;
  EXPECT_NE(h.out.find("keepsake 'C:\\CV30' A 1440"), std::string::npos);  // quoted, as a shell needs it
  Result v = run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "keepsake 4.4.0\n");
  EXPECT_EQ(run("-h").out, h.out);
  EXPECT_EQ(run("-V").out, v.out);
  // after "--" or the first argument they are no options
  EXPECT_NE(run("-- -h").status, 0);
}

TEST(CommandLine, HelpAndVersionFailWhenTheirTextCannotBeWritten) {
  for (const char* opt : {"--help", "-h", "--version", "-V"}) {
    std::string out;
    int status = shell(std::string("{ ") + KEEPSAKE_BINARY + " " + opt + " >/dev/full; }", &out);
    EXPECT_EQ(status, 1) << opt;
    EXPECT_EQ(out, "keepsake: write error: No space left on device\n") << opt;
  }
}

TEST(CommandLine, UsageErrors) {
  for (const char* bad : {"--frobnicate", "--drive", "--drive A", "--drive 1=/tmp", "--drive A=/no/such/dir"}) {
    Result r = run(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out.rfind("keepsake: ", 0), 0u) << bad;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << bad;
  }
}

TEST(CommandLine, PipedRunLeavesThePlainScreenAndItsStatus) {
  TempDir root;
  make_dirs(root / "c/CV30");
  // farewell through piped keys: any key for the title, then E
  std::string cmd = "cd " + root.path() + " && printf 'xE' | " + KEEPSAKE_BINARY + " --drive C=" + (root / "c") +
                    "";
  std::string out;
  EXPECT_EQ(shell(cmd, &out), 0);
  EXPECT_NE(out.find("     Thank you for using another fine product from Mendolin Software!\n"), std::string::npos);
  EXPECT_EQ(out.find("\x1b["), std::string::npos);  // no terminal sequences into a pipe
  // a piped input that ends at the menu: a clear message and its own status
  Result r = run("--drive C=" + (root / "c"));
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("keepsake: the input ended while a prompt was waiting for an answer"), std::string::npos);
  Result dd = run("--drive C=" + (root / "c") + " -- C:\\\\NOPE A 1440");
  EXPECT_EQ(dd.status, 3);
  EXPECT_NE(dd.out.find("keepsake: ended: an invalid directory (error 76)"), std::string::npos);
}

TEST(CommandLine, ThePlainScreenEndsWithItsLastText) {
  TempDir root;
  make_dirs(root / "c/CV30");
  std::string keepsake = std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c");
  // the farewell: row 12 is the last row with text, and nothing follows it
  std::string out;
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'xE' | " + keepsake, &out), 0);
  EXPECT_EQ(out, std::string(11, '\n') + "     Thank you for using another fine product from Mendolin Software!\n");
  // an error-76 run ends on a cleared screen: only the reason is printed
  EXPECT_EQ(shell("cd " + root.path() + " && " + keepsake + " 'C:\\NOPE' A 1440 </dev/null", &out), 3);
  EXPECT_EQ(out, "keepsake: ended: an invalid directory (error 76): C:\\NOPE\\TEST.TMP\n");
  // TERM=dumb only matters to a terminal: the plain text is as before
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'xE' | TERM=dumb " + keepsake + " | tail -n 1", &out), 0);
  EXPECT_EQ(out, "     Thank you for using another fine product from Mendolin Software!\n");
}

TEST(CommandLine, DrivesFromADosboxConfiguration) {
  TempDir root;
  make_dirs(root / "dosbox/drive_c/CV30");
  make_dirs(root / "elsewhere");
  write_file(root / "dosbox/dosbox.conf",
             "[sdl]\nfullscreen=false\n[autoexec]\n# mounts\nmount c drive_c\nimgmount d game.iso -t iso\nc:\n");
  write_file(root / "bad.conf", "[autoexec]\nmount c ~/dos\nmount c \"~/my dos\n");
  std::string base = "cd " + root.path() + " && HOME=" + root.path() + " ";
  std::string keepsake = std::string(KEEPSAKE_BINARY) + " --dosbox-conf " + (root / "dosbox/dosbox.conf");
  std::string out;
  // C: is the configuration's drive_c, so C:\CV30 exists: the dialog
  // waits for Y or N (and the input ends there)
  EXPECT_EQ(shell(base + keepsake + " 'C:\\CV30' A 1440 </dev/null", &out), 4) << out;
  EXPECT_NE(out.find("keepsake: " + (root / "dosbox/dosbox.conf") + ":6: imgmount ignored"), std::string::npos) << out;
  EXPECT_NE(out.find(":7: ignored: c:"), std::string::npos) << out;
  // the environment overrides the configuration, and --drive the environment
  EXPECT_EQ(shell(base + "KEEPSAKE_DRIVE_C=" + (root / "elsewhere") + " " + keepsake + " 'C:\\CV30' A 1440 </dev/null", &out), 3)
      << out;
  EXPECT_EQ(shell(base + "KEEPSAKE_DRIVE_C=" + (root / "elsewhere") + " " + keepsake + " --drive C=" +
                      (root / "dosbox/drive_c") + " 'C:\\CV30' A 1440 </dev/null", &out),
            4)
      << out;
  // a malformed configuration is a usage error that names its line
  EXPECT_EQ(shell(base + KEEPSAKE_BINARY + " --dosbox-conf=" + (root / "bad.conf") + " </dev/null", &out), 2);
  EXPECT_EQ(out.rfind("keepsake: " + (root / "bad.conf") + ":3: a quote is not closed", 0), 0u) << out;
  EXPECT_NE(out.find("--help"), std::string::npos);
  EXPECT_EQ(shell(base + KEEPSAKE_BINARY + " --dosbox-conf " + (root / "none.conf") + " </dev/null", &out), 2);
  EXPECT_EQ(shell(base + KEEPSAKE_BINARY + " --dosbox-conf </dev/null", &out), 2);
}

TEST(CommandLine, PipedKeysThenTheRestOfTheInputGoesToArj) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "c/CV30");
  make_dirs(root / "a");
  random_file(root / "c/CV30/BIG.DAT", 500 * 1024, 1);
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  // "Y" answers the dialog; the rest ("y" and a line end) answers arj's
  // volume prompt; the end of the input is the key for the completion screen
  std::string cmd = "cd " + root.path() + " && printf 'Yy\\n' | " + KEEPSAKE_BINARY + " --drive C=" + (root / "c") +
                    " --drive A=" + (root / "a") + " 'C:\\CV30' A 360";
  std::string out;
  EXPECT_EQ(shell(cmd, &out), 0) << out;
  EXPECT_TRUE(exists(root / "a/keepsake.001"));
  EXPECT_NE(out.find("Operation successfully completed with no errors."), std::string::npos);
}
