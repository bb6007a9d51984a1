// The bash completion (data/completion/keepsake), run by bash itself with
// bash-completion loaded, on command lines with a Tab at their end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";

struct CompletionCase {
  std::string line;     // "@" stands for the test's directory
  std::string replies;  // blank-separated, in compgen's order
};
}  // namespace

// The patterns of --restore and --list: the paths of the set on the drive,
// from the real program's --list of a set the real program made.
TEST(BashCompletion, PatternsFromTheSetOnTheDrive) {
  if (access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  if (shell("command -v arj >/dev/null") != 0) GTEST_SKIP() << "arj is not installed";
  TempDir root;
  make_dirs(root / "c/CV30/DATA");
  make_dirs(root / "a");
  write_file(root / "c/CV30/DATA/LEDGER.DAT", "ledger");
  write_file(root / "c/CV30/DATA/NOTES.TXT", "notes");
  write_file(root / "c/CV30/TOP.INI", "top");
  ASSERT_EQ(shell("cd " + root.path() + " && printf Y | " + keepsake(root) + " 'C:\\CV30' A 1440 >/dev/null 2>&1"), 0);
  std::string bin = KEEPSAKE_BINARY;
  std::string dir = bin.substr(0, bin.rfind('/'));
  write_file(root / "lines", "keepsake --drive A=" + (root / "a") + " --restore A 'C:\\CV30' DATA\\\\L\n" +  // DATA\\L as typed
                                 "keepsake --drive A=" + (root / "a") + " --list A d\n" +
                                 "keepsake --drive A=" + (root / "a") + " --restore A \n");
  std::string out;
  ASSERT_EQ(shell("env -i PATH=" + dir + ":\"$PATH\" HOME=" + root.path() + " bash " + KEEPSAKE_SOURCE_DIR +
                      "/tests/completion.bash " + KEEPSAKE_SOURCE_DIR + "/data/completion/keepsake <" + (root / "lines"),
                  &out),
            0)
      << out;
  std::vector<std::string> got = lines_of(out);
  ASSERT_EQ(got.size(), 3u) << out;
  EXPECT_EQ(got[0], "DATA\\\\LEDGER.DAT");  // a reply the shell reads back as DATA\LEDGER.DAT
  std::vector<std::string> listed = split_words(got[1]);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"DATA", "DATA\\\\LEDGER.DAT", "DATA\\\\NOTES.TXT"})) << got[1];
  EXPECT_EQ(got[2], "") << "the host path is not a pattern";
}

TEST(BashCompletion, OptionsDrivesAndSizes) {
  if (access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  TempDir root;
  make_dirs(root / "drive/sub");
  write_file(root / "drive/set1.img", "");
  write_file(root / "drive/notes.txt", "");
  write_file(root / "dosbox.conf",
             "[sdl]\nmount x /not/autoexec\n[autoexec]\nmount d /srv/cd\n@MOUNT -t floppy a: /media/floppy\n"
             "imgmount e game.iso -t iso\nmount -u f\nimgmount g disk1.img -t floppy\n");
  const std::vector<CompletionCase> cases = {
      // options, only before the first argument
      {"keepsake -", "--check --dosbox-conf --drive --drives --help --list --overwrite --restore --version --yes -h -V --"},
      {"keepsake --re", "--restore"},
      {"keepsake --restore ", "B C"},
      {"keepsake --drive A=@/drive --restore=", "A B C"},
      {"keepsake --overwrite ", "ask older never always"},
      {"keepsake --overwrite=o", "older"},
      {"keepsake --yes --overwrite=never --restore b", "B"},
      {"keepsake --d", "--dosbox-conf --drive --drives"},
      {"keepsake 'C:\\CV30' -", ""},
      {"keepsake --help ", ""},
      // --drive L=DIR: the letters, then the directories (readline puts
      // back only what follows the last '=')
      {"keepsake --drive b", "B="},
      {"keepsake --drive=", "A= B= C= D= E= F= G= H= I= J= K= L= M= N= O= P= Q= R= S= T= U= V= W= X= Y= Z="},
      {"keepsake --drive A=@/drive/s", "@/drive/sub/ @/drive/set1.img"},
      {"keepsake --drive=A=@/drive/s", "@/drive/sub/ @/drive/set1.img"},
      {"keepsake --drive A=@/drive/n", ""},
      {"keepsake --drive A=/dev/loop-contr", ""},
      // --dosbox-conf FILE
      {"keepsake --dosbox-conf @/dos", "@/dosbox.conf"},
      {"keepsake --dosbox-conf=@/dos", "@/dosbox.conf"},
      // TARGET-DRIVE: C:, the environment's KEEPSAKE_DRIVE_B, and the line's drives
      {"keepsake 'C:\\CV30' ", "B C"},
      {"keepsake 'C:\\CV30' b", "B"},
      {"keepsake --drive A=@/drive --drive=e=@/drive 'C:\\CV30' ", "A B C E"},
      {"keepsake --dosbox-conf @/dosbox.conf 'C:\\CV30' ", "A B C D G"},
      {"keepsake -- -x ", "B C"},
      // --list DRIVE, --check DRIVE: the mapped letters, then nothing
      {"keepsake --list ", "B C"},
      {"keepsake --drive A=@/drive --check=", "A B C"},
      {"keepsake --check b", "B"},
      {"keepsake --list B ", ""},
      // SIZE, then nothing
      {"keepsake 'C:\\CV30' A ", "360 720 1200 1440 AUTO"},
      {"keepsake 'C:\\CV30' A 1", "1200 1440"},
      {"keepsake 'C:\\CV30' a au", "AUTO"},
      {"keepsake 'C:\\CV30' A 1440 ", ""},
  };
  std::string input, want;
  for (const CompletionCase& c : cases) {
    std::string line = c.line, replies = c.replies;
    for (std::string* s : {&line, &replies})
      for (size_t at; (at = s->find('@')) != std::string::npos;) s->replace(at, 1, root.path());
    input += line + "\n";
    want += replies + "\n";
  }
  write_file(root / "lines", input);
  std::string out;
  int status = shell("env -i PATH=\"$PATH\" HOME=" + root.path() + " KEEPSAKE_DRIVE_B=" + (root / "drive") +
                         " bash " + KEEPSAKE_SOURCE_DIR + "/tests/completion.bash " + KEEPSAKE_SOURCE_DIR +
                         "/data/completion/keepsake <" + (root / "lines"),
                     &out);
  ASSERT_EQ(status, 0) << out;
  std::istringstream got(out), expected(want);
  std::string g, w;
  for (const CompletionCase& c : cases) {
    std::getline(got, g);
    std::getline(expected, w);
    EXPECT_EQ(g, w) << c.line;
  }
}
