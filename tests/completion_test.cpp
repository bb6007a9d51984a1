// The bash completion (data/completion/keepsake), run by bash itself with
// bash-completion loaded, on command lines with a Tab at their end.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(BashCompletion, OptionsDrivesAndSizes) {
  if (access(kBashCompletion, R_OK) != 0) GTEST_SKIP() << "bash-completion is not installed";
  TempDir root;
  make_dirs(root / "drive/sub");
  write_file(root / "dosbox.conf",
             "[sdl]\nmount x /not/autoexec\n[autoexec]\nmount d /srv/cd\n@MOUNT -t floppy a: /media/floppy\n"
             "imgmount e game.iso -t iso\nmount -u f\n");
  const std::vector<CompletionCase> cases = {
      // options, only before the first argument
      {"keepsake -", "--check --dosbox-conf --drive --drives --help --list --version -h -V --"},
      {"keepsake --d", "--dosbox-conf --drive --drives"},
      {"keepsake 'C:\\CV30' -", ""},
      {"keepsake --help ", ""},
      // --drive L=DIR: the letters, then the directories (readline puts
      // back only what follows the last '=')
      {"keepsake --drive b", "B="},
      {"keepsake --drive=", "A= B= C= D= E= F= G= H= I= J= K= L= M= N= O= P= Q= R= S= T= U= V= W= X= Y= Z="},
      {"keepsake --drive A=@/drive/s", "@/drive/sub/"},
      {"keepsake --drive=A=@/drive/s", "@/drive/sub/"},
      // --dosbox-conf FILE
      {"keepsake --dosbox-conf @/dos", "@/dosbox.conf"},
      {"keepsake --dosbox-conf=@/dos", "@/dosbox.conf"},
      // TARGET-DRIVE: C:, the environment's KEEPSAKE_DRIVE_B, and the line's drives
      {"keepsake 'C:\\CV30' ", "B C"},
      {"keepsake 'C:\\CV30' b", "B"},
      {"keepsake --drive A=@/drive --drive=e=@/drive 'C:\\CV30' ", "A B C E"},
      {"keepsake --dosbox-conf @/dosbox.conf 'C:\\CV30' ", "A B C D"},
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
