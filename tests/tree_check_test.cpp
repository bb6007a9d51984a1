// What arj will not keep of a tree, found before arj runs: the check
// against trees of every kind of entry, its exclusion patterns against the
// real arj, and what it reports against what the real arj then stores.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "needs_arj.h"
#include "platform/sets/tree_check.h"
#include "test_support.h"

namespace {
std::string describe(const TreeCheck& c) {
  std::string s = std::to_string(c.count) + "\n";
  for (const UnkeptEntry& e : c.entries) s += e.path + ": " + unkept_kind_text(e.kind) + "\n";
  return s;
}

// Hands the tree to the unprivileged user the checks run as (nothing to do
// when the tests do not run as root).
void give_to_nobody(const std::string& dir) {
  if (geteuid() != 0) return;
  EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) EXPECT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
}

// Runs fn as an unprivileged user, for whom permission bits count; what fn
// returns comes back through a pipe. False when no such user can be had.
bool as_nobody(const std::function<std::string()>& fn, std::string& out) {
  int p[2];
  if (pipe(p) != 0) return false;
  int status = as_unprivileged([&] {
    close(p[0]);
    std::string s = fn();
    bool ok = write(p[1], s.data(), s.size()) == static_cast<ssize_t>(s.size());
    close(p[1]);
    return ok ? 0 : 1;
  });
  close(p[1]);
  out.clear();
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(p[0]);
  return status == 0;
}

bool make_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof a.sun_path) return false;
  std::strcpy(a.sun_path, path.c_str());
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A tree of ordinary entries that arj keeps whole: files, a file in a
// dot directory, a hard link, an empty directory.
void ordinary_tree(const std::string& h) {
  make_dirs(h + "/SUB/DEEP");
  make_dirs(h + "/SUB/.cache");
  make_dirs(h + "/EMPTY");
  write_file(h + "/TOP.TXT", "top");
  write_file(h + "/SUB/A.DAT", "a");
  write_file(h + "/SUB/.cache/B.DAT", "b");
  write_file(h + "/SUB/DEEP/C.DAT", "c");
  EXPECT_EQ(link((h + "/SUB/A.DAT").c_str(), (h + "/SUB/HARD.DAT").c_str()), 0);
}

const std::vector<std::string> kJobExclusions = {"keepsake.log", "TEMPWORK.BAT"};
}  // namespace

