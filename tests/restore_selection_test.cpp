// keepsake --restore from the command line with the real program and the
// real arj: one file or a pattern back, an overwrite rule, unattended runs
// (--yes, volume answers piped, a cron-like environment, a systemd timer),
// and --list of the same selection.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "needs_arj.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
struct Ran {
  int status = -1;
  std::string out, err;
};

// The host tree C:\CV30 and its set on A:, made by the real program.
class RestoreSelection : public HeadlessTest {
 protected:
  TempDir root;
  std::string host = root / "c/CV30";

  void SetUp() override {
    SKIP_WITHOUT_ARJ();
    make_dirs(root / "c/UTIL");
    make_dirs(root / "a");
    make_dirs(host + "/DATA/SUB");
    for (const char* f : {"DATA/A.DAT", "DATA/B.DAT", "DATA/N.TXT", "DATA/SUB/S.DAT", "TOP.DAT", "CV.INI"}) {
      write_file(host + "/" + f, std::string("set copy of ") + f);
      set_mtime(host + "/" + f, "2020-06-01 12:00:00");
    }
  }

  // The program with C: and A: mapped, from C:\UTIL; input on standard
  // input, standard output and standard error apart.
  Ran keepsake_run(const std::string& args, const std::string& input = "/dev/null", const std::string& env = "") {
    Ran r;
    std::string err = root / "stderr";
    r.status = shell("cd " + (root / "c/UTIL") + " && { " + env + " timeout 120 " + keepsake(root) + " " + args + " <" +
                         input + " 2>" + err + "; }",
                     &r.out);
    r.err = read_file(err);
    return r;
  }
  void back_up(const std::string& size = "1440") {
    write_file(root / "key", "Y");
    Ran r = keepsake_run("'C:\\CV30' A " + size, root / "key");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(exists(root / "a/keepsake.000"));
  }
};

// The regular files below dir, relative, but the job's own log and probe.
std::set<std::string> files_below(const std::string& dir) {
  std::set<std::string> s;
  if (!fs::exists(dir)) return s;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_regular_file() && rel != "KEEPSAKE.LOG" && rel != "TEST.TMP") s.insert(rel);
  }
  return s;
}

struct Identity {
  ino_t ino;
  time_t mtime;
  long nsec;
  bool operator==(const Identity&) const = default;
};
std::map<std::string, Identity> identities(const std::string& dir) {
  std::map<std::string, Identity> m;
  for (const std::string& rel : files_below(dir)) {
    struct stat st {};
    lstat((dir + "/" + rel).c_str(), &st);
    m[rel] = {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  }
  return m;
}
}  // namespace

