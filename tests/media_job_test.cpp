// Whole jobs onto and from FAT media with the real arj and the real mtools:
// floppy images made with mformat, a loop device as a disk, the bad media
// a job must refuse, a kill during each copy-out, and Debian's DOSBox
// reading what was written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "test_support.h"

namespace {
bool have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }
#define SKIP_WITHOUT_MTOOLS() \
  if (!have("mformat")) GTEST_SKIP() << "mtools is not installed (apt-get install mtools)"

void format_image(const std::string& path, const char* kb = "1440") {
  ASSERT_EQ(shell("mformat -C -f " + std::string(kb) + " -i " + path + " ::"), 0) << path;
}

// The tree a backup takes: about 3.3 MB that does not compress, three 1440 volumes.
void make_tree(const TempDir& root, unsigned seed) {
  make_dirs(root / "c/UTIL");
  make_dirs(root / "c/CV30/DATA/1994");
  random_file(root / "c/CV30/DATA/LEDGER.DAT", 3300 * 1000, seed);
  write_file(root / "c/CV30/DATA/1994/Jan.Rep", "January " + std::to_string(seed) + "\r\n");
  write_file(root / "c/CV30/CV.INI", "[corvanta]\r\n");
  write_file(root / "c/CV30/KEEPSAKE.LOG", "");
  write_file(root / "c/EXCLUDE.LST", "*.bak\r\n");
}

std::vector<std::string> images(const TempDir& root, int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(root / ("b" + std::to_string(i) + ".img"));
  return v;
}

std::string drive_options(const std::vector<std::string>& imgs) {
  std::string s;
  for (const std::string& i : imgs) s += " --drive A=" + i;
  return s;
}

// The program as a user runs it: a command-line backup, answers piped in.
int backup(const TempDir& root, const std::string& drive_a, std::string* out, const std::string& answers = "Y\\ny\\ny\\ny\\n",
           const std::string& size = "1440", const std::string& env = "") {
  return shell("cd " + (root / "c/UTIL") + " && printf '" + answers + "' | " + env + " " + KEEPSAKE_BINARY +
                   " --drive C=" + (root / "c") + drive_a + " 'C:\\CV30' A " + size,
               out);
}

// A tree of three 360 volumes backed up onto three images (old: what
// each then holds), and the tree changed so that the next set differs.
void a_set_on_three_images(const TempDir& root, unsigned seed, std::vector<std::string>& imgs,
                           std::vector<std::string>& old) {
  make_dirs(root / "c/UTIL");
  make_dirs(root / "c/CV30");
  random_file(root / "c/CV30/DATA.DAT", 800 * 1000, seed);
  write_file(root / "c/CV30/KEEPSAKE.LOG", "");
  write_file(root / "c/EXCLUDE.LST", "");
  imgs = images(root, 3);
  for (const auto& i : imgs) format_image(i);
  std::string out;
  ASSERT_EQ(backup(root, drive_options(imgs), &out, "Y\\ny\\ny\\n", "360"), 0) << out;
  for (const auto& i : imgs) old.push_back(read_file(i));
  random_file(root / "c/CV30/DATA.DAT", 800 * 1000, seed + 1);
}

// The volume name on an image, or "" when it holds none.
std::string volume_on(const std::string& image, const std::string& name, const std::string& scratch) {
  unlink(scratch.c_str());
  if (shell("mcopy -n -i " + image + " ::" + name + " " + scratch) != 0) return "";
  std::string s = read_file(scratch);
  unlink(scratch.c_str());
  return s;
}
}  // namespace

using MediaJob = HeadlessTest;

