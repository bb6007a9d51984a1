// keepsake --list and --check on real sets made by the real program with
// the real arj: what the set holds, line by line against the tree it came
// from, and whether it is whole, with the status and arj's reason when not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/arj/arj_report.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
struct Outcome {
  int status;
  std::string out, err;
};

// Every name below dir with its kind, size and mtime: what "nothing was
// written" is checked against.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    lstat(e.path().c_str(), &st);
    m[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return m;
}

// A host tree C:\CV30 whose set needs three 360K volumes, backed up once
// by the real program onto a floppy directory; every test copies the set
// onto a drive of its own.
struct MadeSet {
  TempDir root;
  std::string host = root / "c/CV30", made = root / "made";
  std::vector<std::string> expected;  // the --list lines of the tree, sorted
  std::string summary;
  bool ok = false;

  MadeSet() {
    make_dirs(root / "c/UTIL");
    make_dirs(host + "/DATA/SUB");
    make_dirs(host + "/EMPTY");
    make_dirs(made);
    random_file(host + "/DATA/LEDGER.DAT", 800 * 1000, 21);
    write_file(host + "/DATA/SUB/NOTE.TXT", "note\r\n");
    write_file(host + "/Two words.txt", "x");
    write_file(host + "/CAF\xc3\x89.TXT", "caf\xc3\xa9");
    write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
    set_mtime(host + "/DATA/LEDGER.DAT", "2026-03-04 05:06:07");
    set_mtime(host + "/DATA/SUB/NOTE.TXT", "1999-12-31 23:59:59");
    set_mtime(host + "/Two words.txt", "2003-02-01 00:00:01");
    set_mtime(host + "/CAF\xc3\x89.TXT", "2011-11-11 11:11:11");
    set_mtime(host + "/EMPTY", "2001-01-01 01:01:01");
    set_mtime(host + "/DATA/SUB", "2002-02-02 02:02:02");
    set_mtime(host + "/DATA", "2004-04-04 04:04:04");
    std::string cmd = "cd " + (root / "c/UTIL") + " && printf 'Yy\\ny\\ny\\ny\\n' | " + KEEPSAKE_BINARY +
                      " --drive C=" + (root / "c") + " --drive A=" + made + " 'C:\\CV30' A 360 >/dev/null 2>&1";
    if (shell(cmd) != 0) return;
    // what --list must say: every file and directory of the tree but the log
    unsigned long long total = 0;
    int files = 0, dirs = 0;
    std::string newest;
    for (auto& e : fs::recursive_directory_iterator(host)) {
      std::string rel = e.path().lexically_relative(host).string();
      if (rel == "KEEPSAKE.LOG") continue;
      std::replace(rel.begin(), rel.end(), '/', '\\');
      struct stat st {};
      lstat(e.path().c_str(), &st);
      std::string date = local_time(st.st_mtime);
      char size[32];
      if (S_ISDIR(st.st_mode)) {
        std::snprintf(size, sizeof size, "%12s", "<DIR>");
        ++dirs;
      } else {
        std::snprintf(size, sizeof size, "%12lld", static_cast<long long>(st.st_size));
        total += static_cast<unsigned long long>(st.st_size);
        ++files;
      }
      expected.push_back(date + "  " + size + "  " + rel);
      newest = std::max(newest, date);
    }
    std::sort(expected.begin(), expected.end());
    summary = std::to_string(files + dirs) + " entries (" + std::to_string(files) + " files, " + std::to_string(dirs) +
              " directories), " + std::to_string(total) + " bytes, 3 volumes, newest " + newest;
    ok = fs::exists(made + "/keepsake.002") && !fs::exists(made + "/keepsake.003");
  }
};

std::unique_ptr<MadeSet> g_set;

void write_at(const std::string& path, off_t offset, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
  close(fd);
}

