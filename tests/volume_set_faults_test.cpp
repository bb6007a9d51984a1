// A second backup cut short at each step of putting its set in place, or of
// the next job's finishing of it (SIGKILL, as a power cut would), with a
// flush that fails, or short of descriptors, with the real arj and the
// real program: the root of the target holds the previous set or the new
// one, each passing a test by stock arj run directly, and the next job
// leaves exactly one whole set and no bookkeeping. And another user's
// names in a shared target are never trusted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/dos/drives.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
using Files = std::map<std::string, std::string>;

bool is_volume(const std::string& n) {
  return n.size() == 12 && (n.rfind("keepsake.", 0) == 0 || n.rfind("KEEPSAKE.", 0) == 0) &&
         std::isdigit(static_cast<unsigned char>(n[9])) && std::isdigit(static_cast<unsigned char>(n[10])) &&
         std::isdigit(static_cast<unsigned char>(n[11]));
}
Files volumes_in(const std::string& dir) {
  Files m;
  if (!fs::is_directory(dir)) return m;
  for (auto& e : fs::directory_iterator(dir))
    if (is_volume(e.path().filename().string())) m[e.path().filename().string()] = read_file(e.path());
  return m;
}
// The names at dir that are not volumes.
std::vector<std::string> others_in(const std::string& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir))
    if (!is_volume(e.path().filename().string())) v.push_back(e.path().filename().string());
  return v;
}

// A host tree C:\CV30 whose first set takes three 360K volumes and whose
// second takes two (so that a previous volume left at the root would show),
// a launch directory C:\UTIL and a drive A:.
struct Weekly {
  TempDir root;
  std::string host = root / "c/CV30", target = root / "a";
  Files first;
  Weekly() {
    clear_exit_notes();
    make_dirs(root / "c/UTIL");
    make_dirs(host + "/DATA");
    make_dirs(target);
    random_file(host + "/DATA/LEDGER.DAT", 800 * 1024, 7);
    write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
    write_yes_answers(root / "yes");
    write_file(root / "no", "n\n");
    std::string keys = "Y";
    for (int i = 0; i < 20; ++i) keys += "y\n";
    write_file(root / "keys", keys);
    write_file(root / "keys-no", "Yn\n");
    drive_map('C', root / "c");
    drive_map('A', target);
    run_command("C:");
    run_command("CD\\UTIL");
  }
  int backup(const std::string& answers) {
    StdinFrom in(root / answers);
    return run_program("C:\\CV30 A 360", {"Y"});
  }
  // The first set, then the tree changed so that the second set is another.
  void first_set_then_a_change() {
    ASSERT_EQ(backup("yes"), 0) << exit_notes();
    first = volumes_in(target);
    ASSERT_EQ(first.size(), 3u);
    fs::remove(host + "/DATA/LEDGER.DAT");
    random_file(host + "/DATA/SMALLER.DAT", 500 * 1024, 8);
  }
  // The target put back as the first backup left it.
  void reset_target() {
    fs::remove_all(target);
    make_dirs(target);
    for (const auto& [n, data] : first) write_file(target + "/" + n, data);
  }
  // The real program in a process of its own, as prefix runs it (strace,
  // a ulimit); its exit status.
  int binary_backup(const std::string& prefix, std::string* out = nullptr, const std::string& keys = "keys") {
    std::string o;
    shell("cd '" + (root / "c/UTIL") + "' && " + prefix + " '" + KEEPSAKE_BINARY + "' --drive C='" + (root / "c") +
              "' --drive A='" + target + "' 'C:\\CV30' A 360 <'" + (root / keys) + "' >'" + (root / "out") +
              "' 2>&1; echo \"status=$?\"",
          &o);
    if (out) *out = read_file(root / "out");
    size_t at = o.rfind("status=");
    return at == std::string::npos ? -1 : std::stoi(o.substr(at + 7));
  }
  // stock arj tests the set at the root
  bool stock_arj_tests_root() { return shell("arj t -y -v '" + target + "/keepsake.000' </dev/null >/dev/null") == 0; }
  // the set at the root holds the tree as it is now
  bool root_holds_the_tree() {
    std::string out = root / "extracted";
    fs::remove_all(out);
    make_dirs(out);
    if (shell("arj x -y -v '" + target + "/keepsake.000' '" + out + "/' </dev/null >/dev/null") != 0) return false;
    auto want = tree_of(host);
    want.erase("KEEPSAKE.LOG");
    auto got = tree_of(out);
    if (got.size() != want.size()) return false;
    for (const auto& [n, e] : want)
      if (!got.count(n) || got[n].data != e.data) return false;
    return true;
  }
};