TEST_F(MediaJob, ThreeImagesTakeAThreeVolumeSetThatRestoresListsAndChecks) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 7);
  auto imgs = images(root, 3);
  for (const auto& i : imgs) format_image(i);
  std::string out;
  ASSERT_EQ(backup(root, drive_options(imgs), &out), 0) << out;
  for (int k = 0; k < 3; ++k) {
    std::string v = volume_on(imgs[k], "KEEPSAKE.00" + std::to_string(k), root / "v");
    EXPECT_FALSE(v.empty()) << "no volume " << k << " on " << imgs[k];
  }
  // the set, copied off the images by mcopy itself, passes arj t
  make_dirs(root / "copy");
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(shell("mcopy -n -i " + imgs[k] + " ::KEEPSAKE.00" + std::to_string(k) + " " +
                    (root / ("copy/keepsake.00" + std::to_string(k)))),
              0);
  EXPECT_EQ(shell("arj t -v -y " + (root / "copy/keepsake.000") + " </dev/null"), 0);
  // nothing of the staging is left on the host drive
  for (const auto& e : std::filesystem::directory_iterator(root / "c"))
    EXPECT_EQ(e.path().filename().string().find(".keepsake-media"), std::string::npos) << e.path();

  // --list and --check read the images and write nothing on them
  std::map<std::string, std::string> before;
  for (const auto& i : imgs) before[i] = read_file(i);
  std::string keepsake = std::string(KEEPSAKE_BINARY) + drive_options(imgs);
  ASSERT_EQ(shell(keepsake + " --list A </dev/null", &out), 0) << out;
  EXPECT_NE(out.find("DATA\\LEDGER.DAT"), std::string::npos) << out;
  EXPECT_NE(out.find("3 volumes"), std::string::npos) << out;
  ASSERT_EQ(shell(keepsake + " --check A </dev/null", &out), 0) << out;
  EXPECT_NE(out.find("The set on A: is whole (3 volumes"), std::string::npos) << out;
  for (const auto& i : imgs) EXPECT_EQ(read_file(i), before[i]) << i;

  // a restore into an empty host directory gives the tree back
  auto original = tree_of(root / "c/CV30");
  std::filesystem::rename(root / "c/CV30", root / "c/CV30.before");
  make_dirs(root / "c/CV30");
  drive_map('C', root / "c");
  drive_map('A', imgs[0]);
  drive_add_image('A', imgs[1]);
  drive_add_image('A', imgs[2]);
  run_command("C:");
  run_command("CD\\UTIL");
  write_yes_answers(root / "answers");
  {
    StdinFrom in(root / "answers");
    ASSERT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), 0);
  }
  auto restored = tree_of(root / "c/CV30");
  restored.erase("TEST.TMP");
  restored.erase("KEEPSAKE.LOG");
  original.erase("KEEPSAKE.LOG");
  expect_same_tree(original, restored);
  for (const auto& i : imgs) EXPECT_EQ(read_file(i), before[i]) << i;
}

TEST_F(MediaJob, TooFewImagesAreRefusedOrMoreAreMadeWhenTheUserAgrees) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 8);
  auto imgs = images(root, 2);
  for (const auto& i : imgs) format_image(i);
  std::string before = read_file(imgs[0]);
  std::string out;
  // the question after arj (which asks twice for its next volume) is
  // answered N: nothing is written, the number needed is said
  EXPECT_EQ(backup(root, drive_options(imgs), &out, "Y\\ny\\ny\\nn\\n"), 11) << out;
  EXPECT_NE(out.find("the set needs 3 images, and the drive has 2"), std::string::npos) << out;
  EXPECT_EQ(read_file(imgs[0]), before);
  EXPECT_FALSE(exists(root / "b3.img"));
  // answered Y: b3.img is made beside b2.img, like it, and takes volume 3
  ASSERT_EQ(backup(root, drive_options(imgs), &out, "Y\\ny\\ny\\ny\\n"), 0) << out;
  EXPECT_NE(out.find("make 1 new image beside " + imgs[1] + "? (Y/N)"), std::string::npos) << out;
  ASSERT_TRUE(exists(root / "b3.img"));
  EXPECT_EQ(std::filesystem::file_size(root / "b3.img"), 1474560u);
  EXPECT_FALSE(volume_on(root / "b3.img", "KEEPSAKE.002", root / "v").empty());
}