bool same_name(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

class InspectTest : public HeadlessTest {
 protected:
  static void SetUpTestSuite() {
    if (arj_installed()) g_set = std::make_unique<MadeSet>();
  }
  static void TearDownTestSuite() { g_set.reset(); }
  void SetUp() override {
    SKIP_WITHOUT_ARJ();
    ASSERT_TRUE(g_set && g_set->ok) << "the real program did not make a three-volume set";
    make_dirs(drive);
    make_dirs(cwd);
    for (const char* v : {"keepsake.000", "keepsake.001", "keepsake.002"})
      fs::copy_file(g_set->made + "/" + v, drive + "/" + v);
  }
  // keepsake OPTION A with A: mapped to the test's drive, from an empty
  // working directory; standard output and standard error apart.
  Outcome keepsake(const std::string& option, const std::string& input = "/dev/null", const std::string& env = "") {
    Outcome r{};
    std::string err = scratch / "stderr";
    r.status = shell("cd " + cwd + " && { " + env + " timeout 60 " + KEEPSAKE_BINARY + " --drive A=" + drive + " " +
                         option + " <" + input + " 2>" + err + "; }",
                     &r.out);
    r.err = read_file(err);
    return r;
  }
  TempDir root, scratch;  // the drive and where it runs; what the test keeps
  std::string drive = root / "a", cwd = root / "cwd";
};

void expect_listing(const std::vector<std::string>& got_lines, const std::vector<std::string>& want,
                    const std::string& summary) {
  ASSERT_FALSE(got_lines.empty());
  std::vector<std::string> entries(got_lines.begin(), got_lines.end() - 1);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, want);
  EXPECT_EQ(got_lines.back(), summary);
}
}  // namespace

TEST_F(InspectTest, ListsEveryEntryOfAThreeVolumeSetAsTheTreeHadIt) {
  auto before = snapshot(g_set->root.path());
  Outcome r = keepsake("--list A", "/dev/null", "LC_ALL=C.UTF-8");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  expect_listing(lines_of(r.out), g_set->expected, g_set->summary);
  // the lower-case letter and the colon name the same drive
  EXPECT_EQ(keepsake("--list a:", "/dev/null", "LC_ALL=C.UTF-8").out, r.out);
  // in a locale without the letter, its bytes are shown escaped
  Outcome ascii = keepsake("--list A", "/dev/null", "LC_ALL=C");
  EXPECT_EQ(ascii.status, 0);
  EXPECT_EQ(ascii.out.find("\xc3"), std::string::npos);
  EXPECT_NE(ascii.out.find("  CAF$'\\303\\211'.TXT\n"), std::string::npos) << ascii.out;
  // nothing was written: not in the tree, the log, the drive, nor where it ran
  EXPECT_EQ(snapshot(g_set->root.path()), before);
  EXPECT_TRUE(fs::is_empty(cwd));
}

TEST_F(InspectTest, ChecksTheWholeSetAndNamesWhatIsWrongWithADamagedOne) {
  const std::string v0 = drive + "/keepsake.000", v1 = drive + "/keepsake.001", v2 = drive + "/keepsake.002";
  struct Case {
    const char* name;
    std::function<void()> damage;
    int status;
    const char* line;
    int list_status;  // --list reads the headers only, not the data
  } cases[] = {
      {"whole", [] {}, 0, "The set on A: is whole (3 volumes, 7 entries tested).", 0},
      {"corrupted", [&] { write_at(v1, 200000, "ZZZZ"); }, 21,
       "The set on A: is damaged: \"CRC error!\" (DATA\\LEDGER.DAT, in A:\\keepsake.001).", 0},
      {"truncated", [&] { fs::resize_file(v1, 200000); }, 21,
       "The set on A: is damaged: \"Can't read file or unexpected end of file\" (DATA\\LEDGER.DAT, in "
       "A:\\keepsake.001).",
       21},
      {"bad header", [&] { write_at(v1, 40, "ZZZZ"); }, 21, "The set on A: is damaged: \"Bad header\" (A:\\keepsake.001).",
       21},
      {"last volume missing", [&] { fs::remove(v2); }, 22,
       "The set on A: is not whole: A:\\keepsake.002 is missing (\"Can't open A:\\keepsake.002\").", 22},
      {"middle volume missing", [&] { fs::remove(v1); }, 22,
       "The set on A: is not whole: A:\\keepsake.001 is missing (\"Can't open A:\\keepsake.001\").", 22},
      {"first volume missing", [&] { fs::remove(v0); }, 22,
       "The set on A: is not whole: A:\\keepsake.000 is missing.", 22},
      // a later volume of an older, longer set: whole, and said
      {"stale later volume", [&] { fs::copy_file(v2, drive + "/keepsake.003"); }, 0,
       "The set on A: is whole (3 volumes, 7 entries tested); A:\\keepsake.003 on the drive is not part of it.", 0},
      {"not an archive", [&] { write_file(v0, "not an archive"); }, 21,
       "The set on A: is damaged: \"A:\\keepsake.000 is not an ARJ archive\".", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* v : {"keepsake.000", "keepsake.001", "keepsake.002"})
      fs::copy_file(g_set->made + "/" + v, drive + "/" + v, fs::copy_options::overwrite_existing);
    c.damage();
    auto before = snapshot(root.path());
    Outcome check = keepsake("--check A");
    EXPECT_EQ(check.status, c.status) << check.out << check.err;
    EXPECT_EQ(check.out, std::string(c.line) + "\n");
    EXPECT_EQ(check.err, "");
    Outcome list = keepsake("--list A");
    EXPECT_EQ(list.status, c.list_status) << list.err;
    // a damaged set is listed as far as it can be read, and the reason follows
    if (c.list_status != 0) {
      EXPECT_NE(list.err.find("keepsake: The set on A: is "), std::string::npos) << list.err;
      if (fs::exists(v0)) {
        EXPECT_NE(list.out.find(" volume"), std::string::npos) << list.out;
      }
    }
    EXPECT_EQ(snapshot(root.path()), before);
    EXPECT_TRUE(fs::is_empty(cwd));
    for (auto& e : fs::directory_iterator(drive)) fs::remove(e.path());
  }
}

