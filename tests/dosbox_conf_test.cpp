// Drive letters from DOSBox configurations as people write them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/cli/dosbox_conf.h"
#include "test_support.h"

namespace {
const std::string kHome = "/home/keeper";
const std::string kWorkingDir = "/home/keeper/games";  // where DOSBox was started

DosboxConf autoexec(const std::string& lines) {
  return parse_dosbox_conf("[sdl]\nfullscreen=false\n\n[autoexec]\n" + lines, "dosbox.conf", kWorkingDir, kHome);
}

struct MountCase {
  const char* line;
  char letter;      // 0: no drive mapped
  const char* dir;  // the host directory
  const char* note; // part of a note, or "" for none at all
};

// Each line alone in [autoexec], with what DOSBox 0.74 does with it.
const MountCase kMountCases[] = {
    // mounts the directory (as given, or under ~, or relative)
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
    {"mount c dos", 'C', "/home/keeper/games/dos", ""},
    {"mount c ./drive_c", 'C', "/home/keeper/games/./drive_c", ""},
    {"mount c ../dos", 'C', "/home/keeper/games/../dos", ""},
    {"mount c \"../dos\"", 'C', "/home/keeper/games/../dos", ""},
    {"mount c ~root/dos", 'C', "/root/dos", ""},
    {"mount c 'dos'", 'C', "/home/keeper/games/'dos'", ""},
    // Z:\MOUNT.COM is the same program, by any of its names
    {"z:\\mount.com c /srv/dos", 'C', "/srv/dos", ""},
    {"MOUNT.COM c /srv/dos", 'C', "/srv/dos", ""},
    // mounts, with the option's drive type, label or free size: none of
    // them changes where the drive is, so none gets a note
    {"mount a /media/floppy -t floppy", 'A', "/media/floppy", ""},
    {"mount -t floppy a /media/floppy", 'A', "/media/floppy", ""},
    {"mount d /media/cdrom -t cdrom -label GAME", 'D', "/media/cdrom", ""},
    {"mount c ~/dos -freesize 1024", 'C', "/home/keeper/dos", ""},
    {"mount c ~/dos -nocachedir", 'C', "/home/keeper/dos", ""},
    // mounts with the default type: -t has nothing to take
    {"mount a /media/floppy -t", 'A', "/media/floppy", ""},
    // mounts the first directory word and ignores the rest
    {"mount c ~/dosc extra", 'C', "/home/keeper/dosc", "the words after the directory are ignored (quote a path with blanks): extra"},
    {"mount c: /srv/dos /srv/more", 'C', "/srv/dos", "ignored (quote a path with blanks): /srv/more"},
    {"mount c /home/keeper/My DOS", 'C', "/home/keeper/My", "ignored (quote a path with blanks): DOS"},
    // a quote left open runs to the end of the line
    {"mount c \"/home/keeper/my dos", 'C', "/home/keeper/my dos", ""},
    // mounts, its message going into the file (or NUL)
    {"mount c ~/dos > nul", 'C', "/home/keeper/dos", ""},
    {"mount c ~/dos>>A:\\MOUNTS.TXT", 'C', "/home/keeper/dos", ""},
    // lists the drives into A:\M.TXT: maps nothing
    {"mount > A:\\M.TXT", 0, "", ""},
    {"mount", 0, "", ""},
    // mounts a disk image: a floppy image is a drive (FAT media), others are not
    {"imgmount d ~/cd.iso -t iso", 0, "", "imgmount ignored"},
    {"IMGMOUNT A floppy.img -t floppy", 'A', "/home/keeper/games/floppy.img", ""},
    {"imgmount a: ~/disks/b1.img -t FLOPPY > nul", 'A', "/home/keeper/disks/b1.img", ""},
    {"imgmount 2 hdd.img -size 512,63,16,142", 0, "", "imgmount ignored"},
    {"imgmount a hdd.img", 0, "", "imgmount ignored"},
    // "Using multiple files is only supported for cue/iso images": A: stays free
    {"imgmount a b1.img b2.img -t floppy", 0, "", "imgmount A: of several floppy images passed over"},
    // shows its usage or an error, and mounts nothing
    {"mount c", 0, "", "mount C: without a directory passed over"},
    {"mount -t floppy a", 0, "", "mount A: without a directory passed over"},
    {"mount c \"\"", 0, "", "mount C: without a directory passed over"},
    {"mount cd /srv/dos", 0, "", "not a drive letter, line passed over: mount cd /srv/dos"},
    {"mount 1 /srv/dos", 0, "", "not a drive letter, line passed over"},
    {"mount -u", 0, "", "mount -u without a drive letter passed over"},
    // "Drive Z already mounted": Z: is DOSBox's own drive
    {"mount z /srv/dos", 0, "", "drive Z: is already mounted (DOSBox's own drive), this mount is passed over"},
    // Z: holds DOSBox's own programs: keepsake never frees it for a mount
    {"mount -u z", 0, "", "drive Z: is DOSBox's own drive, mount -u passed over"},
    // "Drive C isn't mounted."
    {"mount -u c", 0, "", ""},
    // other commands run, and keepsake has no use for them
    {"c:", 0, "", ""},
    {"cd \\CV30", 0, "", ""},
    {"keyb gr", 0, "", ""},
    {"@echo off", 0, "", ""},
    {"echo Mounting C: now > nul", 0, "", ""},
    {"exit", 0, "", ""},
    {"mountain c /srv/dos", 0, "", ""},
    // comments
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
      // a floppy image is a file: it is never taken for a directory to check
      EXPECT_EQ(conf.mounts[0].image, c.line[0] == 'i' || c.line[0] == 'I') << "only an imgmount line maps an image";
    } else {
      EXPECT_TRUE(conf.mounts.empty());
    }
    if (*c.note) {
      bool found = false;
      for (const std::string& n : conf.notes) {
        EXPECT_EQ(n.rfind("dosbox.conf:5: ", 0), 0u) << n;
        found = found || n.find(c.note) != std::string::npos;
      }
      EXPECT_TRUE(found) << (conf.notes.empty() ? "no note" : conf.notes[0]);
    } else {
      EXPECT_TRUE(conf.notes.empty()) << conf.notes[0];
    }
  }
}

