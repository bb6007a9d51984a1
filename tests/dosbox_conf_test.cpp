// Drive letters from DOSBox configurations as people write them.
#include "platform/dosbox_conf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace {
const std::string kHome = "/home/keeper";
const std::string kConfDir = "/home/keeper/.dosbox";

DosboxConf autoexec(const std::string& lines) {
  return parse_dosbox_conf("[sdl]\nfullscreen=false\n\n[autoexec]\n" + lines, "dosbox.conf", kConfDir, kHome);
}

struct MountCase {
  const char* line;
  char letter;      // 0: no drive mapped
  const char* dir;  // the host directory
  const char* note; // part of the one note, or "" for none
};

const MountCase kMountCases[] = {
    {"mount c ~/dos", 'C', "/home/keeper/dos", ""},
    {"MOUNT C ~/DOS", 'C', "/home/keeper/DOS", ""},
    {"mount c ~", 'C', "/home/keeper", ""},
    {"mount c /srv/dos/", 'C', "/srv/dos", ""},
    {"mount C: /srv/dos", 'C', "/srv/dos", ""},
    {"  mount d   /srv/cv  ", 'D', "/srv/cv", ""},
    {"mount\tc\t/srv/dos", 'C', "/srv/dos", ""},
    {"@mount c /srv/dos", 'C', "/srv/dos", ""},
    {"mount c \"/home/keeper/My DOS\"", 'C', "/home/keeper/My DOS", ""},
    {"mount c \"~/dos games\"", 'C', "/home/keeper/dos games", ""},
    {"mount c /home/keeper/\"dos games\"", 'C', "/home/keeper/dos games", ""},
    {"mount c dos", 'C', "/home/keeper/.dosbox/dos", ""},
    {"mount c ./drive_c", 'C', "/home/keeper/.dosbox/./drive_c", ""},
    {"mount c ../dos", 'C', "/home/keeper/.dosbox/../dos", ""},
    {"mount a /media/floppy -t floppy", 'A', "/media/floppy", "mount option -t floppy ignored"},
    {"mount -t floppy a /media/floppy", 'A', "/media/floppy", "mount option -t floppy ignored"},
    {"mount d /media/cdrom -t cdrom -label GAME", 'D', "/media/cdrom", "mount option -t cdrom ignored"},
    {"mount c ~/dos -freesize 1024", 'C', "/home/keeper/dos", "mount option -freesize 1024 ignored"},
    {"mount c ~/dos -nocachedir", 'C', "/home/keeper/dos", "mount option -nocachedir ignored"},
    {"imgmount d ~/cd.iso -t iso", 0, "", "imgmount ignored"},
    {"IMGMOUNT A floppy.img -t floppy", 0, "", "imgmount ignored"},
    {"c:", 0, "", "ignored: c:"},
    {"cd \\CV30", 0, "", "ignored: cd \\CV30"},
    {"keyb gr", 0, "", "ignored: keyb gr"},
    {"mount", 0, "", "mount without a drive ignored"},
    {"# You can put your MOUNT lines here.", 0, "", ""},
    {"rem mount c /not/this", 0, "", ""},
    {"REM", 0, "", ""},
};

TEST(DosboxConf, MountLinesOfAutoexec) {
  for (const MountCase& c : kMountCases) {
    DosboxConf conf = autoexec(std::string(c.line) + "\n");
    SCOPED_TRACE(c.line);
    EXPECT_EQ(conf.error, "");
    if (c.letter) {
      ASSERT_EQ(conf.mounts.size(), 1u);
      EXPECT_EQ(conf.mounts[0].letter, c.letter);
      EXPECT_EQ(conf.mounts[0].dir, c.dir);
      EXPECT_EQ(conf.mounts[0].line, 5);
    } else {
      EXPECT_TRUE(conf.mounts.empty());
    }
    if (*c.note) {
      ASSERT_FALSE(conf.notes.empty());
      EXPECT_EQ(conf.notes[0].rfind("dosbox.conf:5: ", 0), 0u) << conf.notes[0];
      EXPECT_NE(conf.notes[0].find(c.note), std::string::npos) << conf.notes[0];
    } else {
      EXPECT_TRUE(conf.notes.empty()) << conf.notes[0];
    }
  }
}