TEST_F(InspectTest, TheDriveMappingsOfEveryRunApply) {
  write_file(scratch / "dosbox.conf", "[autoexec]\nmount d " + drive + "\n");
  const std::string whole = "The set on %: is whole (3 volumes, 7 entries tested).\n";
  struct Case {
    std::string how;
    char letter;
  } cases[] = {
      {"KEEPSAKE_DRIVE_B=" + drive + " " + KEEPSAKE_BINARY + " --check B", 'B'},
      {std::string(KEEPSAKE_BINARY) + " --dosbox-conf " + (scratch / "dosbox.conf") + " --check d:", 'D'},
      // --drive over the environment
      {"KEEPSAKE_DRIVE_E=/nonexistent " + std::string(KEEPSAKE_BINARY) + " --drive E=" + drive + " --check E", 'E'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::string out;
    EXPECT_EQ(shell("cd " + cwd + " && " + c.how + " </dev/null", &out), 0);
    std::string want = whole;
    want[want.find('%')] = c.letter;
    EXPECT_EQ(out, want);
  }
}

TEST_F(InspectTest, AFileCutShortByAMissingVolumeIsMarked) {
  fs::remove(drive + "/keepsake.002");
  Outcome r = keepsake("--list A");
  EXPECT_EQ(r.status, 22);
  // LEDGER.DAT goes on to the missing volume: what is read of it ends in '+'
  bool marked = false;
  for (const std::string& l : lines_of(r.out))
    if (l.find("  DATA\\LEDGER.DAT") != std::string::npos) marked = l.find("+  DATA") != std::string::npos;
  EXPECT_TRUE(marked) << r.out;
  EXPECT_NE(r.out.find(", 2 volumes, "), std::string::npos) << r.out;
}

TEST_F(InspectTest, NoSetOnTheDrive) {
  for (auto& e : fs::directory_iterator(drive)) fs::remove(e.path());
  write_file(drive + "/keepsake.txt", "not a volume");
  Outcome check = keepsake("--check A");
  EXPECT_EQ(check.status, 20);
  EXPECT_EQ(check.out, "There is no set on A: (no keepsake.000 in A:\\).\n");
  Outcome list = keepsake("--list A");
  EXPECT_EQ(list.status, 20);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(list.err, "keepsake: There is no set on A: (no keepsake.000 in A:\\).\n");
  // a drive that is not mapped holds no set either
  Outcome unmapped = keepsake("--check Q", "/dev/null", "KEEPSAKE_DRIVE_Q=");
  EXPECT_EQ(unmapped.status, 20);
  EXPECT_EQ(unmapped.out, "There is no set on Q: (drive Q: is not mapped).\n");
}

TEST_F(InspectTest, RefusedWhileAJobHoldsTheDrive) {
  // a backup holds the lock on the drive's root while it writes the set
  int fd = open(drive.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  for (const char* option : {"--check A", "--list A"}) {
    SCOPED_TRACE(option);
    Outcome r = keepsake(option);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keepsake: another keepsake job is using A:; nothing was changed\n");
  }
  close(fd);
  EXPECT_EQ(keepsake("--check A").status, 0);
}

// A real backup onto A:, waiting at arj's volume prompt with the set half
// written: --check and --list are refused until it has ended.
TEST_F(InspectTest, RefusedWhileARealBackupWaitsAtItsVolumePrompt) {
  for (auto& e : fs::directory_iterator(drive)) fs::remove(e.path());
  make_dirs(root / "c/CV30");
  random_file(root / "c/CV30/BIG.DAT", 800 * 1000, 5);
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  std::string fifo = scratch / "answers", job_out = scratch / "job", check_out = scratch / "during";
  std::string keepsake_a = std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c") + " --drive A=" + drive;
  std::string script =
      "cd " + cwd + " && mkfifo " + fifo + " && { " + keepsake_a + " 'C:\\CV30' A 360 <" + fifo + " >" + job_out +
      " 2>&1 & } && exec 3>" + fifo + " && job=$! && printf Y >&3 &&"
      " i=0; until grep -q 'OK to process next volume (1)?' " + job_out + "; do"
      "  i=$((i+1)); [ $i -gt 300 ] && exit 99; sleep 0.05; done;"
      " " + keepsake_a + " --check A </dev/null >" + check_out + " 2>&1; echo \"check $?\" >>" + check_out + ";"
      " " + keepsake_a + " --list A </dev/null >>" + check_out + " 2>&1; echo \"list $?\" >>" + check_out + ";"
      " printf 'y\\ny\\n' >&3; exec 3>&-; wait $job";
  write_file(scratch / "job.sh", script);
  EXPECT_EQ(shell("bash " + (scratch / "job.sh")), 0) << read_file(job_out);
  EXPECT_EQ(read_file(check_out),
            "keepsake: another keepsake job is using A:; nothing was changed\ncheck 5\n"
            "keepsake: another keepsake job is using A:; nothing was changed\nlist 5\n");
  Outcome after = keepsake("--check A");
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(after.out, "The set on A: is whole (3 volumes, 1 entry tested).\n");
}

TEST_F(InspectTest, RefusesAnythingButARegularFileAtAVolumeName) {
  struct Case {
    const char* kind;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a link", [&](const std::string& p) { fs::create_symlink(g_set->made + "/keepsake.000", p); }},
      {"a directory", [](const std::string& p) { make_dirs(p); }},
  };
  for (const Case& c : cases) {
    for (const char* name : {"keepsake.000", "KEEPSAKE.001"}) {
      SCOPED_TRACE(std::string(c.kind) + " at " + name);
      for (auto& e : fs::directory_iterator(drive)) fs::remove_all(e.path());
      for (const char* v : {"keepsake.000", "keepsake.001", "keepsake.002"})
        if (!same_name(v, name)) fs::copy_file(g_set->made + "/" + v, drive + "/" + v);
      c.plant(drive + "/" + name);
      std::string line = std::string("The set on A: cannot be read: A:\\") + name + " is " + c.kind +
                         ", not a volume of a set.";
      Outcome check = keepsake("--check A");  // at once: the timeout would say 124
      EXPECT_EQ(check.status, 21);
      EXPECT_EQ(check.out, line + "\n");
      Outcome list = keepsake("--list A");
      EXPECT_EQ(list.status, 21);
      EXPECT_EQ(list.err, "keepsake: " + line + "\n");
    }
  }
}

// One disk at a time: only the volume in the drive is there, arj asks for
// the next one, and the question is answered on standard input once the
// disk is changed.
TEST_F(InspectTest, AsksForEachDiskWhenTheVolumesComeOneAtATime) {
  std::string store = root / "store";
  make_dirs(store);
  for (const char* v : {"keepsake.001", "keepsake.002"}) fs::rename(drive + "/" + v, store + "/" + v);
  std::string err = scratch / "stderr", out = scratch / "stdout";
  std::string script =
      "cd " + cwd + " && mkfifo " + (root / "answers") + " && { " + KEEPSAKE_BINARY + " --drive A=" + drive +
      " --check A <" + (root / "answers") + " >" + out + " 2>" + err + " & } && exec 3>" + (root / "answers") +
      " && for n in 1 2; do"
      "  i=0; until grep -q \"OK to process next volume ($n)? \" " + err + "; do"
      "    i=$((i+1)); [ $i -gt 300 ] && exit 99; sleep 0.05; done;"
      "  rm " + drive + "/keepsake.*; mv " + store + "/keepsake.00$n " + drive + "/; echo y >&3;"
      " done; exec 3>&-; wait $!";
  int status = shell("bash -c '" + script + "'");
  EXPECT_EQ(status, 0) << read_file(err);
  EXPECT_EQ(read_file(out), "The set on A: is whole (3 volumes, 7 entries tested).\n");
}

// SIGTERM while arj waits at its volume prompt: passed on to arj, which
// ends, and keepsake ends by the same signal, arj gone with it.
TEST_F(InspectTest, ATerminationAtTheVolumePromptEndsArjAndTheProgram) {
  fs::remove(drive + "/keepsake.001");
  fs::remove(drive + "/keepsake.002");
  std::string err = scratch / "stderr", out = scratch / "stdout", fifo = scratch / "answers";
  std::string script =
      "cd " + cwd + " && mkfifo " + fifo + " && { " + KEEPSAKE_BINARY + " --drive A=" + drive + " --check A <" + fifo +
      " >" + out + " 2>" + err + " & } && exec 3>" + fifo + " && pid=$! &&"
      " i=0; until grep -q 'OK to process next volume (1)? ' " + err + "; do"
      "  i=$((i+1)); [ $i -gt 300 ] && exit 99; sleep 0.05; done;"
      " arj=$(cat /proc/$pid/task/$pid/children); [ -n \"$arj\" ] || exit 98;"
      " kill -TERM $pid; wait $pid; rc=$?;"
      " i=0; while kill -0 $arj 2>/dev/null; do i=$((i+1)); [ $i -gt 100 ] && exit 97; sleep 0.05; done; exit $rc";
  write_file(scratch / "term.sh", script);
  EXPECT_EQ(shell("bash " + (scratch / "term.sh")), 128 + 15) << read_file(err);
  EXPECT_EQ(read_file(out), "");
  EXPECT_TRUE(fs::is_empty(cwd));
}

TEST(ArjReport, ReadsCarriageReturnsAndBellsAsArjsTerminalOutput) {
  // arj on a terminal: CR LF line ends, a BEL before its question
  ArjReport r = read_arj_report(
      "Processing archive: /a/keepsake.000\r\n001) X.TXT\r\n 11 UNIX  3  3 1.000 99-01-02 03:04:05 -rw-r--r-- ---  +0 >\r\n"
      "\aOK to process next volume (1)? Processing archive: /a/keepsake.001\r\n001) X.TXT\r\n"
      " 11 UNIX  4  4 1.000 99-01-02 03:04:05 -rw-r--r-- ---  +0 <\r\n");
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].path, "X.TXT");
  EXPECT_EQ(r.entries[0].size, 7u);
  EXPECT_EQ(r.entries[0].date, "1999-01-02 03:04:05");
  EXPECT_FALSE(r.entries[0].cut_short);
  EXPECT_EQ(r.volumes.size(), 2u);
  EXPECT_FALSE(r.ended_at_prompt);
  // a CR inside a word is dropped, as on the way in: found by the fuzzer
  EXPECT_EQ(read_arj_report("Processing archiv\r\r\re: /a/keepsake.000\n").volumes.size(), 1u);
}