TEST(DosboxConf, AHeaderWithoutItsBracketMakesTheFileUnreadable) {
  // which section the lines after it are in cannot be known
  DosboxConf conf = autoexec("mount e /srv/e\n[autoexec\nmount f /srv/f\n");
  EXPECT_EQ(conf.error, "dosbox.conf:6: a section header without ']': [autoexec");
  EXPECT_TRUE(conf.mounts.empty());  // nothing from a file that could not be read
}

TEST(DosboxConf, NoLineOfAutoexecRefusesTheFile) {
  // lines that would stop a stricter reader, among good mounts: each is
  // passed over, and the mounts before and after it still count
  for (const MountCase& c : kMountCases) {
    if (c.letter == 'E' || c.letter == 'F') continue;
    DosboxConf conf = autoexec("mount e /srv/e\n" + std::string(c.line) + "\nmount f /srv/f\n");
    SCOPED_TRACE(c.line);
    EXPECT_EQ(conf.error, "");
    ASSERT_GE(conf.mounts.size(), 2u);
    EXPECT_EQ(conf.mounts.front().letter, 'E');
    EXPECT_EQ(conf.mounts.back().letter, 'F');
  }
}

TEST(DosboxConf, OnlyTheAutoexecSectionMountsAndTheFirstMountOfALetterWins) {
  DosboxConf conf = parse_dosbox_conf(
      "# DOSBox configuration\r\n"
      "[dosbox]\r\n"
      "machine=svga_s3\r\n"
      "mount x /not/a/command/here\r\n"
      "[AutoExec]\r\n"
      "mount c ~/first\r\n"
      "mount a /media/floppy\r\n"
      "mount c ~/second\r\n"
      "mount -u a\r\n"
      "[ serial ]\r\n"
      "mount y /not/autoexec/either\r\n",
      "/etc/dosbox.conf", "/etc", kHome);
  EXPECT_EQ(conf.error, "");
  ASSERT_EQ(conf.mounts.size(), 1u);
  EXPECT_EQ(conf.mounts[0].letter, 'C');
  EXPECT_EQ(conf.mounts[0].dir, "/home/keeper/first");
  EXPECT_EQ(conf.mounts[0].line, 6);
  ASSERT_EQ(conf.notes.size(), 1u);
  EXPECT_EQ(conf.notes[0],
            "/etc/dosbox.conf:8: drive C: is already mounted (line 6), this mount is passed over: mount c ~/second");
}