struct BadCase {
  const char* line;
  const char* error;  // part of the message after "dosbox.conf:5: "
};

const BadCase kBadCases[] = {
    {"mount c \"/home/keeper/dos", "a quote is not closed"},
    {"mount c", "mount c needs a directory"},
    {"mount cd /srv/dos", "not a drive letter: cd"},
    {"mount 1 /srv/dos", "not a drive letter: 1"},
    {"mount c: /srv/dos /srv/more", "more than one directory"},
    {"mount c /home/keeper/My DOS", "more than one directory"},
    {"mount c \"\"", "empty directory"},
    {"mount a /media/floppy -t", "mount option -t needs a value"},
    {"mount -u", "mount -u needs a drive letter"},
    {"[autoexec", "a section header without ']'"},
};

TEST(DosboxConf, MalformedLinesNameTheirLine) {
  for (const BadCase& c : kBadCases) {
    DosboxConf conf = autoexec("mount e /srv/e\n" + std::string(c.line) + "\nmount f /srv/f\n");
    SCOPED_TRACE(c.line);
    EXPECT_EQ(conf.error.rfind("dosbox.conf:6: ", 0), 0u) << conf.error;
    EXPECT_NE(conf.error.find(c.error), std::string::npos) << conf.error;
    EXPECT_TRUE(conf.mounts.empty());  // nothing from a file that could not be read
  }
}

TEST(DosboxConf, OnlyTheAutoexecSectionMountsAndLaterLinesWin) {
  DosboxConf conf = parse_dosbox_conf(
      "# DOSBox configuration\r\n"
      "[dosbox]\r\n"
      "machine=svga_s3\r\n"
      "mount x /not/a/command/here\r\n"
      "[AutoExec]\r\n"
      "mount c ~/old\r\n"
      "mount a /media/floppy\r\n"
      "mount c ~/dos\r\n"
      "mount -u a\r\n"
      "[ serial ]\r\n"
      "mount y /not/autoexec/either\r\n",
      "/etc/dosbox.conf", "/etc", kHome);
  EXPECT_EQ(conf.error, "");
  ASSERT_EQ(conf.mounts.size(), 1u);
  EXPECT_EQ(conf.mounts[0].letter, 'C');
  EXPECT_EQ(conf.mounts[0].dir, "/home/keeper/dos");
  EXPECT_EQ(conf.mounts[0].line, 8);
  EXPECT_TRUE(conf.notes.empty());
}

TEST(DosboxConf, ReadingAFile) {
  TempDir root;
  make_dirs(root / "conf");
  make_dirs(root / "conf/drive_c");
  write_file(root / "conf/dosbox-0.74.conf",
             "[autoexec]\nmount c drive_c\nmount d \"" + (root / "gone") + "\"\nimgmount e cd.iso -t iso\n");
  DosboxConf conf = read_dosbox_conf(root / "conf/dosbox-0.74.conf");
  EXPECT_EQ(conf.error, "");
  ASSERT_EQ(conf.mounts.size(), 1u);
  EXPECT_EQ(conf.mounts[0].letter, 'C');
  EXPECT_EQ(conf.mounts[0].dir, root / "conf/drive_c");
  ASSERT_EQ(conf.notes.size(), 2u);
  EXPECT_NE(conf.notes[0].find(":4: imgmount ignored"), std::string::npos) << conf.notes[0];
  EXPECT_NE(conf.notes[1].find(":3: not a directory, drive D: not mapped"), std::string::npos) << conf.notes[1];
  for (const std::string& bad : {root / "none.conf", root / "conf"}) {
    DosboxConf missing = read_dosbox_conf(bad);
    EXPECT_NE(missing.error.find("cannot read"), std::string::npos) << bad;
  }
}
}  // namespace