enum class Held { previous, fresh, swapping, broken };
const char* held_text(Held h) {
  switch (h) {
    case Held::previous: return "the previous set";
    case Held::fresh: return "the new set";
    case Held::swapping: return "parts of both, each whole on the drive";
    case Held::broken: break;
  }
  return "neither set";
}

// What the root of the target holds. swapping: the few renames that put
// the new set in place were cut short; the root holds parts of both sets,
// and each is whole on the drive: the previous set, byte for byte, between
// the root and KEEPSAKE.HLD or KEEPSAKE.OLD, the new one between the root
// and KEEPSAKE.NEW, marked ready.
Held what_the_root_holds(Weekly& w, size_t fresh_count) {
  Files root = volumes_in(w.target);
  if (root == w.first) return w.stock_arj_tests_root() ? Held::previous : Held::broken;
  if (root.size() == fresh_count && w.stock_arj_tests_root() && w.root_holds_the_tree()) return Held::fresh;
  if (!exists(w.target + "/KEEPSAKE.NEW/READY")) return Held::broken;
  Files old = volumes_in(w.target + "/KEEPSAKE.HLD"), aside = volumes_in(w.target + "/KEEPSAKE.OLD");
  old.insert(aside.begin(), aside.end());
  size_t fresh_in_root = 0;
  for (const auto& [n, data] : root) {
    auto it = w.first.find(n);
    if (it != w.first.end() && it->second == data && !old.count(n)) {
      old[n] = data;
    } else {
      ++fresh_in_root;
    }
  }
  if (old == w.first && fresh_in_root + volumes_in(w.target + "/KEEPSAKE.NEW").size() == fresh_count)
    return Held::swapping;
  return Held::broken;
}

// The next job, one that stops at arj's first volume prompt (so that what
// it found, put right, is what the drive holds after it): exactly one whole
// set, and no bookkeeping.
void next_job_leaves_one_set(Weekly& w, size_t fresh_count, Held before) {
  bool marked = exists(w.target + "/KEEPSAKE.NEW/READY");
  clear_exit_notes();
  w.backup("no");
  Held after = what_the_root_holds(w, fresh_count);
  EXPECT_TRUE(after == Held::previous || after == Held::fresh) << held_text(after) << "\n" << exit_notes();
  if (before == Held::fresh || before == Held::swapping || marked) {
    EXPECT_EQ(after, Held::fresh) << exit_notes();
  }
  if (before == Held::previous && !marked) {
    EXPECT_EQ(after, Held::previous) << "no new set was marked ready, yet the root changed\n" << exit_notes();
  }
  EXPECT_EQ(others_in(w.target), std::vector<std::string>{}) << exit_notes();
}

struct Sweep {
  int runs = 0;
  std::map<Held, int> seen;
};

// The second backup run with each invocation in turn of the system calls
// in calls made to fail as inject says (strace, the program's own process
// only: arj is not traced), until a run gets through them all.
void sweep(Weekly& w, const std::string& calls, size_t fresh_count, Sweep& s) {
  const std::string inject = "signal=SIGKILL";
  for (int n = 1; n < 200; ++n) {
    SCOPED_TRACE(calls + " #" + std::to_string(n));
    w.reset_target();
    std::string out;
    int status = w.binary_backup("strace -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls + ":" + inject +
                                     ":when=" + std::to_string(n),
                                 &out);
    ++s.runs;
    Held held = what_the_root_holds(w, fresh_count);
    ++s.seen[held];
    EXPECT_NE(held, Held::broken) << "status " << status << "\n" << out;
    next_job_leaves_one_set(w, fresh_count, held);
    if (::testing::Test::HasFailure()) return;
    if (status != 128 + SIGKILL) break;  // past the last invocation: the run went through
  }
}

bool strace_works() { return shell("strace -qq -o /dev/null -e trace=none true") == 0; }

size_t fresh_volume_count(Weekly& w) {
  w.reset_target();
  EXPECT_EQ(w.binary_backup(""), 0);
  size_t n = volumes_in(w.target).size();
  EXPECT_EQ(others_in(w.target), std::vector<std::string>{});
  return n;
}

using SetFaults = HeadlessTest;
}  // namespace