TEST_F(MediaJob, BadMediaAreRefusedNamingTheDriveAndItsFile) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 9);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/SMALL.DAT", 200000, 9);
  std::string img = root / "good.img";
  format_image(img);
  std::string out;
  ASSERT_EQ(backup(root, " --drive A=" + img, &out), 0) << out;  // the previous set
  std::string previous = read_file(img);
  write_file(root / "c/CV30/NEW.TXT", "new\r\n");

  // a directory holding arj and no mtools, for PATH
  make_dirs(root / "bin");
  std::string arj_path;
  shell("command -v arj", &arj_path);
  arj_path.erase(arj_path.find_last_not_of("\n") + 1);
  std::filesystem::create_symlink(arj_path, root / "bin/arj");

  write_file(root / "zeros.img", std::string(1474560, '\0'));
  std::string small = root / "small.img";
  format_image(small, "720");
  struct Case {
    const char* what;
    std::string drive;  // the --drive options
    std::string size;
    std::string env;
    std::string reason;  // part of what is said
    std::string file;    // the host file named
  } cases[] = {
      {"not FAT", " --drive A=" + (root / "zeros.img"), "1440", "", "no FAT file system", root / "zeros.img"},
      {"too small", " --drive A=" + small, "1440", "", "too small", small},
      {"mtools missing", " --drive A=" + img, "1440", "PATH=" + (root / "bin"), "mtools is not installed", img},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = backup(root, c.drive, &out, "Y\\ny\\n", c.size, c.env);
    EXPECT_EQ(status, 9) << out;  // refused before the confirmation
    EXPECT_NE(out.find("; nothing was changed"), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_NE(out.find("A: ("), std::string::npos) << out;
    EXPECT_NE(out.find(c.file), std::string::npos) << out;
    EXPECT_EQ(read_file(img), previous);
  }
  // --list and --check of a medium that cannot be read: the reason said once, its drive named once
  for (const char* inspect : {" --list A", " --check A"}) {
    SCOPED_TRACE(inspect);
    EXPECT_EQ(shell(std::string(KEEPSAKE_BINARY) + " --drive A=" + (root / "zeros.img") + inspect + " </dev/null", &out), 20)
        << out;
    EXPECT_NE(out.find("There is no set that can be read: A: ("), std::string::npos) << out;
    EXPECT_NE(out.find("no FAT file system"), std::string::npos) << out;
    EXPECT_EQ(out.find("A::"), std::string::npos) << out;
  }

  // an image open in a running process (a DOSBox that has it mounted)
  std::string pid;
  ASSERT_EQ(shell("sh -c 'exec 3<" + img + "; exec sleep 60' >/dev/null 2>&1 & echo $!", &pid), 0);
  pid.erase(pid.find_last_not_of("\n ") + 1);
  for (int i = 0; i < 500 && shell("ls -l /proc/" + pid + "/fd | grep -q good.img") != 0; ++i) usleep(10000);
  EXPECT_EQ(backup(root, " --drive A=" + img, &out), 9) << out;
  shell("kill " + pid);
  EXPECT_NE(out.find(img + " is open in sleep (pid " + pid + ")"), std::string::npos) << out;
  EXPECT_EQ(read_file(img), previous);

  // a read-only image: immutable, which even root cannot write
  if (shell("chattr +i " + img + " 2>/dev/null") == 0) {
    int status = backup(root, " --drive A=" + img, &out);
    shell("chattr -i " + img);
    EXPECT_EQ(status, 9) << out;
    EXPECT_NE(out.find("the image " + img + " is read-only"), std::string::npos) << out;
    EXPECT_EQ(read_file(img), previous);
  } else {
    std::cout << "[ SKIPPED  ] the read-only image: chattr +i is not allowed here\n";
  }
}

namespace {
// A loop device over an image, detached at the end.
struct Loop {
  std::string dev;
  explicit Loop(const std::string& image, bool read_only = false) {
    std::string out;
    if (shell(std::string("losetup ") + (read_only ? "-r " : "") + "-f --show " + image + " 2>/dev/null", &out) == 0) {
      out.erase(out.find_last_not_of("\n ") + 1);
      dev = out;
    }
  }
  ~Loop() {
    if (!dev.empty()) shell("losetup -d " + dev);
  }
};
}  // namespace

TEST_F(MediaJob, ALoopDeviceIsADiskInTheDrive) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 10);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/SMALL.DAT", 300000, 10);
  format_image(root / "disk.img");
  Loop loop(root / "disk.img");
  if (loop.dev.empty()) GTEST_SKIP() << "no loop device could be set up here (losetup -f failed: no loop devices, or not allowed)";
  std::string out;
  // the confirmation, then Enter at the program's prompt for the disk
  ASSERT_EQ(backup(root, " --drive A=" + loop.dev, &out, "Y\\n\\n"), 0) << out;
  EXPECT_NE(out.find("Insert disk 1 of 1 in A: and press Enter; Q stops"), std::string::npos) << out;
  EXPECT_FALSE(volume_on(loop.dev, "KEEPSAKE.000", root / "v").empty());
  ASSERT_EQ(shell("printf '\\n' | " + std::string(KEEPSAKE_BINARY) + " --drive A=" + loop.dev + " --check A", &out), 0) << out;
  EXPECT_NE(out.find("The set on A: is whole (1 volume"), std::string::npos) << out;
  // Q at the prompt stops a check, with a reason and a status
  EXPECT_NE(shell("printf 'q\\n' | " + std::string(KEEPSAKE_BINARY) + " --drive A=" + loop.dev + " --check A", &out), 0);
  EXPECT_NE(out.find("stopped at disk 1"), std::string::npos) << out;

  // write-protected: refused before arj runs, the disk as it was
  Loop ro(root / "disk.img", true);
  if (ro.dev.empty()) return;
  std::string before = read_file(root / "disk.img");
  EXPECT_EQ(backup(root, " --drive A=" + ro.dev, &out, "Y\\n\\n"), 9) << out;
  EXPECT_NE(out.find("A: (the disk in " + ro.dev + "): the disk in " + ro.dev + " is write-protected"), std::string::npos)
      << out;
  EXPECT_EQ(read_file(root / "disk.img"), before);
}

