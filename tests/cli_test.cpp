// The built program's own command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "needs_arj.h"
#include "platform/cli/options.h"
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
  // the real file names, and how to read the log
  EXPECT_NE(h.out.find("archive\nkeepsake.000 in the root"), std::string::npos);
  EXPECT_EQ(h.out.find("KEEPSAKE.000"), std::string::npos);
  EXPECT_NE(h.out.find("iconv -f CP437 KEEPSAKE.LOG"), std::string::npos);
  Result v = run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(run("-h").out, h.out);
  EXPECT_EQ(run("-V").out, v.out);
  // after "--" or the first argument they are no options
  EXPECT_NE(run("-- -h").status, 0);
}

// --version as the GNU coding standards give it, with the copyright and
// licence of LICENSE.
TEST(CommandLine, VersionInTheGnuForm) {
  Result v = run("--version");
  ASSERT_EQ(v.status, 0);
  std::vector<std::string> lines;
  std::istringstream text(v.out);
  for (std::string l; std::getline(text, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u) << v.out;
  EXPECT_EQ(lines[0], "keepsake 4.4.0");
  std::istringstream licence(read_file(std::string(KEEPSAKE_SOURCE_DIR) + "/LICENSE"));
  std::string name, copyright;
  std::getline(licence, name);
  while (std::getline(licence, copyright) && copyright.rfind("Copyright (c) ", 0) != 0) {
  }
  ASSERT_EQ(name, "MIT License");
  EXPECT_EQ(lines[1], "Copyright (C) " + copyright.substr(14));
  EXPECT_EQ(lines[2].rfind("License MIT: the " + name + " <https://", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "This is free software: you are free to change and redistribute it.");
  EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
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

namespace {
struct OptionCase {
  std::vector<std::string> args;  // after the program's name
  OptionsAction action;
  const char* tail;     // the command tail of a run
  const char* message;  // a usage error's first line on standard error
};

const OptionCase kOptionCases[] = {
    // arguments: the command tail
    {{}, OptionsAction::run, "", ""},
    {{"C:\\CV30", "A", "1440"}, OptionsAction::run, "C:\\CV30 A 1440", ""},
    {{"--", "C:\\CV30", "A", "1440"}, OptionsAction::run, "C:\\CV30 A 1440", ""},
    {{"--", "-x", "A", "1440"}, OptionsAction::run, "-x A 1440", ""},
    {{"--", "--help"}, OptionsAction::run, "--help", ""},
    {{"--", "C:\\CV30", "--", "A"}, OptionsAction::run, "C:\\CV30 -- A", ""},
    {{"--dosbox-conf", "--", "C:\\CV30"}, OptionsAction::run, "C:\\CV30", ""},  // "--" is the FILE
    // help and version, short, long, abbreviated, combined: the first decides
    {{"-h"}, OptionsAction::help, "", ""},
    {{"--help"}, OptionsAction::help, "", ""},
    {{"--he"}, OptionsAction::help, "", ""},
    {{"-V"}, OptionsAction::version, "", ""},
    {{"--version"}, OptionsAction::version, "", ""},
    {{"--vers"}, OptionsAction::version, "", ""},
    {{"-hV"}, OptionsAction::help, "", ""},
    {{"-Vh"}, OptionsAction::version, "", ""},
    {{"-V", "-h"}, OptionsAction::version, "", ""},
    {{"--help", "C:\\CV30", "A", "1440"}, OptionsAction::help, "C:\\CV30 A 1440", ""},
    // unknown short options, alone and combined
    {{"-v"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'v'"},
    {{"-q"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'q'"},
    {{"-x", "A", "1440"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'x'"},
    {{"-help"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'e'"},
    {{"-hq"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'q'"},
    {{"-Vx", "-h"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'x'"},
    {{"--dosbox-conf", "--", "-x"}, OptionsAction::usage_error, "", "keepsake: invalid option -- 'x'"},
    // unknown, ambiguous and misused long options; an error anywhere wins
    {{"--frobnicate"}, OptionsAction::usage_error, "", "keepsake: unrecognized option '--frobnicate'"},
    {{"--help", "--frobnicate"}, OptionsAction::usage_error, "", "keepsake: unrecognized option '--frobnicate'"},
    {{"--d", "x"}, OptionsAction::usage_error, "",
     "keepsake: option '--d' is ambiguous; possibilities: '--dosbox-conf' '--drive' '--drives'"},
    {{"--drive"}, OptionsAction::usage_error, "", "keepsake: option '--drive' requires an argument"},
    {{"--dosbox-conf"}, OptionsAction::usage_error, "", "keepsake: option '--dosbox-conf' requires an argument"},
    {{"--help=yes"}, OptionsAction::usage_error, "", "keepsake: option '--help' doesn't allow an argument"},
    // an argument that begins with '-' after the first argument, or alone
    {{"C:\\CV30", "A", "1440", "-q"}, OptionsAction::usage_error, "",
     "keepsake: options go before the arguments, and no argument begins with '-': -q"},
    {{"C:\\CV30", "--help"}, OptionsAction::usage_error, "",
     "keepsake: options go before the arguments, and no argument begins with '-': --help"},
    {{"C:\\CV30", "--", "A", "1440"}, OptionsAction::usage_error, "",
     "keepsake: options go before the arguments, and no argument begins with '-': --"},
    {{"-"}, OptionsAction::usage_error, "", "keepsake: options go before the arguments, and no argument begins with '-': -"},
    // --drive's value
    {{"--drive", "A"}, OptionsAction::usage_error, "", "keepsake: --drive takes a drive letter, '=' and a directory, a floppy image or a disk device: A"},
    {{"--drive", "1=/tmp"}, OptionsAction::usage_error, "",
     "keepsake: --drive takes a drive letter, '=' and a directory, a floppy image or a disk device: 1=/tmp"},
    {{"--drive=A=/no/such/dir"}, OptionsAction::usage_error, "", "keepsake: not a directory, a floppy image (a regular file) or a disk (a block device): /no/such/dir"},
    {{"-V", "--drive", "A=/no/such/dir"}, OptionsAction::usage_error, "", "keepsake: not a directory, a floppy image (a regular file) or a disk (a block device): /no/such/dir"},
    // --restore, --overwrite, --yes, --list's patterns
    {{"--restore", "a"}, OptionsAction::restore, "", ""},
    {{"--yes", "--overwrite=older", "--restore=A:", "C:\\NEW", "DATA\\*.DAT"}, OptionsAction::restore, "C:\\NEW DATA\\*.DAT", ""},
    {{"--list", "A", "DATA\\*.DAT", "X"}, OptionsAction::list, "DATA\\*.DAT X", ""},
    {{"--yes", "C:\\CV30", "A", "1440"}, OptionsAction::run, "C:\\CV30 A 1440", ""},
    {{"--overwrite", "never"}, OptionsAction::run, "", ""},  // for the menu's restore
    {{"--overwrite=newer", "--restore", "A"}, OptionsAction::usage_error, "",
     "keepsake: --overwrite takes ask, older, never or always: newer"},
    {{"--restore", "AB"}, OptionsAction::usage_error, "", "keepsake: --restore takes a drive letter (A or A:): AB"},
    {{"--restore", "A", "--list", "A"}, OptionsAction::usage_error, "", "keepsake: --list cannot go with --restore"},
    {{"--yes"}, OptionsAction::usage_error, "",
     "keepsake: --yes answers the confirmation of a command-line backup or --restore; the menu has none"},
    {{"--yes", "--list", "A"}, OptionsAction::usage_error, "", "keepsake: --yes cannot go with --list"},
    {{"--check", "A", "X"}, OptionsAction::usage_error, "", "keepsake: --check takes no arguments after the options: X"},
};

// read_options on the words, with what it wrote on standard error.
Options read_options_of(const std::vector<std::string>& words, std::string* err) {
  std::vector<std::string> store = {"/usr/bin/keepsake"};
  store.insert(store.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : store) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  Options o = read_options(static_cast<int>(store.size()), argv.data());
  *err = testing::internal::GetCapturedStderr();
  return o;
}

class PosixlyCorrect {
 public:
  explicit PosixlyCorrect(bool on) {
    if (const char* v = std::getenv("POSIXLY_CORRECT")) old_ = v;
    if (on)
      setenv("POSIXLY_CORRECT", "1", 1);
    else
      unsetenv("POSIXLY_CORRECT");
  }
  ~PosixlyCorrect() {
    if (old_)
      setenv("POSIXLY_CORRECT", old_->c_str(), 1);
    else
      unsetenv("POSIXLY_CORRECT");
  }

 private:
  std::optional<std::string> old_;
};
}  // namespace

// The same with POSIXLY_CORRECT set: options come first either way.
TEST(CommandLine, TheOptionTable) {
  for (bool posix : {false, true}) {
    PosixlyCorrect env(posix);
    for (const OptionCase& c : kOptionCases) {
      std::string words;
      for (const std::string& w : c.args) words += " [" + w + "]";
      SCOPED_TRACE(words + (posix ? " with POSIXLY_CORRECT" : ""));
      std::string err;
      Options o = read_options_of(c.args, &err);
      EXPECT_EQ(o.action, c.action);
      if (c.action == OptionsAction::usage_error) {
        EXPECT_EQ(err, std::string(c.message) + "\nTry 'keepsake --help' for more information.\n");
      } else {
        EXPECT_EQ(err, "");
        EXPECT_EQ(o.tail, c.tail);
      }
    }
  }
}

TEST(CommandLine, DriveAndConfigurationOptionsInTheirOrder) {
  TempDir root;
  make_dirs(root / "a");
  make_dirs(root / "c");
  std::string err;
  Options o = read_options_of({"--drive", "c=" + (root / "c"), "--dosbox-conf=one.conf", "--drive=A=" + (root / "a"),
                               "--dosbox-conf", "two.conf", "--drive", "C=" + (root / "a"), "C:\\CV30"},
                              &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(o.action, OptionsAction::run);
  using Drives = std::vector<std::pair<char, std::string>>;
  EXPECT_EQ(o.drives, (Drives{{'c', root / "c"}, {'A', root / "a"}, {'C', root / "a"}}));
  EXPECT_EQ(o.dosbox_confs, (std::vector<std::string>{"one.conf", "two.conf"}));
  EXPECT_EQ(o.tail, "C:\\CV30");
}

// A mistyped option stops the program before it creates anything: not
// even the probe file of the host directory (the last case, a real
// start, shows that it would be there).
TEST(CommandLine, AMistypedOptionCreatesNothing) {
  TempDir root;
  make_dirs(root / "home/CV30");
  make_dirs(root / "a");  // a target drive the run that starts can use
  std::string base = "cd " + (root / "home") + " && HOME=" + (root / "home") + " KEEPSAKE_DRIVE_A=" + (root / "a") +
                     " " + KEEPSAKE_BINARY + " ";
  for (const char* bad : {"-x A 1440", "-v 'C:\\CV30' A 1440", "-q", "-help", "'C:\\CV30' -q A 1440",
                          "'C:\\CV30' A 1440 --drive A=/tmp", "-- 'C:\\CV30' A 1440"}) {
    std::string out;
    int status = shell(base + bad + " </dev/null", &out);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.path()))
      if (e.is_regular_file()) left.push_back(e.path().string());
    if (std::string(bad).rfind("--", 0) == 0) {
      EXPECT_EQ(status, 4) << out;  // it ran, and the input ended at the Y/N question
      EXPECT_TRUE(left.empty()) << left[0];  // its probe file went when it ended
      continue;
    }
    EXPECT_EQ(status, 2) << bad;
    EXPECT_NE(out.find("\nTry 'keepsake --help' for more information.\n"), std::string::npos) << bad << ": " << out;
    EXPECT_TRUE(left.empty()) << bad << ": " << left[0];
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
  Result dd = run("--drive C=" + (root / "c") + " --drive A=" + root.path() + " -- C:\\\\NOPE A 1440");
  EXPECT_EQ(dd.status, 3);
  EXPECT_NE(dd.out.find("keepsake: ended: an invalid directory (error 76)"), std::string::npos);
}

TEST(CommandLine, ThePlainScreenEndsWithItsLastText) {
  TempDir root;
  make_dirs(root / "c/CV30");
  std::string keepsake = std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c") + " --drive A=" + root.path();
  // the farewell: row 12 is the last row with text, and nothing follows it
  std::string out;
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'xE' | " + keepsake, &out), 0);
  EXPECT_EQ(out, std::string(11, '\n') + "     Thank you for using another fine product from Mendolin Software!\n");
  // an error-76 run ends on a cleared screen: only the reason is printed
  EXPECT_EQ(shell("cd " + root.path() + " && " + keepsake + " 'C:\\NOPE' A 1440 </dev/null", &out), 3);
  EXPECT_EQ(out, "keepsake: ended: an invalid directory (error 76): C:\\NOPE\\TEST.TMP (" + (root / "c/NOPE/TEST.TMP") +
                     ")\n");
  // TERM=dumb only matters to a terminal: the plain text is as before
  EXPECT_EQ(shell("cd " + root.path() + " && printf 'xE' | TERM=dumb " + keepsake + " | tail -n 1", &out), 0);
  EXPECT_EQ(out, "     Thank you for using another fine product from Mendolin Software!\n");
}

// The last screen printed when standard output is not a terminal is in
// the locale's character set, as the screens are drawn: UTF-8 in a UTF-8
// locale, the ASCII look-alikes in any other (LANG=C among them).
TEST(CommandLine, ThePlainScreenFollowsTheLocale) {
  TempDir root;
  make_dirs(root / "c/CV30");
  std::string keepsake = std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c") + " 2>/dev/null";
  struct Row {
    const char* env;
    const char* frame;  // a shade, a blank, the title box's top left corner and the line after it
  } rows[] = {
      {"LC_ALL=C.UTF-8", "\xe2\x96\x92 \xe2\x94\x8c\xe2\x94\x80"},  // U+2592, U+250C, U+2500
      {"LC_ALL= LC_CTYPE= LANG=C", ": +-"},
      {"LC_ALL=POSIX", ": +-"},
      {"LC_ALL=C", ": +-"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.env);
    std::string out;
    // the menu, and the input ends at its prompt
    EXPECT_EQ(shell("cd " + root.path() + " && printf 'x' | env " + r.env + " " + keepsake, &out), 4);
    EXPECT_NE(out.find(r.frame), std::string::npos) << out;
    bool ascii = std::string(r.frame) == ": +-";
    size_t above = std::count_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (ascii) {
      EXPECT_EQ(above, 0u) << out;
    } else {
      EXPECT_NE(out.find("\xe2\x96\x92"), std::string::npos) << out;  // the shade, U+2592
    }
  }
}

TEST(CommandLine, DrivesFromADosboxConfiguration) {
  TempDir root;
  make_dirs(root / "dosbox/drive_c/CV30");
  make_dirs(root / "elsewhere");
  write_file(root / "dosbox/dosbox.conf",
             "[sdl]\nfullscreen=false\n[autoexec]\n# mounts\nmount c dosbox/drive_c\nimgmount d game.iso -t iso\nc:\n"
             "@echo off\nmount c ../elsewhere\nexit\n");
  write_file(root / "bad.conf", "[autoexec]\nmount c ~/dos\n[autoexec\n");
  std::string base = "cd " + root.path() + " && HOME=" + root.path() + " ";
  std::string keepsake =
      std::string(KEEPSAKE_BINARY) + " --drive A=" + root.path() + " --dosbox-conf " + (root / "dosbox/dosbox.conf");
  std::string out;
  // C: is drive_c below the directory it runs in (as DOSBox reads a
  // relative path), so C:\CV30 exists: the dialog
  // waits for Y or N (and the input ends there)
  EXPECT_EQ(shell(base + keepsake + " 'C:\\CV30' A 1440 </dev/null", &out), 4) << out;
  EXPECT_NE(out.find("keepsake: " + (root / "dosbox/dosbox.conf") + ":6: imgmount ignored"), std::string::npos) << out;
  // the second mount of C: is passed over, as DOSBox does; the other
  // commands get no note
  EXPECT_NE(out.find(":9: drive C: is already mounted (line 5)"), std::string::npos) << out;
  for (const char* quiet : {":7:", ":8:", ":10:"}) EXPECT_EQ(out.find(quiet), std::string::npos) << quiet << out;
  // the environment overrides the configuration, and --drive the environment
  EXPECT_EQ(shell(base + "KEEPSAKE_DRIVE_C=" + (root / "elsewhere") + " " + keepsake + " 'C:\\CV30' A 1440 </dev/null", &out), 3)
      << out;
  EXPECT_EQ(shell(base + "KEEPSAKE_DRIVE_C=" + (root / "elsewhere") + " " + keepsake + " --drive C=" +
                      (root / "dosbox/drive_c") + " 'C:\\CV30' A 1440 </dev/null", &out),
            4)
      << out;
  // a malformed configuration is a usage error that names its line
  EXPECT_EQ(shell(base + KEEPSAKE_BINARY + " --dosbox-conf=" + (root / "bad.conf") + " </dev/null", &out), 2);
  EXPECT_EQ(out.rfind("keepsake: " + (root / "bad.conf") + ":3: a section header without ']'", 0), 0u) << out;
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

TEST(CommandLine, APathTheShellTookTheBackslashOutOfIsNamedWithItsQuotedForm) {
  TempDir root;
  make_dirs(root / "c/CV30");
  std::string keepsake =
      "cd " + root.path() + " && " + KEEPSAKE_BINARY + " --drive C=" + (root / "c") + " --drive A=" + root.path();
  std::string out;
  // keepsake C:\CV30 A 1440, typed unquoted, reaches the program as C:CV30
  EXPECT_EQ(shell(keepsake + " C:CV30 A 1440 </dev/null", &out), 3);
  EXPECT_EQ(out,
            "keepsake: the path C:CV30 has no \"\\\" after \"C:\": the shell may have removed a backslash; quote "
            "the path, as in keepsake 'C:\\CV30' A 1440\n"
            "keepsake: ended: an invalid directory (error 76): C:\\V30\\TEST.TMP (" + (root / "c/V30/TEST.TMP") + ")\n");
  // a path as it should be gets no such line
  EXPECT_EQ(shell(keepsake + " 'C:\\NOPE' A 1440 </dev/null", &out), 3);
  EXPECT_EQ(out.find("backslash"), std::string::npos) << out;
}
