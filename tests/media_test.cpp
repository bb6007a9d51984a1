// FAT media through the real mtools: images made with mformat, volumes
// written, read back and copied out, and the media a job must refuse.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/media/bad_media.h"
#include "platform/media/capacity.h"
#include "platform/media/copy_in.h"
#include "platform/media/copy_out.h"
#include "platform/media/media_kind.h"
#include "platform/media/media_staging.h"
#include "platform/media/mtools.h"
#include "platform/sets/durability.h"
#include "test_support.h"

namespace {
bool mtools_installed() { return std::system("command -v mformat >/dev/null 2>&1") == 0; }
#define SKIP_WITHOUT_MTOOLS() \
  if (!mtools_installed()) GTEST_SKIP() << "mtools is not installed (apt-get install mtools)"

void format_image(const std::string& path, const char* kb = "1440") {
  ASSERT_EQ(shell("mformat -C -f " + std::string(kb) + " -i " + path + " ::"), 0) << path;
}

// The file name on the image, copied out with mcopy itself.
std::string mcopy_out(const std::string& image, const std::string& name, const TempDir& dir) {
  std::string out = dir / "out.bin";
  unlink(out.c_str());
  if (shell("mcopy -n -i " + image + " ::" + name + " " + out) != 0) return "<none>";
  return read_file(out);
}

// A loop device over an image, detached at the end.
struct Loop {
  std::string dev;
  explicit Loop(const std::string& image, bool read_only = false) {
    std::string out;
    if (shell(std::string("losetup ") + (read_only ? "-r " : "") + "-f --show " + image + " 2>/dev/null", &out) == 0) {
      while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
      dev = out;
    }
  }
  ~Loop() {
    if (!dev.empty()) shell("losetup -d " + dev);
  }
};
}  // namespace

using Media = HeadlessTest;

TEST_F(Media, AVolumeGoesOntoAnImageAndComesBackTheSame) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  std::string image = dir / "backup1.img";
  format_image(image);
  // the previous set's volume, which the new one replaces
  random_file(dir / "old", 500000, 1);
  ASSERT_EQ(shell("mcopy -i " + image + " " + (dir / "old") + " ::KEEPSAKE.000"), 0);
  random_file(dir / "keepsake.000", 1456400, 2);  // a 1440 volume: about 1 KB to spare
  MediumState st;
  std::string why;
  ASSERT_TRUE(read_medium(image, st, why)) << why;
  EXPECT_EQ(st.total_bytes, 1474560u);
  ASSERT_EQ(medium_volumes(st).size(), 1u);
  EXPECT_EQ(medium_volumes(st)[0].size, 500000u);
  EXPECT_EQ(room_for_volume(st), 1457664u);
  ASSERT_TRUE(write_volume_to_image(image, dir / "keepsake.000", "KEEPSAKE.000", dir.path(), why)) << why;
  EXPECT_EQ(mcopy_out(image, "KEEPSAKE.000", dir), read_file(dir / "keepsake.000"));
  EXPECT_FALSE(exists(image_copy_name(image)));
  // and out again into a host directory, as a restore takes it
  make_dirs(dir / "staging");
  std::vector<std::string> names;
  ASSERT_TRUE(copy_volumes_from_medium(image, dir / "staging", names, why)) << why;
  EXPECT_EQ(names, std::vector<std::string>{"keepsake.000"});
  EXPECT_EQ(read_file(dir / "staging/keepsake.000"), read_file(dir / "keepsake.000"));
}

TEST_F(Media, AVolumeTooBigForTheImageLeavesItAsItWas) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  std::string image = dir / "small.img";
  format_image(image, "720");
  random_file(dir / "old", 1000, 1);
  ASSERT_EQ(shell("mcopy -i " + image + " " + (dir / "old") + " ::KEEPSAKE.000"), 0);
  std::string before = read_file(image);
  random_file(dir / "keepsake.000", 1456400, 2);
  MediumState st;
  std::string why;
  ASSERT_TRUE(read_medium(image, st, why)) << why;
  EXPECT_FALSE(volume_fits(1456400, room_for_volume(st), why));
  EXPECT_NE(why.find("too small"), std::string::npos) << why;
  EXPECT_FALSE(write_volume_to_image(image, dir / "keepsake.000", "KEEPSAKE.000", dir.path(), why));
  EXPECT_EQ(read_file(image), before);
  EXPECT_FALSE(exists(image_copy_name(image)));
}