namespace {
struct Row {
  const char* what;
  std::function<bool(const std::string& host)> arrange;  // false: cannot be made here
  std::vector<std::string> patterns;
  const char* want;  // describe() of the check
};

const std::vector<Row>& tree_rows() {
  static const std::vector<Row> rows = {
      {"an ordinary tree", [](const std::string&) { return true; }, kJobExclusions, "0\n"},
      {"an unreadable subdirectory",
       [](const std::string& h) {
         make_dirs(h + "/SUB/LOCKED/IN");
         write_file(h + "/SUB/LOCKED/IN/LINKED", "x");
         EXPECT_EQ(symlink("x", (h + "/SUB/LOCKED/IN/LINK").c_str()), 0);  // never seen
         return chmod((h + "/SUB/LOCKED").c_str(), 0) == 0;
       },
       kJobExclusions, "1\nSUB\\LOCKED: unreadable directory\n"},
      {"directories that cannot be listed, or whose entries cannot be reached",
       [](const std::string& h) {
         make_dirs(h + "/NOLIST");
         make_dirs(h + "/NOSEARCH");
         write_file(h + "/NOSEARCH/F.TXT", "x");
         return chmod((h + "/NOLIST").c_str(), 0300) == 0 && chmod((h + "/NOSEARCH").c_str(), 0600) == 0;
       },
       kJobExclusions, "2\nNOLIST: unreadable directory\nNOSEARCH: unreadable directory\n"},
      {"an unreadable file",
       [](const std::string& h) {
         write_file(h + "/SUB/DEEP/SECRET.TXT", "x");
         return chmod((h + "/SUB/DEEP/SECRET.TXT").c_str(), 0) == 0;
       },
       kJobExclusions, "1\nSUB\\DEEP\\SECRET.TXT: unreadable file\n"},
      {"links to a file, to a directory, to nothing: never followed",
       [](const std::string& h) {
         return symlink("A.DAT", (h + "/SUB/TOFILE").c_str()) == 0 && symlink("DEEP", (h + "/SUB/TODIR").c_str()) == 0 &&
                symlink("/nonexistent/x", (h + "/DANGLING").c_str()) == 0;
       },
       kJobExclusions, "3\nDANGLING: symbolic link\nSUB\\TODIR: symbolic link\nSUB\\TOFILE: symbolic link\n"},
      {"a FIFO, a socket",
       [](const std::string& h) { return mkfifo((h + "/SUB/PIPE").c_str(), 0644) == 0 && make_socket(h + "/SOCK"); },
       kJobExclusions, "2\nSOCK: socket\nSUB\\PIPE: FIFO\n"},
      {"a device",
       [](const std::string& h) { return mknod((h + "/SUB/NULL").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       kJobExclusions, "1\nSUB\\NULL: device\n"},
      {"excluded ones (in any case, by name, by path) are not reported; arj's work files neither",
       [](const std::string& h) {
         make_dirs(h + "/CACHE");
         write_file(h + "/SUB/DEEP/KEEPSAKE.LOG", "x");
         chmod((h + "/SUB/DEEP/KEEPSAKE.LOG").c_str(), 0);
         return symlink("x", (h + "/SUB/tempwork.bat").c_str()) == 0 && symlink("x", (h + "/SUB/A.LNK").c_str()) == 0 &&
                symlink("x", (h + "/SUB/DEEP/B.LNK").c_str()) == 0 && mkfifo((h + "/SUB/PIPE").c_str(), 0644) == 0 &&
                mkfifo((h + "/SUB/DEEP/PIPE").c_str(), 0644) == 0 && symlink("x", (h + "/CACHE/L").c_str()) == 0 &&
                symlink("x", (h + "/SUB/ARJTEMP.$01").c_str()) == 0 && symlink("x", (h + "/ARJTEMP.$1").c_str()) == 0;
       },
       {"keepsake.log", "TEMPWORK.BAT", "*.lnk", "sub/pipe", "CACHE/"}, "2\nARJTEMP.$1: symbolic link\nSUB\\DEEP\\PIPE: FIFO\n"},
      {"an unreadable directory whose name is excluded: arj would still have stored what is in it",
       [](const std::string& h) {
         make_dirs(h + "/SUB/LOCKED");
         make_dirs(h + "/OPEN/LOCKED");
         return chmod((h + "/SUB/LOCKED").c_str(), 0) == 0 && chmod((h + "/OPEN/LOCKED").c_str(), 0) == 0;
       },
       {"LOCKED", "OPEN/LOCKED/"}, "1\nSUB\\LOCKED: unreadable directory\n"},
      {"everything excluded",
       [](const std::string& h) {
         make_dirs(h + "/SUB/LOCKED");
         return chmod((h + "/SUB/LOCKED").c_str(), 0) == 0 && symlink("x", (h + "/L").c_str()) == 0;
       },
       {"*"}, "0\n"},
      {"more than ten: the first ten, then the count",
       [](const std::string& h) {
         make_dirs(h + "/M");
         for (int i = 0; i < 12; ++i)
           if (symlink("x", (h + "/M/L" + std::to_string(100 + i)).c_str()) != 0) return false;
         return mkfifo((h + "/A.FIFO").c_str(), 0644) == 0 && mkfifo((h + "/Z.FIFO").c_str(), 0644) == 0;
       },
       kJobExclusions,
       "14\nA.FIFO: FIFO\nM\\L100: symbolic link\nM\\L101: symbolic link\nM\\L102: symbolic link\n"
       "M\\L103: symbolic link\nM\\L104: symbolic link\nM\\L105: symbolic link\nM\\L106: symbolic link\n"
       "M\\L107: symbolic link\nM\\L108: symbolic link\n"},
  };
  return rows;
}

class TreeCheckRow : public ::testing::TestWithParam<size_t> {
 protected:
  // Makes the row's tree, gives it to an unprivileged user and runs `check`
  // on it as that user; false, with the reason in `skip`, where the machine
  // cannot.
  bool run_row(const std::function<std::string(const std::string& host, const std::vector<std::string>&)>& check,
               std::string& got, std::string& skip) {
    const Row& row = tree_rows()[GetParam()];
    TempDir root;
    std::string host = root / "CV30";
    ordinary_tree(host);
    if (!row.arrange(host)) {
      skip = std::string(row.what) + ": cannot be made on this machine";
      return false;
    }
    chmod(root.path().c_str(), 0755);
    give_to_nobody(host);
    bool ran = as_nobody([&] { return check(host, row.patterns); }, got);
    shell("chmod -R u+rwx '" + host + "'");
    if (!ran) skip = std::string(row.what) + ": no unprivileged user to run as on this machine";
    return ran;
  }
};
}  // namespace

// Each kind of entry arj does not keep whole is reported, with its DOS
// path; what the exclusions leave out is not; past ten only the count.
// One test per row of tree_rows(), each skipped with its reason where the
// machine cannot make it.
TEST_P(TreeCheckRow, ReportsWhatArjCannotKeep) {
  const Row& row = tree_rows()[GetParam()];
  SCOPED_TRACE(row.what);
  std::string got, skip;
  if (!run_row([](const std::string& host, const std::vector<std::string>& patterns) {
        return describe(entries_arj_cannot_keep(host, patterns));
      }, got, skip))
    GTEST_SKIP() << skip;
  EXPECT_EQ(got, row.want);
}

// The same check begun before arj and collected after it (on a thread of
// its own where there is more than one core) finds the same, row by row.
TEST_P(TreeCheckRow, BesideArjReportsTheSame) {
  const Row& row = tree_rows()[GetParam()];
  SCOPED_TRACE(row.what);
  std::string got, skip;
  if (!run_row([](const std::string& host, const std::vector<std::string>& patterns) {
        tree_check_begin(host, patterns);
        return describe(tree_check_end());
      }, got, skip))
    GTEST_SKIP() << skip;
  EXPECT_EQ(got, row.want);
}

INSTANTIATE_TEST_SUITE_P(TreeCheck, TreeCheckRow, ::testing::Range<size_t>(0, tree_rows().size()));

// The directory itself cannot be read: that is said, not an empty tree.
TEST(TreeCheck, UnreadableDirectoryItself) {
  TempDir root;
  std::string host = root / "CV30";
  ordinary_tree(host);
  chmod(root.path().c_str(), 0755);
  give_to_nobody(host);
  chmod(host.c_str(), 0);
  std::string got;
  bool ran = as_nobody([&] { return describe(entries_arj_cannot_keep(host, kJobExclusions)); }, got);
  chmod(host.c_str(), 0755);
  if (!ran) GTEST_SKIP() << "no unprivileged user to run as on this machine";
  EXPECT_EQ(got, "1\n: unreadable directory\n");
  // a link to the directory is how a drive may be mapped: followed
  std::filesystem::create_directory_symlink(host, root / "LINKED");
  EXPECT_EQ(describe(entries_arj_cannot_keep(root / "LINKED", kJobExclusions)), "0\n");
}

namespace {
// One line of an exclusion list, and an entry of the pattern tree that
// the line excludes or not, as the real arj was seen to do.
struct PatternRow {
  const char* line;
  const char* path;
  bool excluded;
};
const PatternRow kPatternRows[] = {
    {"*.TMP", "A.TMP", true},
    {"*.TMP", "SUB/DEEP/C.TMP", true},
    {"*.TMP", "sub2/a.tmp", true},
    {"*.TMP", "X.TMP", true},  // a directory: only its entry
    {"*.TMP", "X.TMP/in/J.TXT", false},
    {"*.TMP", "TOP.TXT", false},
    {"SUB/*.TMP", "SUB/A.TMP", true},
    {"SUB/*.TMP", "SUB/DEEP/C.TMP", false},  // '*' of the name never takes a '/'
    {"SUB/*.TMP", "OTHER/SUB/G.TMP", false},
    {"SUB/*.TMP", "A.TMP", false},
    {"sub/deep/c.tmp", "SUB/DEEP/C.TMP", true},
    {"DATA/1994/*", "DATA/1994/D.DAT", true},
    {"DATA/1994/*", "DATA/1994/X", true},
    {"DATA/1994/*", "DATA/1994/X/E.DAT", false},
    {"DATA/1994/*", "DATA/1994", false},
    {"DATA/1994", "DATA/1994", true},
    {"DATA/1994", "DATA/1994/D.DAT", false},  // an excluded directory's files are still stored
    {"SUB", "SUB", true},
    {"SUB", "OTHER/SUB", true},
    {"SUB", "SUB/A.TMP", false},
    {"SUB/", "SUB/A.TMP", true},
    {"SUB/", "SUB/.dot", true},
    {"SUB/", "SUB/DEEP", true},
    {"SUB/", "SUB/DEEP/C.TMP", false},
    {"SUB/", "SUB", false},
    {"*/*.TMP", "A.TMP", false},  // a pattern with a path never matches at the top
    {"*/*.TMP", "OTHER/SUB/G.TMP", true},
    {"*/*.TMP", "SUB/DEEP/C.TMP", true},
    {"S*/*.TMP", "SUB/DEEP/C.TMP", true},  // '*' of the path takes a '/'
    {"S*/*.TMP", "OTHER/SUB/G.TMP", false},
    {"SUB?DEEP/*", "SUB/DEEP/C.TMP", true},
    {"**/C.TMP", "SUB/DEEP/C.TMP", true},
    {"/TOP.TXT", "TOP.TXT", false},
    {"./SUB/*.TMP", "SUB/A.TMP", false},
    {"*.*", "NODOT", false},
    {"*.*", "TOP.TXT", true},
    {"*.*", "SUB/.dot", true},
    {"[!S]*", "SUB", false},
    {"[!S]*", "sub2", false},
    {"[!S]*", "A.TMP", true},
    {"[^S]*", "SUB", true},  // '^' is no negation
    {"[^S]*", "A.TMP", false},
    {"[a-c]*", "A.TMP", true},
    {"[a-c]*", "SUB/B.TXT", true},
    {"[a-c]*", "TOP.TXT", false},
    {"[TOP.TXT", "TOP.TXT", false},
    {"TOP?.TXT", "TOP.TXT", false},
    {"T?P.TXT", "TOP.TXT", true},
    {" \tTOP.TXT \t", "TOP.TXT", true},  // blanks and tabs trimmed
    {"TOP.TXT\r", "TOP.TXT", false},     // a CR is part of the pattern
    {"TOP.TXT A.TMP", "TOP.TXT", false},
    {"TOP.TXT A.TMP", "A.TMP", false},
    {"*", "DATA/1994/X/E.DAT", true},
    {"*", "SUB", true},
    {"NONE", "ARJTEMP.$01", true},  // arj's own work files
    {"NONE", "SUB/arjtemp.$ab", true},
    {"NONE", "ARJTEMP.$1", false},
    {"NONE", "ARJTEMP.$abc", false},
};
const char* const kPatternTreeFiles[] = {
    "A.TMP", "TOP.TXT", "NODOT", "SUB/A.TMP", "SUB/B.TXT", "SUB/.dot", "SUB/DEEP/C.TMP", "DATA/1994/D.DAT",
    "DATA/1994/X/E.DAT", "OTHER/SUB/G.TMP", "sub2/a.tmp", "X.TMP/in/J.TXT", "ARJTEMP.$01", "SUB/arjtemp.$ab",
    "ARJTEMP.$1", "ARJTEMP.$abc"};

// The entries of the archive, as `arj v` lists them.
std::set<std::string> archive_entries(const std::string& archive) {
  std::string out;
  shell("arj v '" + archive + "'", &out);
  std::set<std::string> names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {  // "001) SUB/FILE.TXT"
    size_t digits = line.find_first_not_of("0123456789");
    if (digits >= 3 && digits != std::string::npos && line.compare(digits, 2, ") ") == 0)
      names.insert(line.substr(digits + 2));
  }
  return names;
}

// arj's backup command line, as the job gives it, run in the directory host.
std::string arj_backup(const std::string& host, const std::string& archive, const std::string& list) {
  return "cd '" + host + "' && arj a '" + archive + "' -h* -r -vv1440 -a1 -b2 -i1 -js -jt -xkeepsake.log -x!'" + list +
         "' -jm -xTEMPWORK.BAT </dev/null >/dev/null";
}
}  // namespace

TEST(ArjPatterns, MatchAsArjDoes) {
  for (const PatternRow& row : kPatternRows) {
    SCOPED_TRACE(std::string(row.line) + " / " + row.path);
    EXPECT_EQ(arj_excludes(arj_list_patterns(std::string(row.line) + "\n"), row.path), row.excluded);
  }
  EXPECT_EQ(arj_list_patterns("  A.TMP\n\n\t\nSUB/*.TMP \nX\r\nLAST"),
            (std::vector<std::string>{"A.TMP", "SUB/*.TMP", "X\r", "LAST"}));
}

// The same lines in a list file for the real arj: it leaves out exactly
// the entries the table says.
TEST(ArjPatterns, TheRealArjAgrees) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  std::string host = root / "host";
  for (const char* f : kPatternTreeFiles) {
    make_dirs(std::filesystem::path(host + "/" + f).parent_path().string());
    write_file(host + "/" + f, "x");
  }
  std::map<std::string, std::vector<const PatternRow*>> by_line;
  for (const PatternRow& row : kPatternRows) by_line[row.line].push_back(&row);
  for (const auto& [line, rows] : by_line) {
    SCOPED_TRACE(line);
    write_file(root / "list", line + "\n");
    std::remove((root / "k.000").c_str());
    ASSERT_EQ(shell(arj_backup(host, root / "k.000", root / "list")), 0);
    std::set<std::string> stored = archive_entries(root / "k.000");
    for (const PatternRow* row : rows) EXPECT_EQ(!stored.count(row->path), row->excluded) << row->path;
  }
}

// The check against the real arj, run as the same unprivileged user: what
// it reports is what arj does not keep (an unreadable directory's files
// are missing from the set, a link is an empty entry, an absolute link
// fails the restore), an unreadable file fails the whole backup, and every
// file not reported comes back whole.
TEST(TreeCheck, WhatItReportsIsWhatArjLoses) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  std::string host = root / "CV30";
  ordinary_tree(host);
  make_dirs(host + "/SUB/LOCKED");
  write_file(host + "/SUB/LOCKED/LOST.TXT", "lost");
  EXPECT_EQ(symlink("/etc/hostname", (host + "/SUB/ABS").c_str()), 0);
  write_file(host + "/SUB/SECRET.TMP", "x");
  make_dirs(root / "a");
  write_file(root / "list", "*.TMP\n");
  chmod(root.path().c_str(), 0755);
  give_to_nobody(root.path());
  chmod((host + "/SUB/LOCKED").c_str(), 0);
  chmod((host + "/SUB/SECRET.TMP").c_str(), 0);
  std::vector<std::string> patterns = kJobExclusions;
  patterns.push_back("*.TMP");