TEST(ArjReport, EntriesWhateverTheirNamesAndTheHostThatMadeThem) {
  ArjReport r = read_arj_report(
      "Processing archive: /a/keepsake.000\n"
      "001) OLD/VMS.DAT\n 11 VAX VMS   10   8 0.800 95-01-02 03:04:05 -rw-r--r-- ---  +1  \n"
      "                                   DTA   95-01-02 03:04:05\n"
      "002) TWO\nLINES.TXT\n 11 UNIX   2   2 1.000 26-01-02 03:04:05 -rw-r--r-- ---  +0  \n"
      "003) 12) LOOKS LIKE A NUMBER\n 11 UNIX   3   3 1.000 26-01-02 03:04:06 drwxr-xr-x ---  +0  \n");
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].path, "OLD/VMS.DAT");
  EXPECT_EQ(r.entries[0].size, 10u);
  EXPECT_EQ(r.entries[0].date, "1995-01-02 03:04:05");
  EXPECT_EQ(r.entries[1].path, "TWO\nLINES.TXT");
  EXPECT_EQ(r.entries[2].path, "12) LOOKS LIKE A NUMBER");
  EXPECT_TRUE(r.entries[2].directory);
  // figures that never come do not swallow the entries after them
  r = read_arj_report("001) A\n 11 UNIX broken\n002) B\n 11 UNIX   1   1 1.000 26-01-02 03:04:05 -rw-r--r-- ---  +0  \n");
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].path, "B");
}