// A kill at each step of the copies out: every image stays a whole FAT
// image holding its old volume or its new one, and the next backup runs.
TEST_F(MediaJob, AKillDuringEachCopyOutLeavesEveryImageOldOrNew) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir root;
  std::vector<std::string> imgs, old;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(a_set_on_three_images(root, 11, imgs, old));

  // The sweep: a kill at the n-th such call, n = 1, 2, ... until a run
  // makes fewer than n of them (how many a run makes is read from its own
  // trace of this very binary: the processes it starts, the calls a signal
  // interrupts and a sanitizer's runtime make it vary). Every run before
  // that is killed. The leak check at the end does not work under ptrace,
  // and says so by failing the run: it is left out of these.
  const std::string trace = root / "trace";
  auto calls_made = [&](const std::string& call) {
    int made = 0;
    std::istringstream lines(read_file(trace));
    for (std::string line; std::getline(lines, line);) made += line.rfind(call + "(", 0) == 0;
    return made;
  };
  int killed_runs = 0;
  for (const std::string call : {"copy_file_range", "rename", "wait4"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(call + " #" + std::to_string(n));
      ASSERT_LT(n, 200);
      for (size_t k = 0; k < imgs.size(); ++k) write_file(imgs[k], old[k]);
      std::string env = "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -o " + trace + " -e trace=" + call +
                        " -e inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n);
      int status = backup(root, drive_options(imgs), &out, "Y\\ny\\ny\\n", "360", env);
      if (status != 128 + SIGKILL) {
        ASSERT_EQ(status, 0) << "neither killed nor a success:\n" << out;
        ASSERT_LT(calls_made(call), n) << "not killed at that call:\n" << out;
        // the backup copies the three volumes out, one call or more each
        if (call == "copy_file_range") {
          EXPECT_GE(n, 4);
        }
        ASSERT_GT(n, 1) << call << " never made";
        break;
      }
      ++killed_runs;
      // the staged volumes, where the kill left them
      std::string staged;
      for (const auto& e : std::filesystem::directory_iterator(root / "c"))
        if (e.path().filename().string().rfind(".keepsake-media.", 0) == 0) staged = e.path();
      for (size_t k = 0; k < imgs.size(); ++k) {
        std::string now = read_file(imgs[k]);
        if (now == old[k]) continue;
        std::string name = "KEEPSAKE.00" + std::to_string(k);
        std::string v = volume_on(imgs[k], name, root / "v");
        ASSERT_FALSE(v.empty()) << imgs[k] << " is neither its old self nor holds " << name;
        if (!staged.empty() && exists(staged + "/keepsake.00" + std::to_string(k))) {
          EXPECT_EQ(v, read_file(staged + "/keepsake.00" + std::to_string(k))) << imgs[k];
        }
        EXPECT_EQ(std::filesystem::file_size(imgs[k]), 1474560u);
      }
    }
  }
  EXPECT_GT(killed_runs, 5);
  // after all that, a backup runs, and tidies what the kills left
  ASSERT_EQ(backup(root, drive_options(imgs), &out, "Y\\ny\\ny\\n", "360"), 0) << out;
  for (const auto& e : std::filesystem::directory_iterator(root / "c"))
    EXPECT_EQ(e.path().filename().string().rfind(".keepsake-media.", 0), std::string::npos) << e.path();
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".keepsake-new"), std::string::npos) << e.path();
  make_dirs(root / "copy");
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(shell("mcopy -n -i " + imgs[k] + " ::KEEPSAKE.00" + std::to_string(k) + " " +
                    (root / ("copy/keepsake.00" + std::to_string(k)))),
              0);
  EXPECT_EQ(shell("arj t -y " + (root / "copy/keepsake.000") + " </dev/null"), 0);
}