  std::string got;
  bool ran = as_nobody(
      [&] {
        std::string s = describe(entries_arj_cannot_keep(host, patterns));
        return s + "arj " + std::to_string(shell(arj_backup(host, root / "a/k.000", root / "list"))) + "\n";
      },
      got);
  if (!ran) GTEST_SKIP() << "no unprivileged user to run as on this machine";
  EXPECT_EQ(got, "2\nSUB\\ABS: symbolic link\nSUB\\LOCKED: unreadable directory\narj 0\n");
  std::set<std::string> stored = archive_entries(root / "a/k.000");
  EXPECT_TRUE(stored.count("SUB/LOCKED")) << "stored as an empty directory";
  EXPECT_FALSE(stored.count("SUB/LOCKED/LOST.TXT"));
  EXPECT_TRUE(stored.count("SUB/ABS"));
  make_dirs(root / "restored");
  // run in the directory it restores into, as a job does (arj makes hard
  // links only there)
  EXPECT_EQ(shell("cd '" + root / "restored" + "' && arj x -i1 -jycn -vv '" + root / "a/k.000" + "' '" + root /
                  "restored/' </dev/null"),
            1)
      << "the restore fails on the absolute link";
  chmod((host + "/SUB/LOCKED").c_str(), 0755);
  chmod((host + "/SUB/SECRET.TMP").c_str(), 0644);
  std::remove((host + "/SUB/ABS").c_str());  // reported; tree_of would follow it
  std::map<std::string, TreeEntry> want = tree_of(host);
  want.erase("SUB/LOCKED/LOST.TXT");  // reported
  want.erase("SUB/SECRET.TMP");       // excluded
  expect_same_tree(want, tree_of(root / "restored"));
  EXPECT_FALSE(exists(root / "restored/SUB/LOCKED/LOST.TXT"));

