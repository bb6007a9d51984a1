// Shared set-up of the tests: a headless console, a scripted keyboard,
// recorded tones, a fixed clock, and real temporary directories as drives.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"     // cell_offset, kVideoBytes
#include "platform/console/scan_codes.h"  // extended_key: the key text of a scan code

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void headless_reset();  // console, keyboard, speaker, clock, state, drives, handler, hooks

// The fixture of every case that touches the platform (TEST_F; a file names
// its suites with `using Suite = HeadlessTest;` or derives its own): the
// headless platform is reset before the case, and afterwards, however the
// case ended, it is reset again (no hook is left pointing into the case's
// locals) and the process is put back as it was: the environment variables
// the program and the tests read, standard input, the working directory,
// the character set and monochrome.
class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest();
  ~HeadlessTest() override;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_;
  int stdin_ = -1;
  int charset_ = 0;
  bool monochrome_ = false;
};
// Runs the program from program_start with the tail and keys; the exit status.
int run_program(const std::string& tail, const std::vector<std::string>& keys);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);
bool exists(const std::string& path);
void make_dirs(const std::string& path);
// Text of a screen row between two columns (inclusive), as the cells hold it.
std::string screen_text(int row, int col, int len);
// Some row of the screen holds text.
bool screen_shows(const std::string& text);
// The words of a command line parted by blanks.
std::vector<std::string> split_words(const std::string& line);
// Maps C: to root/c with the directories dirs below it, and makes
// C:\current the current directory, as a launch from there would.
void start_on_drive_c(const TempDir& root, const std::vector<std::string>& dirs, const std::string& current);
// A directory holding a stand-in "arj" that exits with $KEEPSAKE_FAKE_ARJ_EXIT
// (or kills itself with a signal when that is "signal"), to put first on PATH.
std::string fake_arj_dir(const TempDir& dir);
// Puts dir in front of PATH for the life of the object.
class PathPrefix {
 public:
  explicit PathPrefix(const std::string& dir);
  ~PathPrefix();

 private:
  std::string old_;
};

// Standard input read from a file for the life of the object (arj reads its
// volume answers from there).
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path);
  ~StdinFrom();

 private:
  int saved_;
};
// Runs fn in a child process as an unprivileged user (nobody when run as
// root); returns fn's result, or -1 when that cannot be done.
int as_unprivileged(const std::function<int()>& fn);
// Every regular file below dir, relative path -> contents and mtime.
struct TreeEntry {
  std::string data;
  long mtime;
};
std::map<std::string, TreeEntry> tree_of(const std::string& dir);

// The screen as it stood when a key was handed out.
struct Snapshot {
  std::string key;
  unsigned char cells[kVideoBytes];
  int row, col;
  bool visible;
  int start;
  int ch(int r, int c) const { return cells[cell_offset(r, c)]; }
  int attr(int r, int c) const { return cells[cell_offset(r, c) + 1]; }
  std::string text(int r, int c, int len) const;
};
void record_snapshots(std::vector<Snapshot>& into);
// With snapshots recorded: also runs action as each key is handed out (before the snapshot).
void on_key_action(std::function<void(const std::string& key)> action);

// A file of size pseudo-random bytes (seeded, so runs repeat).
void random_file(const std::string& path, size_t size, unsigned seed);
// Runs a shell command line (stdout and stderr); its exit status and output.
int shell(const std::string& command, std::string* output = nullptr);
// A file of "y" lines, to answer arj's volume and overwrite questions.
void write_yes_answers(const std::string& path);
// The two trees hold the same files with the same contents and mtimes.
void expect_same_tree(const std::map<std::string, TreeEntry>& want, const std::map<std::string, TreeEntry>& got);

// A launch directory C:\UTIL, a host directory C:\CV30 (holding SUB\FILE.TXT),
// C:\EXCLUDE.LST and a floppy A:, with C:\UTIL current; with a stand-in arj
// that logs its arguments unless use_fake_arj is false.
struct JobSetup {
  TempDir root;
  std::string fake;
  explicit JobSetup(bool use_fake_arj = true);
  ~JobSetup();
  JobSetup(const JobSetup&) = delete;
  JobSetup& operator=(const JobSetup&) = delete;
  std::string log() { return read_file(root / "c/CV30/KEEPSAKE.LOG"); }
  std::string arj_calls() { return read_file(root / "arj-calls"); }
};

// Writes TEMPWORK.BAT in the current directory through the program's own
// file service, as a job does (the interpreter runs no other batch file).
void write_job_batch(const std::vector<std::string>& lines);

// Small helpers that several test files share.
// Whether the notes for standard error hold text.
bool has_note(const std::string& text);
// The lines of s, without their line ends.
std::vector<std::string> lines_of(const std::string& s);
// Sets the modification time of path (not following a link) to when,
// "YYYY-MM-DD HH:MM:SS" in local time.
void set_mtime(const std::string& path, const char* when);
// t as "YYYY-MM-DD HH:MM:SS" in local time.
std::string local_time(time_t t);
#ifdef KEEPSAKE_BINARY  // (the test programs know where the program is; the fuzz targets do not)
// keepsake with C: and A: mapped below root, as one shell word list
inline std::string keepsake(const TempDir& root) {
  return std::string(KEEPSAKE_BINARY) + " --drive C=" + (root / "c") + " --drive A=" + (root / "a");
}
#endif
// What arj lists of the set on root/a: the paths of its entries, one a line.
std::string set_listing(const TempDir& root);