// A power cut: each image's copy is on the disk before it is renamed over
// the image, and the renames' entries after them; a copy that the disk does
// not take (its flush fails) leaves every image as it was, and no copy
// beside any of them.
TEST_F(MediaJob, EachCopyIsOnTheDiskBeforeItReplacesItsImage) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir root;
  std::vector<std::string> imgs, old;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(a_set_on_three_images(root, 21, imgs, old));

  // keepsake alone (not its children): its flushes and renames, with paths
  // (LeakSanitizer, where it is built in, cannot run under strace)
  std::string trace = root / "trace";
  ASSERT_EQ(backup(root, drive_options(imgs), &out, "Y\ny\ny\n", "360",
                   "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -qq -y -o " + trace +
                       " -e trace=fsync,fdatasync,rename,renameat2"),
            0)
      << out;
  std::vector<std::string> lines;
  std::istringstream calls(read_file(trace));
  for (std::string line; std::getline(calls, line);) lines.push_back(line);
  std::string dir = std::filesystem::canonical(root.path()).string();
  // a call on what names, that succeeded (strace pads before " = ")
  auto ok = [](const std::string& line, const std::string& what) {
    size_t at = line.find(what);
    return at != std::string::npos && line.find(" = 0", at) != std::string::npos;
  };
  size_t last_rename = 0, second_copy_flush = 0, fsyncs = 0;
  for (size_t k = 0; k < imgs.size(); ++k) {
    SCOPED_TRACE(imgs[k]);
    std::string copy = dir + "/.b" + std::to_string(k + 1) + ".img.keepsake-new";
    size_t flushed = 0, renamed = 0;
    fsyncs = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      bool sync = lines[i].rfind("fsync(", 0) == 0 || lines[i].rfind("fdatasync(", 0) == 0;
      if (sync) ++fsyncs;
      if (sync && ok(lines[i], "<" + copy + ">)") && !flushed) {
        flushed = i + 1;
        if (k == 1) second_copy_flush = fsyncs;
      }
      if (lines[i].rfind("rename(", 0) == 0 &&
          ok(lines[i], "(\"" + copy + "\", \"" + dir + "/b" + std::to_string(k + 1) + ".img\")"))
        renamed = i + 1;
    }
    ASSERT_GT(renamed, 0u) << read_file(trace);
    EXPECT_GT(flushed, 0u) << read_file(trace);
    EXPECT_LT(flushed, renamed) << read_file(trace);
    last_rename = std::max(last_rename, renamed);
  }
  bool entries_flushed = false;
  for (size_t i = last_rename; i < lines.size(); ++i)
    entries_flushed = entries_flushed || (lines[i].rfind("fsync(", 0) == 0 && ok(lines[i], "<" + dir + ">)"));
  EXPECT_TRUE(entries_flushed) << read_file(trace);

  // the second copy's flush fails: nothing replaced, nothing left beside
  for (size_t k = 0; k < imgs.size(); ++k) write_file(imgs[k], old[k]);
  ASSERT_GT(second_copy_flush, 0u) << read_file(trace);
  int status = backup(root, drive_options(imgs), &out, "Y\ny\ny\n", "360",
                      "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -o /dev/null -e trace=fsync,fdatasync "
                      "-e inject=fsync,fdatasync:error=EIO:when=" +
                          std::to_string(second_copy_flush));
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("volume 2 of 3 was not written"), std::string::npos) << out;
  for (size_t k = 0; k < imgs.size(); ++k) EXPECT_EQ(read_file(imgs[k]), old[k]) << imgs[k];
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".keepsake-new"), std::string::npos) << e.path();
}

