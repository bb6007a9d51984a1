// The built program's own command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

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
  Result v = run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "keepsake 4.4.0\n");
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

TEST(CommandLine, PipedKeysThenTheRestOfTheInputGoesToArj) {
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