// arj's -2k1 dates: two digits for 1970 to 2069, three from 2070 on (a
// Unix timestamp reaches 2106, a DOS date 2107).
TEST(ArjReport, DatesWithTheirCentury) {
  const char* const rows[][2] = {
      {"70-01-01", "1970-01-01"}, {"79-12-31", "1979-12-31"}, {"80-01-01", "1980-01-01"}, {"99-12-31", "1999-12-31"},
      {"00-01-01", "2000-01-01"}, {"38-01-19", "2038-01-19"}, {"69-12-31", "2069-12-31"}, {"070-01-01", "2070-01-01"},
      {"090-06-15", "2090-06-15"}, {"106-02-07", "2106-02-07"},
  };
  for (auto& row : rows) EXPECT_EQ(arj_date_time(row[0], "10:18:59"), std::string(row[1]) + " 10:18:59") << row[0];
  for (auto bad : {"26-12-2", "26/12/25", "2a-12-25", "0900-06-15", "09-006-15", "069-01-01", "200-01-01"})
    EXPECT_EQ(arj_date_time(bad, "10:18:59"), "") << bad;
  EXPECT_EQ(arj_date_time("26-12-25", "10-18-59"), "");
  // a year of three digits follows the ratio without a blank
  ArjReport r = read_arj_report(
      "001) Y2090.TXT\n 11 UNIX              5          5 1.000090-06-15 12:34:56 -rw-r--r-- ---  +0  \n"
      "002) Y1970.TXT\n 11 UNIX              5          5 1.000 70-06-15 12:34:56 -rw-r--r-- ---  +0  \n");
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].date, "2090-06-15 12:34:56");
  EXPECT_EQ(r.entries[0].size, 5u);
  EXPECT_EQ(r.entries[1].date, "1970-06-15 12:34:56");
}