// The DOS program's own world reads what keepsake wrote: Debian's dosbox,
// run headless, mounts each image as A: and lists its volume and size.
TEST_F(MediaJob, DosboxListsEachVolumeOnItsImage) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  if (!have("dosbox")) GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox)";
  TempDir root;
  make_tree(root, 13);
  auto imgs = images(root, 3);
  for (const auto& i : imgs) format_image(i);
  std::string out;
  ASSERT_EQ(backup(root, drive_options(imgs), &out), 0) << out;
  make_dirs(root / "out");
  std::string conf = "[autoexec]\nmount c \"" + (root / "out") + "\"\n";
  for (int k = 1; k <= 3; ++k)
    conf += "imgmount a \"" + imgs[k - 1] + "\" -t floppy\ndir a: > c:\\out" + std::to_string(k) +
            ".txt\nimgmount -u a\n";
  conf += "exit\n";
  write_file(root / "dosbox.conf", conf);
  ASSERT_EQ(shell("cd " + root.path() + " && HOME=" + root.path() +
                  " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf dosbox.conf >/dev/null 2>&1"),
            0);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(imgs[k - 1]);
    std::string listing = read_file(root / ("out/OUT" + std::to_string(k) + ".TXT"));
    std::string name = "KEEPSAKE.00" + std::to_string(k - 1);
    std::string volume = volume_on(imgs[k - 1], name, root / "v");
    ASSERT_FALSE(volume.empty());
    // "KEEPSAKE 000          1,456,400 26-12-2026  8:22"
    size_t at = listing.find("KEEPSAKE 00" + std::to_string(k - 1));
    ASSERT_NE(at, std::string::npos) << listing;
    std::string line = listing.substr(at, listing.find('\n', at) - at);
    std::istringstream words(line);
    std::string n, ext, size;
    words >> n >> ext >> size;
    std::erase(size, ',');
    EXPECT_EQ(size, std::to_string(volume.size())) << line;
  }
}

// "imgmount a floppy.img -t floppy" in [autoexec], as a DOSBox user has it:
// the image is A:, for a backup and a check alike.
TEST_F(MediaJob, TheImgmountLineOfADosboxConfigurationIsTheDrive) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 14);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/SMALL.DAT", 100000, 14);
  format_image(root / "floppy.img");
  write_file(root / "dosbox.conf", "[autoexec]\nmount c \"" + (root / "c") + "\"\nimgmount a \"" + (root / "floppy.img") +
                                       "\" -t floppy\nc:\n");
  std::string out;
  ASSERT_EQ(shell("cd " + (root / "c/UTIL") + " && printf 'Y\\n' | " + KEEPSAKE_BINARY + " --dosbox-conf " +
                      (root / "dosbox.conf") + " 'C:\\CV30' A 1440",
                  &out),
            0)
      << out;
  EXPECT_EQ(out.find("imgmount ignored"), std::string::npos) << out;
  EXPECT_FALSE(volume_on(root / "floppy.img", "KEEPSAKE.000", root / "v").empty());
  ASSERT_EQ(shell(std::string(KEEPSAKE_BINARY) + " --dosbox-conf " + (root / "dosbox.conf") + " --check A </dev/null", &out),
            0)
      << out;
  EXPECT_NE(out.find("The set on A: is whole (1 volume"), std::string::npos) << out;
}

// A DOSBox that mounts the image while arj runs: nothing is written on
// the images, and the process is named.
TEST_F(MediaJob, AnImageOpenedWhileArjRunsIsNotWritten) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 15);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/SMALL.DAT", 100000, 15);
  std::string img = root / "b1.img";
  format_image(img);
  std::string before = read_file(img);
  std::string arj_path;
  shell("command -v arj", &arj_path);
  arj_path.erase(arj_path.find_last_not_of("\n") + 1);
  make_dirs(root / "bin");
  // arj, with a process that holds the image open started beside it
  // (arj starts once the holder has it open, however loaded the machine)
  write_file(root / "bin/arj", "#!/bin/sh\n(exec 3<" + img + "; exec sleep 30) >/dev/null 2>&1 &\necho $! > " +
                                   (root / "holder.pid") + "\nuntil ls -l /proc/$!/fd 2>/dev/null | grep -q b1.img; do sleep 0.01; done\n" +
                                   "exec " + arj_path + " \"$@\"\n");
  chmod((root / "bin/arj").c_str(), 0755);
  std::string out;
  int status = backup(root, " --drive A=" + img, &out, "Y\\n", "1440", "PATH=" + (root / "bin") + ":$PATH");
  std::string pid = read_file(root / "holder.pid");
  pid.erase(pid.find_last_not_of("\n") + 1);
  shell("kill " + pid);
  EXPECT_EQ(status, 11) << out;
  EXPECT_NE(out.find(img + " is open in sleep (pid " + pid + ")"), std::string::npos) << out;
  EXPECT_NE(out.find("nothing was written on the images"), std::string::npos) << out;
  EXPECT_EQ(read_file(img), before);
}

