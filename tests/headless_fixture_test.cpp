// The fixture every platform case runs in puts back what a case changed,
// however it ended: here a case that changes everything it may and then
// stops without tidying up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/console/glyphs.h"
#include "platform/console/monochrome.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "test_support.h"

namespace {
// A case run by hand: built, its body run, then destroyed.
class UntidyCase : public HeadlessTest {
 public:
  void TestBody() override {}
};

ino_t stdin_inode() {
  struct stat st {};
  fstat(STDIN_FILENO, &st);
  return st.st_ino;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "(unset)";
}
}  // namespace

TEST(HeadlessFixture, PutsBackWhatACaseLeftChanged) {
  const std::string path = env("PATH"), tmpdir = env("TMPDIR"), home = env("HOME"),
                    fake_exit = env("KEEPSAKE_FAKE_ARJ_EXIT"), drive_q = env("KEEPSAKE_DRIVE_Q");
  const ino_t input = stdin_inode();
  const Charset charset_before = charset();
  const bool monochrome_before = monochrome();
  TempDir root;
  write_file(root / "answers", "y\n");
  int observed = 0;
  {
    UntidyCase c;
    setenv("PATH", "/nowhere", 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    unsetenv("HOME");
    setenv("KEEPSAKE_FAKE_ARJ_EXIT", "2", 1);
    setenv("KEEPSAKE_DRIVE_Q", root.path().c_str(), 1);
    int fd = open((root / "answers").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, STDIN_FILENO);
    close(fd);
    set_charset(charset_before == Charset::ascii ? Charset::cp437 : Charset::ascii);
    set_monochrome(!monochrome_before);
    set_command_observer([&observed](const std::string&) { ++observed; });
    drive_map('C', root.path());
    run_command("C:");
    ASSERT_EQ(observed, 1);
    ASSERT_NE(stdin_inode(), input);
  }
  EXPECT_EQ(env("PATH"), path);
  EXPECT_EQ(env("TMPDIR"), tmpdir);
  EXPECT_EQ(env("HOME"), home);
  EXPECT_EQ(env("KEEPSAKE_FAKE_ARJ_EXIT"), fake_exit);
  EXPECT_EQ(env("KEEPSAKE_DRIVE_Q"), drive_q);
  EXPECT_EQ(stdin_inode(), input);
  EXPECT_EQ(charset(), charset_before);
  EXPECT_EQ(monochrome(), monochrome_before);
  EXPECT_FALSE(drive_mapped('C'));
  run_command("CD\\");  // the case's observer is gone with the case
  EXPECT_EQ(observed, 1);
}