TEST_F(RestoreSelection, OneDeletedFileComesBackAndNothingElseIsTouched) {
  back_up();
  fs::remove(host + "/DATA/B.DAT");
  auto before = identities(host);
  Ran r = keepsake_run("--yes --restore A 'C:\\CV30' 'DATA\\B.DAT'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(host + "/DATA/B.DAT"), "set copy of DATA/B.DAT");
  struct stat st {};
  ASSERT_EQ(stat((host + "/DATA/B.DAT").c_str(), &st), 0);
  EXPECT_EQ(local_time(st.st_mtime), "2020-06-01 12:00:00");
  auto after = identities(host);
  after.erase("DATA/B.DAT");
  EXPECT_EQ(before, after) << "another file was replaced or touched";
  EXPECT_NE(r.err.find("1 file restored, 0 files left as they were, 0 files refused"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Overwrite?"), std::string::npos) << "no question: nothing else was extracted";
  EXPECT_NE(read_file(host + "/KEEPSAKE.LOG").find("Restore operation was started"), std::string::npos);
}

// Patterns, each restored into a new directory (one the restore makes).
TEST_F(RestoreSelection, PatternsSelectAsArjMatchesAndOneMatchingNothingIsNamed) {
  back_up();
  struct Case {
    std::string patterns;
    std::set<std::string> want;
    int status;
    std::string named;  // a pattern named as matching nothing
  };
  const Case cases[] = {
      {"'DATA\\*.DAT'", {"DATA/A.DAT", "DATA/B.DAT"}, 0, ""},
      {"'data\\*.dat'", {"DATA/A.DAT", "DATA/B.DAT"}, 0, ""},  // DOS names: any case
      {"'*.DAT'", {"DATA/A.DAT", "DATA/B.DAT", "DATA/SUB/S.DAT", "TOP.DAT"}, 0, ""},  // a name in every directory
      {"'DATA\\SUB\\S.DAT' 'NOPE\\*.X'", {"DATA/SUB/S.DAT"}, 10, "NOPE\\*.X"},
      {"'D?TA\\A.DAT'", {}, 10, "D?TA\\A.DAT"},  // arj takes the directory part as it is
      {"NOPE.X", {}, 10, "NOPE.X"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns);
    std::string dir = "NEW" + std::to_string(++n);
    ASSERT_FALSE(exists(root / ("c/" + dir)));
    Ran r = keepsake_run("--yes --restore A 'C:\\" + dir + "' " + c.patterns);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(files_below(root / ("c/" + dir)), c.want);
    if (!c.named.empty()) EXPECT_NE(r.err.find("nothing in the set matches " + c.named), std::string::npos) << r.err;
    else EXPECT_EQ(r.err.find("nothing in the set matches"), std::string::npos) << r.err;
  }
}

TEST_F(RestoreSelection, TheWholeSetIntoANewDirectory) {
  back_up();
  ASSERT_FALSE(exists(root / "c/FRESH"));
  Ran r = keepsake_run("--yes --restore A 'C:\\FRESH'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_below(root / "c/FRESH"), files_below(host));
  EXPECT_EQ(read_file(root / "c/FRESH/DATA/SUB/S.DAT"), "set copy of DATA/SUB/S.DAT");
  EXPECT_NE(r.err.find("6 files restored"), std::string::npos) << r.err;
}

TEST_F(RestoreSelection, EachOverwriteRuleAgainstOlderNewerAndMissingFiles) {
  back_up();
  struct Case {
    const char* option;
    const char* answers;  // to the questions (ask)
    bool older_replaced, newer_replaced;
    const char* counts;
  };
  const Case cases[] = {
      {"--overwrite=older", "", true, false, "2 files restored, 1 file left as they were, 0 files refused"},
      {"--overwrite=never", "", false, false, "1 file restored, 2 files left as they were, 0 files refused"},
      {"--overwrite=always", "", true, true, "3 files restored, 0 files left as they were, 0 files refused"},
      {"--overwrite=ask", "n\nn\n", false, false, "1 file restored, 2 files left as they were, 0 files refused"},
      {"", "y\ny\n", true, true, "3 files restored, 0 files left as they were, 0 files refused"},  // ask is the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.answers);
    write_file(host + "/DATA/A.DAT", "host's older copy");
    set_mtime(host + "/DATA/A.DAT", "2019-01-01 00:00:00");
    write_file(host + "/DATA/B.DAT", "host's newer copy");
    set_mtime(host + "/DATA/B.DAT", "2030-01-01 00:00:00");
    fs::remove(host + "/DATA/N.TXT");
    write_file(root / "answers", c.answers);
    Ran r = keepsake_run(std::string(c.option) + " --yes --restore A 'C:\\CV30' 'DATA\\*.*'", root / "answers");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(host + "/DATA/A.DAT"), c.older_replaced ? "set copy of DATA/A.DAT" : "host's older copy");
    EXPECT_EQ(read_file(host + "/DATA/B.DAT"), c.newer_replaced ? "set copy of DATA/B.DAT" : "host's newer copy");
    EXPECT_EQ(read_file(host + "/DATA/N.TXT"), "set copy of DATA/N.TXT");
    EXPECT_NE(r.err.find(c.counts), std::string::npos) << r.err;
    bool asked = *c.answers != 0;
    EXPECT_EQ(r.out.find("DATA/A.DAT") != std::string::npos && r.out.find("exists, Overwrite?") != std::string::npos,
              asked)
        << r.out;
    EXPECT_EQ(r.out.find("is same or newer, Overwrite?") != std::string::npos, asked) << r.out;
    EXPECT_EQ(read_file(host + "/TOP.DAT"), "set copy of TOP.DAT");
  }
}

TEST_F(RestoreSelection, PipedRestoreWithYesTakesItsVolumeAnswers) {
  random_file(host + "/DATA/LEDGER.DAT", 800 * 1000, 7);
  write_file(root / "key", "Y");
  {
    // a 360K set: three volumes, each next one asked for
    std::string answers = "Y";
    for (int i = 0; i < 4; ++i) answers += "y\n";
    write_file(root / "backup-keys", answers);
    Ran b = keepsake_run("'C:\\CV30' A 360", root / "backup-keys");
    ASSERT_EQ(b.status, 0) << b.err;
  }
  int volumes = 0;
  while (exists(root / ("a/keepsake.00" + std::to_string(volumes)))) ++volumes;
  ASSERT_GE(volumes, 3);
  std::string yes;
  for (int i = 1; i < volumes; ++i) yes += "y\n";
  write_file(root / "volume-answers", yes);
  Ran r = keepsake_run("--yes --restore A 'C:\\BACK'", root / "volume-answers");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(root / "c/BACK/DATA/LEDGER.DAT"), read_file(host + "/DATA/LEDGER.DAT"));
  EXPECT_EQ(files_below(root / "c/BACK"), files_below(host));
  // one answer short: arj meets the end of its input at a volume prompt
  write_file(root / "short", yes.substr(2));
  Ran s = keepsake_run("--yes --restore A 'C:\\SHORT'", root / "short");
  EXPECT_NE(s.status, 0);
  EXPECT_TRUE(files_below(root / "c/SHORT").empty()) << "nothing is put in place from a set not read whole";
}

// Patterns that match nothing at all: arj extracts nothing (and exits 1),
// which is no sign of a set read in part; the reasons say what happened.
TEST_F(RestoreSelection, WhenNoPatternMatchesTheReasonsSaySoAndNothingElse) {
  back_up();
  auto before = identities(host);
  Ran r = keepsake_run("--yes --restore A 'C:\\CV30' NOPE.X 'DATA\\*.ZZZ'");
  EXPECT_EQ(r.status, 10) << r.err;
  EXPECT_EQ(identities(host), before);
  EXPECT_NE(r.err.find("nothing in the set matches NOPE.X"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing in the set matches DATA\\*.ZZZ"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not extracted whole"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 files restored, 0 files left as they were, 0 files refused"), std::string::npos) << r.err;
  // a set that cannot be read whole is still named so, patterns or not
  fs::resize_file(root / "a/keepsake.000", fs::file_size(root / "a/keepsake.000") / 2);
  Ran cut = keepsake_run("--yes --restore A 'C:\\CV30' NOPE.X");
  EXPECT_NE(cut.status, 0);
  EXPECT_NE(cut.status, 10) << cut.err;
  EXPECT_EQ(cut.err.find("nothing in the set matches"), std::string::npos) << cut.err;
  EXPECT_EQ(identities(host), before);
}

// No disk to change: a restore from a set of many volumes on a plain
// directory of a fixed disk asks nothing of the kind, from the command
// line and from the menu; the same directory taken as removable media
// asks at each volume.
TEST_F(RestoreSelection, NoVolumeQuestionFromAFixedDisk) {
  random_file(host + "/DATA/LEDGER.DAT", 1200 * 1000, 11);
  const std::string fixed = "env -u KEEPSAKE_REMOVABLE";
  write_file(root / "key", "Y");
  Ran b = keepsake_run("'C:\\CV30' A 360", root / "key", fixed);
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_TRUE(exists(root / "a/keepsake.003"));
  // nothing on standard input but the confirmation's answer
  Ran r = keepsake_run("--yes --restore A 'C:\\BACK'", "/dev/null", fixed);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("OK to process next volume"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(root / "c/BACK/DATA/LEDGER.DAT"), read_file(host + "/DATA/LEDGER.DAT"));
  EXPECT_EQ(files_below(root / "c/BACK"), files_below(host));
  write_file(root / "menu-keys", "xRA\rY");
  fs::remove(host + "/DATA/LEDGER.DAT");
  Ran m = keepsake_run("--overwrite=never", root / "menu-keys", fixed);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.out.find("OK to process next volume"), std::string::npos) << m.out;
  EXPECT_EQ(read_file(host + "/DATA/LEDGER.DAT"), read_file(root / "c/BACK/DATA/LEDGER.DAT"));
  // removable: asked, and without an answer nothing is put in place
  Ran q = keepsake_run("--yes --restore A 'C:\\ASKED'", "/dev/null", "env KEEPSAKE_REMOVABLE=A");
  EXPECT_NE(q.status, 0) << q.err;
  EXPECT_NE(q.out.find("OK to process next volume"), std::string::npos) << q.out;
  EXPECT_TRUE(files_below(root / "c/ASKED").empty());
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The volumes arj opened, in order, from its output.
std::vector<std::string> volumes_read(const std::string& out) {
  std::vector<std::string> v;
  for (const std::string& l : lines_of(out))
    if (l.find("Processing archive: ") != std::string::npos) v.push_back(l.substr(l.size() - 3));
  return v;
}

// From a fixed disk, where every volume is at hand, a restore of some
// files reads no volume before the first that holds one of them, and only
// that one when it holds them all; what comes back is the set's copy.
TEST_F(RestoreSelection, FromAFixedDiskArjReadsNoVolumeBeforeWhatItExtracts) {
  // one file in each of 12 volumes of 360K, after a first of small files
  for (int i = 0; i < 12; ++i) random_file(host + "/DATA/BIG" + std::to_string(i) + ".BIN", 300 * 1000, 20 + i);
  const std::string fixed = "env -u KEEPSAKE_REMOVABLE";
  write_file(root / "key", "Y");
  Ran b = keepsake_run("'C:\\CV30' A 360", root / "key", fixed);
  ASSERT_EQ(b.status, 0) << b.err;
  fs::copy(host + "/DATA", root / "ref");
  // where arj stored each file: the volumes whose listing names it
  std::map<std::string, std::vector<std::string>> in;
  for (int v = 0; exists(root / ("a/keepsake." + std::string(v < 10 ? "00" : "0") + std::to_string(v))); ++v) {
    std::string ext = std::string(v < 10 ? "00" : "0") + std::to_string(v), out;
    shell("arj v " + (root / ("a/keepsake." + ext)) + " </dev/null", &out);
    for (const std::string& l : lines_of(out))
      if (size_t at = l.find(") DATA/"); at != std::string::npos) in[l.substr(at + 7)].push_back(ext);
  }
  ASSERT_GE(in.size(), 12u);
  // a file in one volume (not the first), one across two, one in the first
  std::string whole, split, at_start;
  for (auto& [name, vols] : in) {
    if (vols.size() == 1 && vols[0] != "000" && whole.empty()) whole = name;
    if (vols.size() == 2 && vols[0] != "000" && split.empty()) split = name;
    if (vols[0] == "000" && at_start.empty()) at_start = name;
  }
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(split.empty());
  ASSERT_FALSE(at_start.empty());
  ASSERT_NE(whole, at_start);
  struct Case {
    std::string pattern;
    std::vector<std::string> files;
    bool one_volume;
  };
  const Case cases[] = {
      {"'DATA\\" + whole + "'", {whole}, true},
      {"'data\\" + lower(whole) + "'", {whole}, true},  // any case, as DOS names go
      {"'DATA\\" + split + "'", {split}, false},
      {"'DATA\\" + split + "' '" + whole + "'", {split, whole}, false},
      {"'DATA\\" + at_start + "' '" + whole + "'", {at_start, whole}, false},  // one in the first volume
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string first = "~";
    for (const std::string& f : c.files) {
      fs::remove(host + "/DATA/" + f);
      std::string v = in.count(f) ? in[f][0] : "000";
      first = std::min(first, v);
    }
    auto before = identities(host);
    Ran r = keepsake_run("--yes --restore A 'C:\\CV30' " + c.pattern, "/dev/null", fixed);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> read = volumes_read(r.out);
    ASSERT_FALSE(read.empty()) << r.out;
    EXPECT_EQ(read[0], first) << r.out;
    if (c.one_volume) {
      EXPECT_EQ(read.size(), 1u) << r.out;
    }
    for (const std::string& f : c.files)
      EXPECT_EQ(read_file(host + "/DATA/" + f), read_file(root / ("ref/" + f))) << f;
    auto after = identities(host);
    for (const std::string& f : c.files) after.erase("DATA/" + f);
    for (auto& [name, id] : before) EXPECT_EQ(after.count(name), 1u) << name;
    EXPECT_NE(r.err.find(std::to_string(c.files.size()) + (c.files.size() == 1 ? " file" : " files") + " restored"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(RestoreSelection, ListShowsTheSameSelection) {
  back_up();
  Ran r = keepsake_run("--list A 'data\\*.dat' NOPE");
  EXPECT_EQ(r.status, 10) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // in the order arj stored them, which is the order the host listed them
  // (tmpfs lists the newest first)
  if (lines[0].find("  DATA\\B.DAT") != std::string::npos) std::swap(lines[0], lines[1]);
  EXPECT_NE(lines[0].find("  DATA\\A.DAT"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("  DATA\\B.DAT"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("2 entries (2 files, 0 directories), 44 bytes, 1 volume", 0), 0u) << lines[2];
  EXPECT_NE(r.err.find("nothing in the set on A: matches NOPE"), std::string::npos) << r.err;
  Ran all = keepsake_run("--list A '*.DAT'");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(lines_of(all.out).size(), 5u) << all.out;
}

// As cron starts it: no terminal, TERM unset, a minimal PATH, nothing on
// standard input; the status and the reason lines on standard error.
TEST_F(RestoreSelection, UnattendedBackupInACronLikeEnvironment) {
  std::string env = "env -i PATH=/usr/bin:/bin HOME=" + root.path() + " setsid -w";
  Ran r = keepsake_run("--yes 'C:\\CV30' A 1440", "/dev/null", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(root / "a/keepsake.000"));
  std::string listing = set_listing(root);
  EXPECT_NE(listing.find("S.DAT"), std::string::npos) << listing;
  // without --yes the confirmation meets the end of its input
  fs::remove_all(root / "a");
  make_dirs(root / "a");
  Ran unanswered = keepsake_run("'C:\\CV30' A 1440", "/dev/null", env);
  EXPECT_EQ(unanswered.status, 4) << unanswered.err;
  EXPECT_FALSE(exists(root / "a/keepsake.000"));
  // a failure is told by the status and a reason line
  Ran failed = keepsake_run("--yes 'C:\\NOSUCH' A 1440", "/dev/null", env);
  EXPECT_EQ(failed.status, 3) << failed.err;
  EXPECT_NE(failed.err.find("keepsake: "), std::string::npos) << failed.err;
}

TEST_F(RestoreSelection, BackupFromASystemdUserTimer) {
  if (shell("systemctl --user show-environment >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no systemd user manager here (systemctl --user show-environment fails)";
  std::string status = root / "status";
  std::string unit = "keepsake-test-" + std::to_string(getpid());
  std::string job = "cd " + (root / "c/UTIL") + " && " + keepsake(root) + " --yes 'C:\\CV30' A 1440 </dev/null >" +
                    (root / "out") + " 2>" + (root / "err") + "; echo $? >" + status;
  write_file(root / "job.sh", job + "\n");
  std::string out;
  ASSERT_EQ(shell("systemd-run --user --quiet --on-active=1 --unit=" + unit + " /bin/sh " + (root / "job.sh"), &out), 0)
      << out;
  for (int i = 0; i < 600 && !exists(status); ++i) usleep(100 * 1000);
  ASSERT_TRUE(exists(status)) << "the timer's job did not end within a minute";
  EXPECT_EQ(read_file(status), "0\n") << read_file(root / "err");
  EXPECT_TRUE(exists(root / "a/keepsake.000"));
}

// The rule holds for the menu's restore too (option R, the keys piped).
TEST_F(RestoreSelection, TheMenuRestoreFollowsTheOverwriteRule) {
  back_up();
  write_file(host + "/DATA/A.DAT", "host's older copy");
  set_mtime(host + "/DATA/A.DAT", "2019-01-01 00:00:00");
  fs::remove(host + "/TOP.DAT");
  write_file(root / "keys", "xRA\rY");
  Ran r = keepsake_run("--overwrite=never", root / "keys");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(host + "/DATA/A.DAT"), "host's older copy");
  EXPECT_EQ(read_file(host + "/TOP.DAT"), "set copy of TOP.DAT");
  EXPECT_EQ(r.out.find("Overwrite?"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 file restored, 5 files left as they were, 0 files refused"), std::string::npos) << r.err;
}