TEST_F(Media, BadMediaAreRefusedWithTheirReason) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  std::string why;
  // not a FAT file system
  write_file(dir / "zeros.img", std::string(1474560, '\0'));
  MediumState st;
  EXPECT_FALSE(read_medium(dir / "zeros.img", st, why));
  EXPECT_NE(why.find("no FAT file system"), std::string::npos) << why;
  // not there, or not what the drive says it is
  EXPECT_FALSE(medium_usable(dir / "none.img", DriveKind::images, false, why));
  EXPECT_NE(why.find(dir / "none.img"), std::string::npos) << why;
  format_image(dir / "a.img");
  EXPECT_FALSE(medium_usable(dir / "a.img", DriveKind::device, false, why));
  EXPECT_NE(why.find("not a block device"), std::string::npos) << why;
  // an image open in a running process, named
  std::string pid;
  ASSERT_EQ(shell("sh -c 'exec 3<>" + (dir / "a.img") + "; exec sleep 60' >/dev/null 2>&1 & echo $!", &pid), 0);
  pid.erase(pid.find_last_not_of("\n ") + 1);
  for (int i = 0; i < 200 && !open_elsewhere(dir / "a.img", why); ++i) usleep(10000);
  EXPECT_FALSE(medium_usable(dir / "a.img", DriveKind::images, false, why));
  EXPECT_NE(why.find("sleep (pid " + pid + ")"), std::string::npos) << why;
  shell("kill " + pid);
  for (int i = 0; i < 200 && open_elsewhere(dir / "a.img", why); ++i) usleep(10000);
  EXPECT_TRUE(medium_usable(dir / "a.img", DriveKind::images, true, why)) << why;
}

TEST_F(Media, ARunWithoutMtoolsSaysSo) {
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", "/nonexistent-dir", 1);
  MtoolsRun r = run_mtools("minfo", {"-i", "x.img", "::"});
  setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(r.missing);
  EXPECT_EQ(mtools_failure("minfo", r), "mtools is not installed (no minfo on PATH)");
}

TEST_F(Media, ADiskThatIsALoopDevice) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  format_image(dir / "disk.img");
  Loop loop(dir / "disk.img");
  if (loop.dev.empty()) GTEST_SKIP() << "no loop device could be set up here (losetup -f failed)";
  std::string why;
  EXPECT_TRUE(medium_usable(loop.dev, DriveKind::device, true, why)) << why;
  random_file(dir / "keepsake.000", 729400, 5);
  ASSERT_TRUE(write_volume_to_disk(loop.dev, dir / "keepsake.000", "KEEPSAKE.000", dir.path(), why)) << why;
  random_file(dir / "keepsake.001", 729400, 6);  // the next set's: both fit, the old one goes once it is verified
  ASSERT_TRUE(write_volume_to_disk(loop.dev, dir / "keepsake.001", "KEEPSAKE.001", dir.path(), why)) << why;
  MediumState st;
  ASSERT_TRUE(read_medium(loop.dev, st, why)) << why;
  ASSERT_EQ(st.files.size(), 1u);
  EXPECT_EQ(st.files[0].name, "KEEPSAKE.001");
  EXPECT_EQ(mcopy_out(loop.dev, "KEEPSAKE.001", dir), read_file(dir / "keepsake.001"));
  // write-protected
  Loop ro(dir / "disk.img", true);
  if (!ro.dev.empty()) {
    EXPECT_FALSE(medium_usable(ro.dev, DriveKind::device, true, why));
    EXPECT_NE(why.find("write-protected"), std::string::npos) << why;
    EXPECT_NE(why.find(ro.dev), std::string::npos) << why;
    EXPECT_TRUE(medium_usable(ro.dev, DriveKind::device, false, why)) << why;  // a restore only reads
  }
}