// With the volume's names from its headers, a name that holds lines like
// arj's own is one entry, and the lines after it are arj's.
TEST(ArjReport, NamesFromTheHeadersEndWhereTheyEnd) {
  const std::string forged = "F\n 11 UNIX  999999  999999 1.000 99-01-01 00:00:00 -rw-r--r-- ---  +0  \n002) GHOST.TXT";
  const std::string out = "Processing archive: /a/keepsake.000\n001) " + forged +
                          "\n 11 UNIX   6   6 1.000 26-01-02 03:04:05 -rw-r--r-- ---  +0  \n"
                          "002) CR\rLF.TXT\n 11 UNIX   2   2 1.000 26-01-02 03:04:06 -rw-r--r-- ---  +0  \n";
  std::vector<AnnouncedVolume> volumes(1);
  volumes[0].line_at = 0;
  volumes[0].read = true;
  volumes[0].names = {{forged, ""}, {"CR\rLF.TXT", ""}};
  ArjReport r = read_arj_report(out, &volumes);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].path, forged);
  EXPECT_EQ(r.entries[0].size, 6u);
  EXPECT_EQ(r.entries[0].date, "2026-01-02 03:04:05");
  EXPECT_EQ(r.entries[1].path, "CR\rLF.TXT");
  EXPECT_EQ(r.unsure_name, "");
  // the announcing line found elsewhere (a name imitating it): the listing
  // is read as arj's lines alone would have it, and is unsure from the
  // first name not found
  volumes[0].line_at = 5;
  r = read_arj_report(out, &volumes);
  EXPECT_EQ(r.entries.size(), 3u);  // F, GHOST.TXT, CR\rLF.TXT (without its CR)
  EXPECT_EQ(r.unsure_name, "F");
  EXPECT_EQ(r.unsure_volume, "/a/keepsake.000");
  // a volume's comment in arj's listing is passed over as it is: lines
  // in it are not entries
  std::string comment = "001) F\n 11 UNIX   9   9 1.000 26-01-02 03:04:05 -rw-r--r-- ---  +0  \n";
  volumes[0] = {0, true, comment, {{"F", ""}, {"CR\rLF.TXT", "an entry's comment\nof two lines"}}};
  r = read_arj_report("Processing archive: /a/keepsake.000\nArchive created: 2026-01-02 03:04:05\n" + comment +
                          "Sequence/Pathname/Comment/Chapters\n001) F\n 11 UNIX   6   6 1.000 26-01-02 03:04:05 "
                          "-rw-r--r-- ---  +0  \n002) CR\rLF.TXT\nan entry's comment\nof two lines\n"
                          " 11 UNIX   2   2 1.000 26-01-02 03:04:06 -rw-r--r-- ---  +0  \n",
                      &volumes);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].size, 6u);
  EXPECT_EQ(r.entries[1].path, "CR\rLF.TXT");
  EXPECT_EQ(r.unsure_name, "");
}