// SIGKILL at each rename, removal, marker and flush of the backup's own
// process: while the set is put in place, and before.
TEST_F(SetFaults, KilledAtEveryStepOfPuttingTheSetInPlace) {
  SKIP_WITHOUT_ARJ();
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (ptrace not allowed)";
  Weekly w;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change());
  size_t fresh = fresh_volume_count(w);
  ASSERT_EQ(fresh, 2u);
  Sweep s;
  for (const char* calls : {"rename,renameat,renameat2", "unlink,unlinkat,rmdir", "mknodat,mknod,mkdir,mkdirat",
                            "fsync,fdatasync,syncfs"}) {
    sweep(w, calls, fresh, s);
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] " << s.runs << " killed runs: " << s.seen[Held::previous] << " left the previous set, "
            << s.seen[Held::fresh] << " the new one, " << s.seen[Held::swapping]
            << " parts of both, each whole on the drive (finished by the next job)\n";
  EXPECT_GT(s.seen[Held::swapping] + s.seen[Held::fresh], 0);
}

// The next job finds the set marked ready with nothing moved, and is
// itself killed at each step of finishing it.
TEST_F(SetFaults, KilledAtEveryStepOfFinishingAnEarlierJobsStep) {
  SKIP_WITHOUT_ARJ();
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (ptrace not allowed)";
  Weekly w;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change());
  size_t fresh = fresh_volume_count(w);
  // the state "marked, nothing moved": killed as it made the directory
  // that the previous volumes go aside into
  Files marked;
  for (int n = 1; n < 50 && marked.empty(); ++n) {
    w.reset_target();
    w.binary_backup("strace -qq -o /dev/null -e trace=mkdir,mkdirat -e inject=mkdir,mkdirat:signal=SIGKILL:when=" +
                    std::to_string(n));
    if (exists(w.target + "/KEEPSAKE.NEW/READY") && volumes_in(w.target) == w.first &&
        !exists(w.target + "/KEEPSAKE.HLD"))
      marked = volumes_in(w.target + "/KEEPSAKE.NEW");
  }
  ASSERT_EQ(marked.size(), fresh) << "no run was killed with the new set marked and nothing moved";
  Sweep s;
  for (const char* calls : {"rename,renameat,renameat2", "unlink,unlinkat,rmdir", "fsync,fdatasync,syncfs"}) {
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE(std::string(calls) + " #" + std::to_string(n));
      w.reset_target();
      make_dirs(w.target + "/KEEPSAKE.NEW");
      chmod((w.target + "/KEEPSAKE.NEW").c_str(), 0700);
      for (const auto& [v, data] : marked) write_file(w.target + "/KEEPSAKE.NEW/" + v, data);
      write_file(w.target + "/KEEPSAKE.NEW/READY", "");
      std::string out;
      // answered N at arj's first prompt: its own new set never gets as
      // far as being put in place, so that each kill is one of the finishing
      int status = w.binary_backup(std::string("strace -qq -o /dev/null -e trace=") + calls + " -e inject=" + calls +
                                       ":signal=SIGKILL:when=" + std::to_string(n),
                                   &out, "keys-no");
      ++s.runs;
      Held held = what_the_root_holds(w, fresh);
      // a job that finished the step and then went on to write a set of
      // its own, killed later, leaves that one: the tree is the same
      ++s.seen[held];
      EXPECT_NE(held, Held::broken) << out;
      next_job_leaves_one_set(w, fresh, held);
      if (HasFailure() || status != 137) break;
    }
    if (HasFailure()) break;
  }
  std::cout << "[ figures  ] " << s.runs << " killed next jobs: " << s.seen[Held::fresh] << " left the new set, "
            << s.seen[Held::swapping] << " parts of both, each whole on the drive\n";
}