TEST(DosboxConf, ALetterIsFreeAgainOnlyAfterAnUnmount) {
  DosboxConf conf = autoexec(
      "mount c ~/first\n"     // 5: C:
      "mount -u c\n"          // 6: frees C:
      "mount c ~/second\n"    // 7: C: again
      "imgmount d cd.iso\n"   // 8: D: is the image
      "mount d ~/cd\n"        // 9: taken by the image
      "mount -u d\n"          // 10: frees D:
      "mount d ~/cd\n"        // 11: D:
      "mount c ~/third\n");   // 12: taken
  EXPECT_EQ(conf.error, "");
  ASSERT_EQ(conf.mounts.size(), 2u);
  EXPECT_EQ(conf.mounts[0].letter, 'C');
  EXPECT_EQ(conf.mounts[0].dir, "/home/keeper/second");
  EXPECT_EQ(conf.mounts[1].letter, 'D');
  EXPECT_EQ(conf.mounts[1].line, 11);
  ASSERT_EQ(conf.notes.size(), 3u);
  EXPECT_NE(conf.notes[0].find(":8: imgmount ignored"), std::string::npos) << conf.notes[0];
  EXPECT_NE(conf.notes[1].find(":9: drive D: is already mounted (line 8)"), std::string::npos) << conf.notes[1];
  EXPECT_NE(conf.notes[2].find(":12: drive C: is already mounted (line 7)"), std::string::npos) << conf.notes[2];
  // Z: stays DOSBox's, however it is asked to go ("-u" may come anywhere)
  DosboxConf z = autoexec("mount z ~/dos -u\nmount z ~/dos\n");
  EXPECT_TRUE(z.mounts.empty());
  ASSERT_EQ(z.notes.size(), 2u);
  EXPECT_NE(z.notes[0].find(":5: drive Z: is DOSBox's own drive, mount -u passed over"), std::string::npos) << z.notes[0];
  EXPECT_NE(z.notes[1].find(":6: drive Z: is already mounted (DOSBox's own drive)"), std::string::npos) << z.notes[1];
}

TEST(DosboxConf, AMountOfAMissingDirectoryLeavesTheLetterFree) {
  // DOSBox: "Directory /srv/gone doesn't exist." and C: stays free for the next mount
  auto exists = [](const std::string& d) { return d != "/srv/gone"; };
  DosboxConf conf = parse_dosbox_conf("[autoexec]\nmount c /srv/gone\nmount c /srv/dos\n", "dosbox.conf", kWorkingDir,
                                      kHome, exists);
  ASSERT_EQ(conf.mounts.size(), 1u);
  EXPECT_EQ(conf.mounts[0].dir, "/srv/dos");
  ASSERT_EQ(conf.notes.size(), 1u);
  EXPECT_EQ(conf.notes[0], "dosbox.conf:2: not a directory, drive C: not mapped: /srv/gone");
}

// The current directory while the program runs from it, for a test.
struct InDirectory {
  std::string old;
  explicit InDirectory(const std::string& dir) {
    char buf[4096];
    old = getcwd(buf, sizeof buf) ? buf : "/";
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << dir;
  }
  ~InDirectory() {
    if (chdir(old.c_str()) != 0) ADD_FAILURE() << old;
  }
};

TEST(DosboxConf, ReadingAFile) {
  TempDir root;
  make_dirs(root / "conf");
  make_dirs(root / "run/drive_c");
  make_dirs(root / "conf/drive_c");
  write_file(root / "conf/dosbox-0.74.conf",
             "[autoexec]\nmount c drive_c\nmount d \"" + (root / "gone") + "\"\nimgmount e cd.iso -t iso\n");
  InDirectory in(root / "run");  // relative to where it runs, not to the configuration
  DosboxConf conf = read_dosbox_conf(root / "conf/dosbox-0.74.conf");
  EXPECT_EQ(conf.error, "");
  ASSERT_EQ(conf.mounts.size(), 1u);
  EXPECT_EQ(conf.mounts[0].letter, 'C');
  EXPECT_EQ(conf.mounts[0].dir, std::filesystem::canonical(root.path()).string() + "/run/drive_c");
  ASSERT_EQ(conf.notes.size(), 2u);
  // in the order of the lines
  EXPECT_NE(conf.notes[0].find(":3: not a directory, drive D: not mapped"), std::string::npos) << conf.notes[0];
  EXPECT_NE(conf.notes[1].find(":4: imgmount ignored"), std::string::npos) << conf.notes[1];
  for (const std::string& bad : {root / "none.conf", root / "conf"}) {
    DosboxConf missing = read_dosbox_conf(bad);
    EXPECT_NE(missing.error.find("cannot read"), std::string::npos) << bad;
  }
}