TEST(InspectOptions, OneDriveLetterAndNothingElse) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--list 1", 2, "keepsake: --list takes a drive letter (A or A:): 1\n"},
      {"--check AB", 2, "keepsake: --check takes a drive letter (A or A:): AB\n"},
      {"--list A --check A", 2, "keepsake: --check cannot go with --list\n"},
      {"--check A 'C:\\CV30' A 1440", 2, "keepsake: --check takes no arguments after the options: C:\\CV30 A 1440\n"},
      {"--list", 2, "option '--list' requires an argument\n"},
      {"--list A --help", 0, "Usage: keepsake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(shell(std::string(KEEPSAKE_BINARY) + " " + c.args + " </dev/null", &out), c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// A backup killed half way: --check says what state it left, checks what
// the root holds, and leaves the drive as it is for the next job to put
// right.
TEST_F(InspectTest, AKilledBackupsStateIsNamedAsSuch) {
  struct Row {
    const char* what;
    bool whole_at_root;
    const char* says;
  };
  const Row rows[] = {
      {"killed while arj wrote: half a new set beside the root", true, "stopped before its new set was whole"},
      {"killed as its marked set came in", false, "finishes putting it in place"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (auto& e : fs::directory_iterator(drive)) fs::remove_all(e.path());
    for (const char* v : {"keepsake.000", "keepsake.001", "keepsake.002"})
      fs::copy_file(g_set->made + "/" + v, drive + "/" + v);
    make_dirs(drive + "/KEEPSAKE.NEW");
    chmod((drive + "/KEEPSAKE.NEW").c_str(), 0700);
    if (row.whole_at_root) {
      fs::copy_file(g_set->made + "/keepsake.000", drive + "/KEEPSAKE.NEW/keepsake.000");
    } else {
      make_dirs(drive + "/KEEPSAKE.OLD");
      chmod((drive + "/KEEPSAKE.OLD").c_str(), 0700);
      for (const char* v : {"keepsake.001", "keepsake.002"}) {
        fs::rename(drive + "/" + v, drive + "/KEEPSAKE.OLD/" + v);
        fs::copy_file(g_set->made + "/" + v, drive + "/KEEPSAKE.NEW/" + v);
      }
      write_file(drive + "/KEEPSAKE.NEW/READY", "");
    }
    auto before = snapshot(drive);
    Outcome check = keepsake("--check A");
    EXPECT_EQ(check.status == 0, row.whole_at_root) << check.out << check.err;
    EXPECT_NE(check.err.find(row.says), std::string::npos) << check.err;
    EXPECT_EQ(snapshot(drive), before);  // nothing moved: --check writes nothing
  }
}

// A set of 400 entries of 1,000 bytes each on one volume, made by the
// real program, and --list of it under strace (every process).
class InspectCost : public HeadlessTest {
 protected:
  TempDir root;
  std::string drives = " --drive C=" + (root / "c") + " --drive A=" + (root / "a");
  std::string listing, trace;
  void SetUp() override {
    SKIP_WITHOUT_ARJ();
    if (shell("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
    make_dirs(root / "c/UTIL");
    make_dirs(root / "a");
    for (int d = 0; d < 4; ++d) {
      make_dirs(root / ("c/CV30/D" + std::to_string(d)));
      for (int f = 0; f < 100; ++f)
        random_file(root / ("c/CV30/D" + std::to_string(d) + "/F" + std::to_string(f) + ".DAT"), 1000,
                    static_cast<unsigned>(d * 100 + f));
    }
    write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
    ASSERT_EQ(shell("cd " + (root / "c/UTIL") + " && printf 'Y' | " + KEEPSAKE_BINARY + drives +
                    " 'C:\\CV30' A 1440 >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(fs::exists(root / "a/keepsake.000"));
    ASSERT_FALSE(fs::exists(root / "a/keepsake.001"));
    trace = root / "trace";
    // (the leak check does not work under ptrace: left out of the traced run)
    ASSERT_EQ(shell("ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0 strace -f -qq -y -e trace=pread64,write -o " + trace +
                    " " + KEEPSAKE_BINARY + drives + " --list A >" + (root / "listing") + " 2>&1"),
              0)
        << read_file(root / "listing");
    listing = read_file(root / "listing");
    ASSERT_NE(listing.find("404 entries (400 files, 4 directories)"), std::string::npos) << listing;
  }
  // the traced calls of name whose line holds what
  size_t calls(const std::string& name, const std::string& what) {
    std::istringstream lines(read_file(trace));
    size_t n = 0;
    for (std::string line; std::getline(lines, line);)
      if (line.find(" " + name + "(") != std::string::npos && line.find(what) != std::string::npos) ++n;
    return n;
  }
};

// --list reads the names in a volume's headers with a read or two of the
// volume, not one read per header (which cost more than arj's own listing
// of it). arj's own reads of it are read, never pread.
TEST_F(InspectCost, ListReadsEachVolumesHeadersInOneOrTwoReads) {
  size_t reads = calls("pread64", "keepsake.000>");
  EXPECT_GE(reads, 1u) << "the headers were not read at all";
  EXPECT_LE(reads, 2u);
}

// arj, which makes its output unbuffered and writes a few bytes at a time
// (each write into the pipe costing it more than the listing costs into
// /dev/null), writes its listing into the pipe a line at a time: its
// 404 entries take four lines each.
TEST_F(InspectCost, ArjWritesItsListingALineAtATime) {
  size_t arj_writes = calls("write", "write(1<pipe:");
  EXPECT_GE(arj_writes, 404u * 4) << "arj wrote its listing elsewhere";
  EXPECT_LE(arj_writes, 404u * 4 + 40) << arj_writes;
}

// The arj that --check runs gets the line module before whatever the
// user preloads, which it keeps (after it).
TEST_F(InspectTest, ArjGetsTheLineModuleAndKeepsTheUsersPreload) {
  std::string bin = scratch / "bin", seen = scratch / "preload";
  make_dirs(bin);
  write_file(bin + "/arj", "#!/bin/sh\nprintf '%s' \"$LD_PRELOAD\" > " + seen + "\n");
  chmod((bin + "/arj").c_str(), 0755);
  std::string user = "/lib/x86_64-linux-gnu/libm.so.6";
  if (!fs::exists(user)) GTEST_SKIP() << user << " is not there to preload";
  // (AddressSanitizer's runtime, where the program has it, must come first
  // among the libraries loaded, and would stop at the user's preload)
  keepsake("--check A", "/dev/null",
           "PATH=" + bin + ":$PATH ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 LD_PRELOAD=" + user);
  std::string module = fs::canonical(fs::path(KEEPSAKE_BINARY).parent_path()).string() + "/keepsake-arj-lines.so";
  EXPECT_EQ(read_file(seen), module + ":" + user);
  keepsake("--check A", "/dev/null", "PATH=" + bin + ":$PATH");
  EXPECT_EQ(read_file(seen), module);
}