// Each flush of the disk failing with EIO: the root holds one of the sets,
// and the outcome is no success when the failed flush was this set's.
TEST_F(SetFaults, FlushFailingWithEio) {
  SKIP_WITHOUT_ARJ();
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace here (ptrace not allowed)";
  Weekly w;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change());
  size_t fresh = fresh_volume_count(w);
  Sweep s;
  for (int n = 1; n < 60; ++n) {
    SCOPED_TRACE("fsync/syncfs #" + std::to_string(n));
    w.reset_target();
    std::string out;
    std::string trace = w.root / "trace";
    int status = w.binary_backup("strace -qq -o '" + trace + "' -e trace=fsync,fdatasync,syncfs -e inject=fsync,fdatasync,"
                                 "syncfs:error=EIO:when=" + std::to_string(n),
                                 &out);
    if (read_file(trace).find("INJECTED") == std::string::npos) break;  // past the last flush
    ++s.runs;
    Held held = what_the_root_holds(w, fresh);
    ++s.seen[held];
    EXPECT_TRUE(held == Held::previous || held == Held::fresh) << held_text(held) << "\n" << out;
    EXPECT_NE(status, 0) << out;  // a flush that failed is never success
    EXPECT_NE(out.find("Input/output error"), std::string::npos) << out;
    next_job_leaves_one_set(w, fresh, held);
    if (HasFailure()) break;
  }
  EXPECT_GT(s.runs, 3);
  std::cout << "[ figures  ] " << s.runs << " runs with a failed flush: " << s.seen[Held::previous]
            << " left the previous set, " << s.seen[Held::fresh] << " the new one\n";
}

// Short of descriptors (ulimit -n from 6 to 14): whatever fails, the root
// holds one of the sets, no reason blames a cause that is not the cause,
// and the next job leaves one whole set.
TEST_F(SetFaults, ShortOfDescriptors) {
  SKIP_WITHOUT_ARJ();
  Weekly w;
  ASSERT_NO_FATAL_FAILURE(w.first_set_then_a_change());
  size_t fresh = fresh_volume_count(w);
  for (int limit = 6; limit <= 14; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    w.reset_target();
    std::string out;
    int status = w.binary_backup("sh -c 'ulimit -n " + std::to_string(limit) + " && exec \"$0\" \"$@\"'", &out);
    EXPECT_EQ(out.find("sh: "), std::string::npos) << out;  // the program itself ran
    Held held = what_the_root_holds(w, fresh);
    EXPECT_TRUE(held == Held::previous || held == Held::fresh) << held_text(held) << "\n" << out;
    EXPECT_EQ(others_in(w.target), std::vector<std::string>{}) << "status " << status << "\n" << out;
    std::cout << "[ figures  ] ulimit -n " << limit << ": status " << status << ", " << held_text(held) << "\n";
    if (status != 0) {
      EXPECT_EQ(out.find("is it installed?"), std::string::npos) << out;
      EXPECT_EQ(out.find("was killed while it held"), std::string::npos) << out;
      EXPECT_EQ(out.find("unreadable directory"), std::string::npos) << out;  // every directory is readable
    }
    next_job_leaves_one_set(w, fresh, held);
    if (HasFailure()) break;
  }
}

namespace {
// Runs a shell command line as another local user (uid and gid 65533);
// false when that cannot be done here.
bool as_other_user(const std::string& command) {
  return shell("setpriv --reuid=65533 --regid=65533 --clear-groups sh -c '" + command + "'") == 0;
}
}  // namespace