// Two jobs on the same images at once: while a backup onto them runs (its
// arj waits for the test), a second backup and a check of the same images
// (each of another tree) are refused as busy, before they change anything;
// a job on other images in another directory is not held up.
TEST_F(MediaJob, AJobOnTheSameImagesIsRefusedWhileOneRuns) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 23);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/SMALL.DAT", 100000, 23);
  make_dirs(root / "imgs");
  make_dirs(root / "other");
  std::string img = root / "imgs/b1.img", other = root / "other/b1.img";
  format_image(img);
  format_image(other);
  std::string out;
  ASSERT_EQ(backup(root, " --drive A=" + img, &out), 0) << out;  // a set to check
  std::string before = read_file(img);
  std::string arj_path;
  shell("command -v arj", &arj_path);
  arj_path.erase(arj_path.find_last_not_of("\n") + 1);
  make_dirs(root / "bin");
  // an arj that says it started, then waits for the test's word
  write_file(root / "bin/arj", "#!/bin/sh\n: > " + (root / "started") + "\nuntil [ -e " + (root / "go") +
                                   " ]; do sleep 0.05; done\nexec " + arj_path + " \"$@\"\n");
  chmod((root / "bin/arj").c_str(), 0755);
  random_file(root / "c/CV30/DATA/SMALL.DAT", 100000, 24);
  std::string pid;
  ASSERT_EQ(shell("cd " + (root / "c/UTIL") + " && (printf 'Y\\n' | PATH=" + (root / "bin") + ":$PATH " + KEEPSAKE_BINARY +
                      " --drive C=" + (root / "c") + " --drive A=" + img + " 'C:\\CV30' A 1440 >" + (root / "first.out") +
                      " 2>&1; echo $? > " + (root / "first.status") + ") >/dev/null 2>&1 & echo $!",
                  &pid),
            0);
  for (int i = 0; i < 12000 && !exists(root / "started"); ++i) usleep(10000);
  ASSERT_TRUE(exists(root / "started")) << read_file(root / "first.out");

  // the second job backs up a tree of its own
  TempDir elsewhere;
  make_tree(elsewhere, 25);
  std::filesystem::remove(elsewhere / "c/CV30/DATA/LEDGER.DAT");
  int second = backup(elsewhere, " --drive A=" + img, &out, "Y\\ny\\n");
  EXPECT_EQ(second, 5) << out;
  EXPECT_NE(out.find("another keepsake job is using A: (the image " + img + "); nothing was changed"), std::string::npos)
      << out;
  EXPECT_TRUE(read_file(img) == before) << "the second job wrote on the image";
  int check = shell(std::string(KEEPSAKE_BINARY) + " --drive A=" + img + " --check A </dev/null", &out);
  EXPECT_EQ(check, 5) << out;
  EXPECT_NE(out.find("another keepsake job is using"), std::string::npos) << out;
  // other images elsewhere are not the running job's
  EXPECT_EQ(backup(elsewhere, " --drive A=" + other, &out, "Y\\ny\\n"), 0) << out;

  write_file(root / "go", "");
  for (int i = 0; i < 12000 && !exists(root / "first.status"); ++i) usleep(10000);
  EXPECT_EQ(read_file(root / "first.status"), "0\n") << read_file(root / "first.out");
  EXPECT_FALSE(read_file(img) == before) << "the first job's set is not on the image";
  ASSERT_EQ(shell(std::string(KEEPSAKE_BINARY) + " --drive A=" + img + " --check A </dev/null", &out), 0) << out;
}

// The volumes come off all the images at once: the same volume on two of
// them is refused, naming the second, and an image with no volume among
// them is passed over.
TEST_F(MediaJob, AVolumeOnTwoImagesIsRefusedAndAnEmptyOneIsPassedOver) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  TempDir root;
  make_tree(root, 27);
  auto imgs = images(root, 3);
  for (const auto& i : imgs) format_image(i);
  std::string out;
  ASSERT_EQ(backup(root, drive_options(imgs), &out), 0) << out;
  std::string empty = root / "empty.img";
  format_image(empty);
  // an empty image after the set's
  const std::string check = std::string(KEEPSAKE_BINARY) + drive_options(imgs) + " --drive A=" + empty + " --check A </dev/null";
  ASSERT_EQ(shell(check, &out), 0) << out;
  EXPECT_NE(out.find("The set on A: is whole (3 volumes"), std::string::npos) << out;
  // the second volume on the last image too
  write_file(root / "v1", volume_on(imgs[1], "KEEPSAKE.001", root / "v"));
  ASSERT_EQ(shell("mcopy -i " + empty + " " + (root / "v1") + " ::KEEPSAKE.001"), 0);
  make_dirs(root / "tmp");  // where the check stages
  EXPECT_NE(shell("TMPDIR=" + (root / "tmp") + " " + check, &out), 0) << out;
  EXPECT_NE(out.find(empty), std::string::npos) << out;
  EXPECT_NE(out.find("volume KEEPSAKE.001 is on more than one medium"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_empty(root / "tmp")) << "the staging directory was left";
}