// What each directory of the real DOSBox's drives holds: the name of the
// one marker file (NAME.MRK) its "dir" shows, from the file it wrote.
std::string dosbox_marker(const std::string& listing_file) {
  std::istringstream in(read_file(listing_file));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, ext;
    if (words >> name >> ext && ext == "MRK") return name;
  }
  return "";
}

// The same, for the host directory the reader mapped.
std::string reader_marker(const std::string& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".MRK") return e.path().stem().string();
  return "";
}

// The reader against Debian's real dosbox, run headless: every kind of
// mount path maps the letter to the directory DOSBox itself uses (or to
// none where DOSBox mounts nothing). DOSBox starts in run/work, away from
// the configuration's directory, where the same names hold other markers.
TEST(DosboxConf, AgreesWithTheRealDosbox) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "dosbox is not installed (apt-get install dosbox)";
  TempDir root;
  const std::string top = std::filesystem::canonical(root.path()).string();
  // directory -> its marker; conf/ mirrors run/work/ to tell the two apart
  const std::vector<std::pair<std::string, std::string>> dirs = {
      {"run/work/dos", "WDOS"},     {"conf/dos", "CDOS"},         {"run/work/sp dir", "WSPACE"},
      {"conf/sp dir", "CSPACE"},    {"run/other", "ROTHER"},      {"other", "OTHER"},
      {"home/hdos", "HDOS"},        {"home", "HOME"},             {"run/work", "WORK"},
      {"conf", "CONF"},             {"run/work/sub/x", "SUBX"},   {"conf/sub", "CSUB"}};
  for (const auto& [d, m] : dirs) {
    make_dirs(root / d);
    write_file(root / (d + "/" + m + ".MRK"), "");
  }
  make_dirs(root / "out");
  // letter -> mount path, as written in the configuration
  const std::vector<std::pair<char, std::string>> mounts = {
      {'C', "dos"},           {'D', "~/hdos"},       {'E', "\"sp dir\""},    {'F', "../other"},
      {'G', "sub/../dos"},    {'H', "~"},            {'I', "\"~/hdos\""},    {'J', "'dos'"},
      {'K', "nosuch/../dos"}, {'L', "."},            {'M', "\"dos"},         {'N', "sub/x/../.."},
      {'P', "~nosuchuser/x"}, {'Q', "./dos/"},       {'R', "\"../other\""}};
  std::string conf = "[autoexec]\nmount o \"" + top + "/out\"\n";
  for (const auto& [l, path] : mounts) conf += std::string("mount ") + l + " " + path + "\n";
  for (const auto& [l, path] : mounts) conf += std::string("dir ") + l + ":\\ > o:\\" + l + ".TXT\n";
  conf += "exit\n";
  write_file(root / "conf/dosbox.conf", conf);
  std::string out;
  ASSERT_EQ(shell("cd '" + top + "/run/work' && HOME='" + top + "/home' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                      "timeout 120 dosbox -conf ../../conf/dosbox.conf >/dev/null 2>&1",
                  &out),
            0)
      << out;
  ASSERT_TRUE(exists(root / "out/C.TXT")) << "dosbox wrote no listing";
  DosboxConf read;
  {
    InDirectory in(top + "/run/work");
    const char* old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    setenv("HOME", (top + "/home").c_str(), 1);
    read = read_dosbox_conf("../../conf/dosbox.conf");
    setenv("HOME", saved.c_str(), 1);
  }
  ASSERT_EQ(read.error, "");
  for (const auto& [l, path] : mounts) {
    SCOPED_TRACE(std::string("mount ") + l + " " + path);
    std::string real = dosbox_marker(root / (std::string("out/") + l + ".TXT"));
    std::string ours;  // "" for a letter left free, as DOSBox's dir then lists nothing
    for (const DosboxMount& m : read.mounts)
      if (m.letter == l) ours = reader_marker(m.dir);
    EXPECT_EQ(ours, real);
  }
  // the rule found: relative to DOSBox's working directory
  EXPECT_EQ(dosbox_marker(root / "out/C.TXT"), "WDOS");
  EXPECT_EQ(dosbox_marker(root / "out/E.TXT"), "WSPACE");
  EXPECT_EQ(dosbox_marker(root / "out/I.TXT"), "HDOS");
}
}  // namespace