// Another local user plants at each bookkeeping name of a shared (mode
// 1777) target: an empty directory, one holding that user's own volume
// (marked ready, for the new set's name), a link to such a directory. The
// victim's backup and restore are refused before anything changes, naming
// it; the victim's set is untouched, and nothing planted is restored or
// removed.
TEST_F(SetFaults, AnotherUsersNamesAreNeverTrusted) {
  SKIP_WITHOUT_ARJ();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant as a second local user";
  if (shell("setpriv --reuid=65533 --regid=65533 --clear-groups true") != 0)
    GTEST_SKIP() << "setpriv cannot switch to a second user here";
  Weekly w;
  ASSERT_EQ(w.backup("yes"), 0) << exit_notes();
  w.first = volumes_in(w.target);
  chmod(w.root.path().c_str(), 0755);
  chmod(w.target.c_str(), 01777);
  // the other user's own set, of the other user's own file
  std::string theirs = w.root / "theirs";
  make_dirs(theirs + "/src");
  write_file(theirs + "/src/EVIL.TXT", "not the victim's\r\n");
  ASSERT_EQ(shell("cd '" + theirs + "/src' && arj a ../keepsake.000 EVIL.TXT -y >/dev/null"), 0);
  shell("chown -R 65533:65533 '" + theirs + "' && chmod 0755 '" + theirs + "'");
  auto host_before = tree_of(w.host);
  struct Row {
    const char* name;
    const char* plant;  // as the other user, in the target
  };
  const Row rows[] = {
      {"KEEPSAKE.OLD", "mkdir KEEPSAKE.OLD"},
      {"KEEPSAKE.OLD", "mkdir KEEPSAKE.OLD && chmod 700 KEEPSAKE.OLD && cp THEIRS/keepsake.000 KEEPSAKE.OLD/"},
      {"KEEPSAKE.HLD", "mkdir KEEPSAKE.HLD"},
      {"KEEPSAKE.HLD", "mkdir -m 700 KEEPSAKE.HLD && cp THEIRS/keepsake.000 KEEPSAKE.HLD/"},
      {"KEEPSAKE.NEW", "mkdir KEEPSAKE.NEW"},
      {"KEEPSAKE.NEW", "mkdir -m 700 KEEPSAKE.NEW && cp THEIRS/keepsake.000 KEEPSAKE.NEW/ && : > KEEPSAKE.NEW/READY"},
      {"KEEPSAKE.OLD", "ln -s THEIRS KEEPSAKE.OLD"},
      {"KEEPSAKE.HLD", "ln -s THEIRS KEEPSAKE.HLD"},
      {"KEEPSAKE.NEW", "mkdir -m 700 D && cp THEIRS/keepsake.000 D/ && : > D/READY && ln -s D KEEPSAKE.NEW"},
      {"KEEPSAKE.NEW", "echo planted > KEEPSAKE.NEW"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plant);
    for (auto& e : fs::directory_iterator(w.target))
      if (!is_volume(e.path().filename().string())) fs::remove_all(e.path());
    std::string plant = row.plant;
    for (size_t at; (at = plant.find("THEIRS")) != std::string::npos;) plant.replace(at, 6, theirs);
    ASSERT_TRUE(as_other_user("cd " + w.target + " && " + plant));
    auto planted = tree_of(w.target);
    for (int job = 0; job < 2; ++job) {
      clear_exit_notes();
      int status;
      {
        StdinFrom in(w.root / "yes");
        status = job == 0 ? run_program("C:\\CV30 A 360", {"Y"}) : run_program("", {"x", "R", "A", "\r", "Y"});
      }
      EXPECT_EQ(status, kExitNotOurs) << exit_notes();
      EXPECT_NE(exit_notes().find(std::string("A:\\") + row.name + " (" + w.target + "/" + row.name + ")"),
                std::string::npos)
          << exit_notes();
      EXPECT_EQ(volumes_in(w.target), w.first);
      EXPECT_TRUE(w.stock_arj_tests_root());
      auto now = tree_of(w.target);
      EXPECT_EQ(now.size(), planted.size());  // nothing planted removed, nothing added
      for (const auto& [n, e] : planted) EXPECT_EQ(now[n].data, e.data) << n;
      auto host_now = tree_of(w.host);
      host_now.erase("TEST.TMP");  // the menu's probe of the host directory, as ever
      EXPECT_EQ(host_now.count("EVIL.TXT"), 0u);
      EXPECT_EQ(host_now.size(), host_before.size());
      for (const auto& [n, e] : host_before) EXPECT_EQ(host_now[n].data, e.data) << n;  // the log too
    }
  }
}

// A target whose root is in the host tree, or is the host directory: the
// job is refused before it changes anything, naming both.
TEST_F(SetFaults, TargetInsideTheTreeIsRefused) {
  SKIP_WITHOUT_ARJ();
  for (const char* inside : {"c/CV30/BACKUP", "c/CV30"}) {
    SCOPED_TRACE(inside);
    Weekly w;
    make_dirs(w.root / inside);
    drive_map('A', w.root / inside);
    auto before = tree_of(w.host);
    EXPECT_EQ(w.backup("yes"), kExitTargetInTree) << exit_notes();
    EXPECT_NE(exit_notes().find("the target A:\\ (" + (w.root / inside) + ")"), std::string::npos) << exit_notes();
    EXPECT_NE(exit_notes().find("host directory C:\\CV30 (" + w.host + ")"), std::string::npos) << exit_notes();
    auto after = tree_of(w.host);
    EXPECT_EQ(after.size(), before.size());  // no log, no TEST.TMP, no set
    EXPECT_FALSE(exists(w.host + "/KEEPSAKE.LOG"));
    clear_exit_notes();
    StdinFrom in(w.root / "yes");
    EXPECT_EQ(run_program("", {"x", "R", "A", "\r", "Y"}), kExitTargetInTree) << exit_notes();
  }
}
