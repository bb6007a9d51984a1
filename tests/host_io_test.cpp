// The host I/O helpers on real descriptors and real directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/arj/arj_adapter.h"
#include "platform/dos/dos_names.h"
#include "platform/host/host_io.h"
#include "test_support.h"

TEST(HostIo, WriteAllWaitsOutAFullNonBlockingPipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  std::string data(1 << 20, 'x');  // far more than the pipe holds
  for (size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buf[512];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(write_all(p[1], data.data(), data.size()), data.size());
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_TRUE(got == data);
}

TEST(HostIo, WriteAllTellsHowFarItGotOnAFullDisk) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  errno = 0;
  EXPECT_EQ(write_all(fd, "abc", 3), 0u);
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
}

TEST(HostIo, ReadAllStopsPastItsLimit) {
  TempDir d;
  write_file(d / "f", std::string(100000, 'r'));
  int fd = open((d / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string out;
  EXPECT_TRUE(read_all(fd, out, 10));
  EXPECT_GT(out.size(), 10u);
  EXPECT_LT(out.size(), 100000u);
  EXPECT_TRUE(read_all(fd, out));
  EXPECT_EQ(out.size(), 100000u);
  close(fd);
}

TEST(HostIo, SplitLinesTable) {
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\n", {"a", "b"}},
      {"\n\r\n", {"", ""}},
      {"a\rb\r\r\n", {"a\rb\r"}},
  };
  for (const auto& [text, lines] : rows) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(HostIo, OpenWithoutWaitingRefusesWhatTheRuleForbids) {
  TempDir d;
  write_file(d / "file", "data");
  make_dirs(d / "dir");
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink((d / "file").c_str(), (d / "link").c_str()), 0);
  const OpenRule own{false, true}, any{true, false};
  struct Row {
    const char* name;
    int flags;
    OpenRule rule;
    bool opens;
    bool refused;
  } rows[] = {
      {"file", O_RDONLY, own, true, false},  {"link", O_RDONLY, any, true, false},
      {"link", O_RDONLY, own, false, false},  // ELOOP, the link not followed
      {"dir", O_RDONLY, any, false, true},   {"fifo", O_RDONLY, any, true, false},  // no writer: no wait
      {"fifo", O_RDONLY, own, false, true},  {"fifo", O_WRONLY, any, false, false},  // no reader: ENXIO
  };
  for (const Row& r : rows) {
    bool refused = false;
    int fd = open_without_waiting(d / r.name, r.flags, 0, r.rule, &refused);
    EXPECT_EQ(fd >= 0, r.opens) << r.name;
    EXPECT_EQ(refused, r.refused) << r.name;
    if (fd >= 0) {
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << r.name << " is left non-blocking";
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << r.name;
      close(fd);
    }
  }
}

TEST(HostIo, RemoveTreeRemovesLinksNeverWhatTheyPointAt) {
  TempDir d;
  make_dirs(d / "outside/keep");
  write_file(d / "outside/keep/precious", "p");
  make_dirs(d / "tree/sub/deeper");
  write_file(d / "tree/sub/deeper/f", "f");
  write_file(d / "tree/list", "l");
  ASSERT_EQ(symlink((d / "outside").c_str(), (d / "tree/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((d / "outside/keep/precious").c_str(), (d / "tree/sub/filelink").c_str()), 0);
  EXPECT_TRUE(remove_tree(d / "tree"));
  EXPECT_FALSE(exists(d / "tree"));
  EXPECT_EQ(read_file(d / "outside/keep/precious"), "p");
  EXPECT_TRUE(remove_tree(d / "tree"));  // nothing there is nothing left
}

TEST(HostIo, LeastNameWhereSeesEveryNameButTheDots) {
  TempDir d;
  for (const char* n : {"b", ".b", ".a", "A", "c"}) write_file(d / n, "");
  EXPECT_EQ(least_name_where(d.path(), [](std::string_view n) { return n[0] == '.'; }), ".a");
  EXPECT_EQ(least_name_where(d.path(), [](std::string_view n) { return n[0] != '.'; }), "A");
  EXPECT_EQ(least_name_where(d.path(), [](std::string_view n) { return n == "." || n == ".."; }), "");
  EXPECT_EQ(least_name_where(d / "missing", [](std::string_view) { return true; }), "");
}

// Full reads of each directory during one backup with a stand-in arj.
namespace {
std::map<std::string, int> reads_during_backup(JobSetup& s) {
  std::map<std::string, int> reads;
  forget_directory_listings();
  set_directory_read_observer([&](const std::string& dir) { ++reads[dir]; });
  PathPrefix path(s.fake);
  int status = run_program("C:\\CV30 A 1440", {"Y"});
  set_directory_read_observer(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_NE(s.log().find("Backup operation successfully completed!"), std::string::npos);
  return reads;
}

using DirectoryReads = HeadlessTest;
}  // namespace

TEST_F(DirectoryReads, NamesInTheirOwnCaseAreNeverLookedForInTheListing) {
  if (!directory_changes_followed()) GTEST_SKIP() << "no inotify here: every change means a new read";
  JobSetup s;
  // what an earlier backup left, every name as the job spells it
  std::rename((s.root / "c/EXCLUDE.LST").c_str(), (s.root / "c/exclude.lst").c_str());
  write_file(s.root / "c/keepsake.idx", "");
  write_file(s.root / "a/keepsake.000", "");
  write_file(s.root / "c/CV30/KEEPSAKE.LOG", "");
  for (int i = 0; i < 50; ++i) write_file(s.root / ("c/CV30/F" + std::to_string(i) + ".DAT"), "");
  auto reads = reads_during_backup(s);
  // Whether a scratch file (TEMP.@@@ in the launch directory; TEMP.$$$,
  // TEMPWORK.BAT and TEST.TMP in the host directory) stands there in
  // another case, and whether a name there begins with a dot, cannot be
  // told without reading: those two are read once, and so is the target's
  // root, where the volumes of the set already there are found in any
  // case. Nothing else is read.
  for (const char* dir : {"c/UTIL", "c/CV30", "a"}) {
    EXPECT_LE(reads[s.root / dir], 1) << dir;
    reads.erase(s.root / dir);
  }
  for (const auto& [dir, n] : reads) ADD_FAILURE() << dir << " read " << n << " times";
}

TEST_F(DirectoryReads, ABackupReadsEachDirectoryAtMostOnce) {
  if (!directory_changes_followed()) GTEST_SKIP() << "no inotify here: every change means a new read";
  JobSetup s;  // EXCLUDE.LST against the archive line's exclude.lst, no index, an empty floppy
  auto reads = reads_during_backup(s);
  EXPECT_EQ(reads[s.root / "c"], 1);  // exclude.lst and keepsake.idx are looked for in any case
  for (const auto& [dir, n] : reads) EXPECT_LE(n, 1) << dir;
}

// A kept listing never hides a name that another program made, removed or
// renamed, however soon after this program's own change it came.
TEST_F(DirectoryReads, KeptListingsFollowEveryOtherProgramsChanges) {
  TempDir d;
  make_dirs(d / "dir");
  write_file(d / "dir/Old.Txt", "");
  int reads = 0;
  forget_directory_listings();
  set_directory_read_observer([&](const std::string&) { ++reads; });
  std::string dir = d / "dir";
  auto other = [&](const std::string& command) { ASSERT_EQ(shell("cd '" + dir + "' && " + command), 0); };
  EXPECT_EQ(find_host_name(dir, "OLD.TXT"), "Old.Txt");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(find_host_name(dir, "old.txt"), "Old.Txt");
  EXPECT_EQ(reads, 1);  // nothing changed: the kept listing serves, with or without inotify
  for (int i = 0; i < 20; ++i) {
    std::string n = std::to_string(i);
    write_file(dir + "/OWN" + n, "");  // this program's own change, then at once another's
    other("touch new" + n + ".dat && mv Old.Txt oLD.tXT && mv oLD.tXT Old.Txt");
    EXPECT_EQ(find_host_name(dir, "NEW" + n + ".DAT"), "new" + n + ".dat");
    other("rm new" + n + ".dat && touch New" + n + ".Dat");
    EXPECT_EQ(find_host_name(dir, "NEW" + n + ".DAT"), "New" + n + ".Dat");
    EXPECT_EQ(find_host_name(dir, "old.txt"), "Old.Txt");
    other("rm New" + n + ".Dat");
    EXPECT_EQ(find_host_name(dir, "NEW" + n + ".DAT"), "");
  }
  // another directory put in its place
  other("cd .. && mv dir gone && mkdir dir && touch dir/fresh.txt");
  EXPECT_EQ(find_host_name(dir, "OLD.TXT"), "");
  EXPECT_EQ(find_host_name(dir, "FRESH.TXT"), "fresh.txt");
  int before = reads;
  EXPECT_EQ(top_level_dot_name(dir), "");
  if (directory_changes_followed()) {
    EXPECT_EQ(reads, before);  // the dot-name check uses the kept listing too
  }
  other("touch .hidden");
  EXPECT_EQ(top_level_dot_name(dir), ".hidden");
}

// One listing of the host directory serves the whole job: the check of the
// tree and every name looked up in it, with 100,000 names there.
TEST(HostDirectory, IsListedOncePerJob) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir root;
  make_dirs(root / "c/CV30");
  make_dirs(root / "a");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  for (int i = 0; i < 100000; ++i) {
    int fd = open((root / ("c/CV30/F" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  std::string fake = fake_arj_dir(root);
  std::string host = std::filesystem::canonical(root / "c/CV30").string();
  // strace follows keepsake alone (not arj): each pass over the host
  // directory ends with the getdents64 that returns 0 (LeakSanitizer, in a
  // sanitizer build, cannot work under ptrace)
  std::string out;
  ASSERT_EQ(shell("cd " + root.path() + " && printf 'Y' | env PATH=" + fake +
                      ":$PATH ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -y -e trace=getdents64 -o " +
                      (root / "trace") + " " + keepsake(root) + " 'C:\\CV30' A 1440",
                  &out),
            0)
      << out;
  std::istringstream trace(read_file(root / "trace"));
  int passes = 0, calls = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.find("getdents64(") == std::string::npos || line.find("<" + host + ">") == std::string::npos) continue;
    ++calls;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++passes;
  }
  EXPECT_EQ(passes, 1) << calls << " getdents64 calls on " << host;
}