  // without the exclusion the unreadable file is reported, and arj gives up
  EXPECT_EQ(symlink("/etc/hostname", (host + "/SUB/ABS").c_str()), 0);
  EXPECT_EQ(lchown((host + "/SUB/ABS").c_str(), 65534, 65534), 0);
  std::remove((root / "a/k.000").c_str());
  write_file(root / "list", "NONE\n");
  chmod((host + "/SUB/SECRET.TMP").c_str(), 0);
  ran = as_nobody(
      [&] {
        std::string s = describe(entries_arj_cannot_keep(host, kJobExclusions));
        return s + "arj " + std::to_string(shell(arj_backup(host, root / "a/k.000", root / "list"))) + "\n";
      },
      got);
  ASSERT_TRUE(ran);
  EXPECT_EQ(got, "2\nSUB\\ABS: symbolic link\nSUB\\SECRET.TMP: unreadable file\narj 2\n");
  chmod((host + "/SUB/SECRET.TMP").c_str(), 0644);
}

// The totals the progress line reads: every regular file below the
// directory and (beside arj, on more than one core) their bytes, whole once
// the walk has ended; a check begun again starts from nothing.
TEST(TreeCheck, TotalsOfTheTree) {
  TempDir root;
  std::string host = root / "CV30";
  make_dirs(host + "/A/B");
  write_file(host + "/ONE.TXT", std::string(1000, 'x'));
  write_file(host + "/A/TWO.TXT", std::string(20000, 'y'));
  write_file(host + "/A/B/THREE.TXT", "");
  symlink("ONE.TXT", (host + "/LINK").c_str());
  for (int round = 0; round < 2; ++round) {
    tree_check_begin(host, {});
    TreeCheck c = tree_check_end();
    TreeTotals t = tree_check_totals();
    EXPECT_EQ(c.count, 1u);  // the link
    EXPECT_TRUE(t.whole);
    EXPECT_EQ(t.files, 3u);
    if (t.bytes_counted) {
      EXPECT_EQ(t.bytes, 21000u);
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1) {
      EXPECT_TRUE(t.bytes_counted);
    }
  }
  entries_arj_cannot_keep(root / "CV30/A", {});
  EXPECT_EQ(tree_check_totals().files, 2u);
}

// The totals are of what arj stores: a file an exclusion pattern leaves
// out (the job's own batch file and log, the user's list), or one of arj's
// work files, counts neither as a file nor by its bytes.
TEST(TreeCheck, TotalsLeaveOutWhatArjLeavesOut) {
  TempDir root;
  std::string host = root / "CV30";
  make_dirs(host + "/SUB");
  write_file(host + "/KEEP.TXT", std::string(1000, 'x'));
  write_file(host + "/SUB/KEEP2.TXT", std::string(300, 'x'));
  write_file(host + "/TEMPWORK.BAT", std::string(50, 'b'));
  write_file(host + "/KEEPSAKE.LOG", std::string(70, 'l'));
  write_file(host + "/SUB/OLD.BAK", std::string(90, 'o'));
  write_file(host + "/SUB/ARJTEMP.$01", std::string(110, 'w'));
  tree_check_begin(host, {"TEMPWORK.BAT", "keepsake.log", "*.bak"});
  tree_check_end();
  TreeTotals t = tree_check_totals();
  EXPECT_EQ(t.files, 2u);
  if (t.bytes_counted) {
    EXPECT_EQ(t.bytes, 1300u);
  }
}