namespace {
// Waits (up to two minutes: never a timing assumption, only a bound) until
// the file holds text at least count times.
bool wait_for(const std::string& file, const std::string& text, int count = 1) {
  for (int i = 0; i < 12000; ++i) {
    std::string s = exists(file) ? read_file(file) : "";
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    if (n >= count) return true;
    usleep(10000);
  }
  return false;
}
}  // namespace

// Two disks in one drive, the second taken out half-way: the program names
// the disk that failed, asks for another, and writes the volume on it.
TEST_F(MediaJob, ADiskTakenOutHalfWayIsNamedAndAnotherIsAskedFor) {
  SKIP_WITHOUT_ARJ();
  SKIP_WITHOUT_MTOOLS();
  if (!have("blockdev")) GTEST_SKIP() << "blockdev is not installed";
  TempDir root;
  make_tree(root, 16);
  std::filesystem::remove(root / "c/CV30/DATA/LEDGER.DAT");
  random_file(root / "c/CV30/DATA/HALF.DAT", 2000 * 1000, 16);  // two 1440 volumes
  std::string disk = root / "disk.img";
  format_image(disk);
  format_image(root / "fresh.img");
  Loop loop(disk);
  if (loop.dev.empty()) GTEST_SKIP() << "no loop device could be set up here (losetup -f failed: no loop devices, or not allowed)";
  // the disk in the drive changes under the same device
  auto change_disk = [&](const std::string& content) {
    write_file(disk, content);
    shell("losetup -c " + loop.dev + " && blockdev --flushbufs " + loop.dev);
  };
  ASSERT_EQ(mkfifo((root / "in").c_str(), 0600), 0);
  std::string out = root / "out", status = root / "status";
  ASSERT_EQ(shell("(cd " + (root / "c/UTIL") + " && { " + KEEPSAKE_BINARY + " --drive C=" + (root / "c") + " --drive A=" +
                  loop.dev + " 'C:\\CV30' A 1440 <" + (root / "in") + " >" + out + " 2>&1; echo $? >" + status +
                  "; }) >/dev/null 2>&1 </dev/null &"),
            0);
  FILE* in = std::fopen((root / "in").c_str(), "w");
  ASSERT_NE(in, nullptr);
  auto say = [&](const char* s) {
    std::fputs(s, in);
    std::fflush(in);
  };
  say("Y\ny\n");  // the confirmation, arj's question for its next volume
  ASSERT_TRUE(wait_for(out, "Insert disk 1 of 2 in A:")) << read_file(out);
  say("\n");
  ASSERT_TRUE(wait_for(out, "Insert disk 2 of 2 in A:")) << read_file(out);
  std::string first = read_file(disk);  // disk 1 as written, taken out
  change_disk("");                       // no disk in the drive
  say("\n");
  ASSERT_TRUE(wait_for(out, "Insert disk 2 of 2 in A:", 2)) << read_file(out);
  EXPECT_NE(read_file(out).find("A: (the disk in " + loop.dev + "): disk 2 failed: "), std::string::npos) << read_file(out);
  change_disk(read_file(root / "fresh.img"));
  say("\n");
  std::fclose(in);
  ASSERT_TRUE(wait_for(status, "\n")) << read_file(out);
  EXPECT_EQ(read_file(status), "0\n") << read_file(out);
  // disk 1 holds volume 1, disk 2 volume 2, and together they are the set
  write_file(root / "first.img", first);
  make_dirs(root / "copy");
  ASSERT_EQ(shell("mcopy -n -i " + (root / "first.img") + " ::KEEPSAKE.000 " + (root / "copy/keepsake.000")), 0);
  ASSERT_EQ(shell("losetup -c " + loop.dev + " && blockdev --flushbufs " + loop.dev), 0);
  ASSERT_EQ(shell("mcopy -n -i " + disk + " ::KEEPSAKE.001 " + (root / "copy/keepsake.001")), 0);
  EXPECT_EQ(shell("arj t -y " + (root / "copy/keepsake.000") + " </dev/null"), 0);
}
