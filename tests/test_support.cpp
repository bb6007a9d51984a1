/*
 * Builds the surroundings a test runs in, drives the program with scripted keys, and reads back
 * what it left on the screen and on disk. headless_reset is the common starting point:
 * HeadlessTest calls it before and after a test, around saving and restoring the environment,
 * standard input and display settings, and JobSetup calls it before mapping its drives.
 * run_program turns the exception that ends the program into a status. Screen snapshots pass
 * through two file-level variables, the target vector and an optional action, which the key hook
 * uses.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "control/dispatcher.h"
#include "steps/program_start.h"
#include "control/state.h"
#include "jobs/arj_run.h"
#include "platform/host/child.h"
#include "platform/host/held_signal.h"
#include "platform/runtime/clock.h"
#include "platform/host/command_tail.h"
#include "platform/console/console.h"
#include "platform/dos/drives.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/dos/files.h"
#include "platform/console/glyphs.h"
#include "platform/host/host_io.h"
#include "platform/dos/interpreter.h"
#include "platform/sets/job_lock.h"
#include "platform/console/keyboard.h"
#include "platform/console/monochrome.h"
#include "platform/runtime/program_end.h"
#include "platform/console/render.h"
#include "platform/console/speaker.h"
#include "platform/console/terminfo.h"
#include "program_reset.h"

TempDir::TempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "keepsake-test.XXXXXX").string();
  // mkdtemp writes the final name over the X's in t, so path_ can be taken from t afterwards.
  if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  path_ = t;
}

// A test may have taken rights away from the directory, and its entries could not then be removed,
// so the owner's rights come back first. Errors go to ec, so that nothing is thrown from a
// destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

namespace {
// Tests move the working directory into temporary drives that go away.
const std::string g_start_dir = std::filesystem::current_path().string();
}  // namespace

void headless_reset() {
  if (chdir(g_start_dir.c_str()) != 0) throw std::runtime_error("chdir");
  // each file's state as it starts, then what the tests differ in
  reset_program_state();
  use_headless_settings();
  // Drops the hooks of an earlier test, whose captured locals may be gone.
  on_key_action(nullptr);
  set_directory_read_observer(nullptr);
  render_use(xterm_terminfo());
}

namespace {
// Every variable the program or a test reads or sets.
std::vector<std::string> watched_variables() {
  std::vector<std::string> names = {"PATH",     "TMPDIR",  "HOME",           "KEEPSAKE_FAKE_ARJ_EXIT", "KEEPSAKE_FAKE_ARJ_LOG",
                                    "NO_COLOR", "TERM",    "LANG",           "LC_ALL",                 "LC_CTYPE",
                                    "SSH_TTY",  "COLUMNS", "SSH_CONNECTION", "LINES"};
  for (char l = 'A'; l <= 'Z'; ++l) names.push_back(std::string("KEEPSAKE_DRIVE_") + l);
  return names;
}
}  // namespace

HeadlessTest::HeadlessTest() {
  for (const std::string& name : watched_variables()) {
    const char* v = std::getenv(name.c_str());
    // An unset variable is kept apart from one set to empty, since the destructor must unset the
    // first and set the second.
    environment_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  stdin_ = dup(STDIN_FILENO);
  charset_ = static_cast<int>(charset());
  monochrome_ = monochrome();
  headless_reset();
}

// The reset comes first, so that it cannot undo the values put back after it.
HeadlessTest::~HeadlessTest() {
  headless_reset();
  for (const auto& [name, value] : environment_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  if (stdin_ >= 0) {
    dup2(stdin_, STDIN_FILENO);
    close(stdin_);
  }
  set_charset(static_cast<Charset>(charset_));
  set_monochrome(monochrome_);
}

// Keys and command tail must be in place before the steps start. The result is the status carried
// by ProgramEnd, or -1 if the steps return without one; other exceptions reach the caller.
int run_program(const std::string& tail, const std::vector<std::string>& keys) {
  keyboard_script(keys);
  set_command_tail(tail);
  try {
    run_steps(program_start);
  } catch (const ProgramEnd& e) {
    close_all_files();
    job_locks_reset();  // as the end of the process would
    return e.status;
  }
  return -1;
}

// A file that cannot be opened reads as an empty string; use exists to tell the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// lstat does not follow links, so a link whose target is gone still exists.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

// Rows and columns count from 1: column 1 is offset 0 in the row's text.
std::string screen_text(int row, int col, int len) { return row_text(row).substr(col - 1, len); }

// Rows are searched one at a time, so text running over a row's end is not found.
bool screen_shows(const std::string& text) {
  for (int r = 1; r <= kScreenRows; ++r)
    if (row_text(r).find(text) != std::string::npos) return true;
  return false;
}

// Splits at spaces only, and a run of them makes no empty words: "a  b" gives "a" and "b".
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j + 1;
  }
  return w;
}

// The directories and the drive must be there before the commands change to them, so current
// should be among dirs or already exist.
void start_on_drive_c(const TempDir& root, const std::vector<std::string>& dirs, const std::string& current) {
  for (const std::string& d : dirs) make_dirs(root / ("c/" + d));
  drive_map('C', root / "c");
  run_command("C:");
  run_command("CD\\" + current);
}

// The script logs its arguments as one line per call and exits with KEEPSAKE_FAKE_ARJ_EXIT, or
// kills itself when that is "signal". On a successful "a" it creates its first argument that is
// not an option as an empty file: "arj a -y vol x" leaves vol. The caller must put the returned
// directory on PATH.
std::string fake_arj_dir(const TempDir& dir) {
  std::string bin = dir / "fakebin";
  make_dirs(bin);
  write_file(bin + "/arj",
             "#!/bin/sh\n"
             "echo \"$@\" >> \"${KEEPSAKE_FAKE_ARJ_LOG:-/dev/null}\"\n"
             "case \"$KEEPSAKE_FAKE_ARJ_EXIT\" in signal) kill -KILL $$ ;; esac\n"
             "if [ \"$1\" = a ] && [ \"${KEEPSAKE_FAKE_ARJ_EXIT:-0}\" = 0 ]; then\n"  // a backup leaves its volume
             "  shift; for v; do case $v in -*) ;; *) : > \"$v\"; break ;; esac; done\n"
             "fi\n"
             "exit ${KEEPSAKE_FAKE_ARJ_EXIT:-0}\n");
  chmod((bin + "/arj").c_str(), 0755);
  return bin;
}

// The directory goes in front, so a program in it is found before one of the same name elsewhere.
PathPrefix::PathPrefix(const std::string& dir) {
  const char* p = std::getenv("PATH");
  old_ = p ? p : "";
  setenv("PATH", (dir + ":" + old_).c_str(), 1);
}

PathPrefix::~PathPrefix() { setenv("PATH", old_.c_str(), 1); }

#include <fcntl.h>
#include <sys/wait.h>

StdinFrom::StdinFrom(const std::string& path) {
  saved_ = dup(STDIN_FILENO);
  int fd = open(path.c_str(), O_RDONLY);
  // Standard input now holds the file by itself, so the extra descriptor can be closed.
  dup2(fd, STDIN_FILENO);
  close(fd);
}

StdinFrom::~StdinFrom() {
  dup2(saved_, STDIN_FILENO);
  close(saved_);
}

// Runs fn in a child, so that giving up root does not touch the test process. Only the exit status
// comes back: changes fn makes in memory are lost, and its result must lie within 0 to 254, as 255
// stands for failure.
int as_unprivileged(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
    // _exit skips destructors and exit handlers, so the child does not remove the parent's
    // temporary directories.
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

// Keys are paths relative to dir. Directories are not listed, so an empty one goes unnoticed, and
// times are in whole seconds.
std::map<std::string, TreeEntry> tree_of(const std::string& dir) {
  std::map<std::string, TreeEntry> t;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    t[std::filesystem::relative(e.path(), dir).string()] = {read_file(e.path().string()), st.st_mtime};
  }
  return t;
}

namespace {
std::vector<Snapshot>* g_snaps = nullptr;
std::function<void(const std::string&)> g_key_action;
void take_snapshot(const std::string& key) {
  // The action runs before the screen is copied, so what it changes there shows in the snapshot.
  if (g_key_action) g_key_action(key);
  Snapshot s;
  s.key = key;
  std::memcpy(s.cells, video_memory(), sizeof s.cells);
  s.row = cursor_row();
  s.col = cursor_column();
  s.visible = cursor_visible();
  s.start = cursor_start_line();
  g_snaps->push_back(s);
}
}  // namespace

void on_key_action(std::function<void(const std::string& key)> action) { g_key_action = std::move(action); }

// The vector is kept by address, so it must outlive the key hook.
void record_snapshots(std::vector<Snapshot>& into) {
  g_snaps = &into;
  keyboard_on_key(take_snapshot);
}

std::string Snapshot::text(int r, int c, int len) const {
  std::string t;
  for (int i = 0; i < len; ++i) t += static_cast<char>(ch(r, c + i));
  return t;
}

// The same seed and size give the same bytes on each run. The top byte of x is used because the
// low bits of such a generator repeat after a few steps; seed 0 starts with 3Ch.
void random_file(const std::string& path, size_t size, unsigned seed) {
  std::string data(size, '\0');
  unsigned x = seed;
  for (auto& c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  write_file(path, data);
}

// Output is read to its end before pclose, or a command that fills the pipe would never finish.
// The result is -1 when the shell cannot be started or is ended by a signal; output may be null.
int shell(const std::string& command, std::string* output) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_yes_answers(const std::string& path) {
  std::string answers;
  for (int i = 0; i < 50; ++i) answers += "y\n";
  write_file(path, answers);
}

void expect_same_tree(const std::map<std::string, TreeEntry>& want, const std::map<std::string, TreeEntry>& got) {
  // Equal sizes, with each wanted name found below, prove that got has no extra files.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, entry] : want) {
    auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name;
    // Compared inside EXPECT_TRUE so that a failure does not print whole file contents.
    EXPECT_TRUE(it->second.data == entry.data) << name << " differs";
    EXPECT_EQ(it->second.mtime, entry.mtime) << name;
  }
}

// The reset must come before the drives are mapped. With the fake, its directory is only stored in
// fake; putting it on PATH is left to the test.
JobSetup::JobSetup(bool use_fake_arj) {
  headless_reset();
  make_dirs(root / "a");
  drive_map('A', root / "a");
  start_on_drive_c(root, {"UTIL", "CV30/SUB"}, "UTIL");
  write_file(root / "c/CV30/SUB/FILE.TXT", "data\r\n");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  if (use_fake_arj) {
    fake = fake_arj_dir(root);
    setenv("KEEPSAKE_FAKE_ARJ_LOG", (root / "arj-calls").c_str(), 1);
  }
}

JobSetup::~JobSetup() {
  unsetenv("KEEPSAKE_FAKE_ARJ_EXIT");
  unsetenv("KEEPSAKE_FAKE_ARJ_LOG");
}

void write_job_batch(const std::vector<std::string>& lines) {
  ErrorHandler saved = current_error_handler();
  // An error while writing becomes an exception that names the file, instead of going to the
  // handler the program had set.
  set_error_handler([](int code) { throw std::runtime_error("writing TEMPWORK.BAT: error " + std::to_string(code)); });
  std::string why;
  remove_leftover("TEMPWORK.BAT", why);
  open_file("TEMPWORK.BAT", 3, FileMode::output);
  for (const auto& l : lines) write_text(3, l);
  close_file(3);
  set_error_handler(saved);
}

bool has_note(const std::string& text) { return exit_notes().find(text) != std::string::npos; }

// A final newline adds no empty line, but one in the middle counts: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

void set_mtime(const std::string& path, const char* when) {
  std::tm tm{};
  ASSERT_NE(strptime(when, "%Y-%m-%d %H:%M:%S", &tm), nullptr) << when;
  // -1 lets mktime work out whether summer time applies on that date, as when is local time.
  tm.tm_isdst = -1;
  timespec ts[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  // Sets both access and modification time, and on a link changes the link itself.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string local_time(time_t t) {
  char buf[32];
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}


std::string set_listing(const TempDir& root) {
  std::string out;
  // Standard input is empty, so a question from arj meets end of file instead of waiting. The
  // status is ignored: if arj cannot run, the shell's message is the listing.
  shell("arj v -y " + (root / "a/keepsake.000") + " </dev/null", &out);
  return out;
}