TEST_F(Media, AMountedDeviceIsRefused) {
  TempDir dir;
  if (shell("truncate -s 8M " + (dir / "ext.img") + " && mkfs.ext4 -q " + (dir / "ext.img") + " 2>/dev/null") != 0)
    GTEST_SKIP() << "mkfs.ext4 is not available to make a file system to mount";
  Loop loop(dir / "ext.img");
  if (loop.dev.empty()) GTEST_SKIP() << "no loop device could be set up here (losetup -f failed)";
  make_dirs(dir / "mnt");
  std::string why;
  EXPECT_TRUE(medium_usable(loop.dev, DriveKind::device, false, why)) << why;
  if (shell("mount " + loop.dev + " " + (dir / "mnt") + " 2>/dev/null") != 0)
    GTEST_SKIP() << "mounting is not allowed here";
  EXPECT_FALSE(medium_usable(loop.dev, DriveKind::device, false, why));
  shell("umount " + (dir / "mnt"));
  EXPECT_NE(why.find(loop.dev + " is mounted on " + (dir / "mnt")), std::string::npos) << why;
}

TEST_F(Media, NewImagesAreNamedAfterTheLast) {
  TempDir dir;
  struct Case {
    const char* last;
    const char* next;
  } cases[] = {{"backup1.img", "backup2.img"}, {"disk9.img", "disk10.img"}, {"a.img", "a-2.img"},
               {"floppy", "floppy-2"}, {"set.2/vol", "set.2/vol-2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(next_image_name(dir / c.last), dir / c.next);
  }
  write_file(dir / "b2.img", "taken");
  EXPECT_EQ(next_image_name(dir / "b1.img"), dir / "b3.img");
}

TEST_F(Media, ImagesAreDrivesOfTheirOwnKind) {
  TempDir dir;
  write_file(dir / "b1.img", "x");
  write_file(dir / "b2.img", "x");
  drive_map('a', dir / "b1.img");
  drive_add_image('A', dir / "b2.img");
  drive_map('C', dir.path());
  EXPECT_EQ(drive_kind('A'), DriveKind::images);
  EXPECT_EQ(drive_kind('C'), DriveKind::directory);
  EXPECT_TRUE(drive_mapped('A'));
  EXPECT_EQ(drive_root('A'), "");
  std::vector<Medium> media = drive_media('A');
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(medium_label(media[1]), "A: (image 2 of 2, " + (dir / "b2.img") + ")");
  drive_stage('A', dir.path());
  EXPECT_EQ(drive_root('A'), dir.path());
  drive_unstage('A');
  EXPECT_EQ(drive_root('A'), "");
  EXPECT_EQ(drive_media_files('A').size(), 2u);
}

// Two inspections at once, each staging its drive's volumes in the same
// directory ($TMPDIR): the second one's tidying of what killed runs left
// never removes the staging directory the first one is still reading.
TEST_F(Media, AStagingDirectoryInUseIsNoLeftover) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  make_dirs(dir / "tmp");
  format_image(dir / "a.img");
  format_image(dir / "b.img");
  drive_map('A', dir / "a.img");
  drive_map('B', dir / "b.img");
  std::string why;
  ASSERT_TRUE(media_stage('A', MediaUse::inspect, dir / "tmp", why)) << why;
  std::string staged = drive_root('A');
  ASSERT_TRUE(exists(staged));
  // another keepsake (a process of its own) stages B: in the same place
  pid_t pid = fork();
  if (pid == 0) {
    std::string w;
    _exit(media_stage('B', MediaUse::inspect, dir / "tmp", w) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(exists(staged)) << "the staging directory of the run still reading it was removed";
  media_unstage('A');
  EXPECT_FALSE(exists(staged));
}

// The staging directory's files are thrown away with it (what is kept is
// flushed on the images): while a job has it, nothing in it is flushed;
// once it is unstaged, everything is again, a directory whose name only
// begins like it among them, and no other directory ever is passed over.
TEST_F(Media, OnlyTheStagingDirectoryGoesUnflushedAndOnlyWhileStaged) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  make_dirs(dir / "c");
  format_image(dir / "a.img");
  drive_map('A', dir / "a.img");
  auto passed_over = [](const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    bool p = durability_passed_over(fd);
    close(fd);
    return p;
  };
  std::string why;
  ASSERT_TRUE(media_stage('A', MediaUse::backup, dir / "c", why)) << why;
  std::string staged = drive_root('A');
  make_dirs(staged + "/KEEPSAKE.NEW");
  make_dirs(staged + "X");  // a name that only begins like it
  symlink(staged.c_str(), (dir / "link").c_str());
  struct Case {
    std::string path;
    bool passed_over;
  } while_staged[] = {
      {staged, true}, {staged + "/KEEPSAKE.NEW", true}, {dir / "link/KEEPSAKE.NEW", true},
      {staged + "X", false}, {dir / "c", false}, {dir.path(), false},
  };
  for (const Case& c : while_staged) EXPECT_EQ(passed_over(c.path), c.passed_over) << c.path;
  media_unstage('A');
  make_dirs(staged + "/KEEPSAKE.NEW");  // the same path again, no longer staged
  EXPECT_FALSE(passed_over(staged));
  EXPECT_FALSE(passed_over(staged + "/KEEPSAKE.NEW"));
}

// Several images read at once: each one's sizes, geometry and files are
// its own (the same as it read alone), whatever drive letters the user's
// own mtools configuration gives; one that is no FAT file system among
// them is named alone, and the others are read.
TEST_F(Media, ImagesReadTogetherAreEachReadAsAlone) {
  SKIP_WITHOUT_MTOOLS();
  TempDir dir;
  std::vector<std::string> imgs = {dir / "a.img", dir / "b.img", dir / "c d.img"};
  format_image(imgs[0]);
  format_image(imgs[1], "720");
  ASSERT_EQ(shell("mformat -C -f 1440 -i '" + imgs[2] + "' ::"), 0);  // a blank in its name
  random_file(dir / "v", 300000, 3);
  ASSERT_EQ(shell("mcopy -i " + imgs[0] + " " + (dir / "v") + " ::KEEPSAKE.000"), 0);
  ASSERT_EQ(shell("mcopy -i '" + imgs[2] + "' " + (dir / "v") + " ::OTHER.DAT"), 0);
  // the user's configuration names D: and E: otherwise
  write_file(dir / "mtoolsrc", "drive d: file=\"" + imgs[2] + "\"\ndrive e: file=\"" + imgs[2] + "\"\n");
  setenv("MTOOLSRC", (dir / "mtoolsrc").c_str(), 1);
  auto same = [](const MediumState& a, const MediumState& b) {
    bool files = a.files.size() == b.files.size();
    for (size_t i = 0; files && i < a.files.size(); ++i)
      files = a.files[i].name == b.files[i].name && a.files[i].size == b.files[i].size;
    return files && a.sector_bytes == b.sector_bytes && a.cluster_bytes == b.cluster_bytes &&
           a.total_bytes == b.total_bytes && a.free_bytes == b.free_bytes && a.tracks == b.tracks &&
           a.heads == b.heads && a.sectors == b.sectors;
  };
  std::vector<MediumState> states;
  std::vector<std::string> whys;
  ASSERT_TRUE(read_media(imgs, states, whys));
  for (size_t i = 0; i < imgs.size(); ++i) {
    SCOPED_TRACE(imgs[i]);
    MediumState alone;
    std::string why;
    ASSERT_TRUE(read_medium(imgs[i], alone, why)) << why;
    EXPECT_TRUE(same(states[i], alone));
    EXPECT_TRUE(whys[i].empty()) << whys[i];
  }
  EXPECT_EQ(states[0].files.size(), 1u);
  EXPECT_LT(states[1].total_bytes, states[0].total_bytes);
  ASSERT_EQ(states[2].files.size(), 1u);
  EXPECT_EQ(states[2].files[0].name, "OTHER.DAT");

  write_file(imgs[1], std::string(737280, '\0'));  // no FAT file system
  EXPECT_FALSE(read_media(imgs, states, whys));
  EXPECT_TRUE(whys[0].empty()) << whys[0];
  EXPECT_NE(whys[1].find("no FAT file system"), std::string::npos) << whys[1];
  EXPECT_TRUE(whys[2].empty()) << whys[2];
  EXPECT_EQ(states[0].files.size(), 1u);
}
