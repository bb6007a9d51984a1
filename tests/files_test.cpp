/*
 * Runs the numbered file calls against real files under a mapped drive and checks the bytes, the
 * error numbers and what stays untouched. The fixture's handler stores the number and returns, so
 * a failing call comes back to the test. Only the latest number is kept, so it is set to 0 before
 * a step that is measured.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/runtime/errors.h"
#include "test_support.h"

namespace {
// C: is a temporary directory holding CV30\LINES.TXT; each raised error
// number is kept in error.
class Files : public HeadlessTest {
 protected:
  TempDir root;
  int error = 0;
  Files() {
    set_error_handler([this](int n) { error = n; });
    drive_map('C', root.path());
    make_dirs(root / "CV30");
    // One CRLF end, one bare LF and a last line with no end, so that each form is read.
    write_file(root / "CV30/LINES.TXT", "first\r\nsecond\nthird");
  }
  // The error a step raises (0 for none), its files closed afterwards.
  int error_of(void (*step)()) {
    // Closing the files lets the next table row reuse a number, which would raise 55 if still
    // open. A step is a plain function pointer, so its lambda cannot capture root and spells out a
    // DOS path.
    error = 0;
    step();
    close_all_files();
    return error;
  }
};
}  // namespace

TEST_F(Files, ReadsLinesWithoutTheirEndsThenFailsPastTheEnd) {
  open_file("C:\\CV30\\LINES.TXT", 4, FileMode::input);
  std::string line = "unchanged";
  for (const char* want : {"first", "second", "third"}) {
    read_line(4, line);
    EXPECT_EQ(line, want);
  }
  error = 0;
  read_line(4, line);
  EXPECT_EQ(error, 62);
  EXPECT_EQ(line, "third");
  close_file(4);
}

TEST_F(Files, WritesWithCrLfAndAppends) {
  open_file("C:\\CV30\\LOG", 2, FileMode::append);
  write_text(2, "one");
  // No line end is written here, so the byte appended after reopening lands directly behind "two".
  write_text(2, "two", false);
  close_file(2);
  open_file("c:\\cv30\\log", 2, FileMode::append);
  write_text(2, "\xc4");
  close_file(2);
  EXPECT_EQ(read_file(root / "CV30/LOG"), "one\r\ntwo\xc4\r\n");
  open_file("C:\\CV30\\LOG", 3, FileMode::output);
  close_file(3);
  EXPECT_EQ(read_file(root / "CV30/LOG"), "");
}

TEST_F(Files, ErrorNumberTableWithRealFiles) {
  make_dirs(root / "CV30/ADIR");
  // Makes D:\full reach /dev/full, where writes fail for lack of space.
  drive_map('D', "/dev");
  // The link's target does not exist; an open that followed the link would create it, which the
  // last check would notice.
  EXPECT_EQ(symlink((root / "elsewhere").c_str(), (root / "CV30/TEST.TMP").c_str()), 0);
  struct Row {
    const char* what;
    void (*step)();
    int error;
  };
  // In these rows 76 means the way to the file fails, 75 that the last name cannot be used as
  // asked, and 52 that the number is out of range, closed or open in the wrong mode.
  const Row rows[] = {
      {"read a missing file", [] { open_file("C:\\CV30\\NONE.TXT", 1, FileMode::input); }, 53},
      {"delete a missing file", [] { delete_file("C:\\CV30\\NONE.TXT"); }, 53},
      {"a missing directory", [] { open_file("C:\\NODIR\\X.TXT", 1, FileMode::output); }, 76},
      {"a file as a directory", [] { open_file("C:\\CV30\\LINES.TXT\\X", 1, FileMode::output); }, 76},
      {"an unmapped drive", [] { open_file("Q:\\X.TXT", 1, FileMode::output); }, 76},
      {"a directory as a file", [] { open_file("C:\\CV30\\ADIR", 1, FileMode::output); }, 75},
      {"read a directory", [] { open_file("C:\\CV30\\ADIR", 1, FileMode::input); }, 75},
      {"delete a directory", [] { delete_file("C:\\CV30\\ADIR"); }, 75},
      {"an invalid last name", [] { open_file("C:\\CV30\\A?B", 1, FileMode::output); }, 75},
      {"a scratch file through a link", [] { open_file("C:\\CV30\\TEST.TMP", 7, FileMode::output); }, 75},
      {"a full disk", [] {
         open_file("D:\\full", 2, FileMode::append);
         write_text(2, "x");
       }, 61},
      {"file number 0", [] { open_file("C:\\CV30\\X", 0, FileMode::output); }, 52},
      {"file number 8", [] { open_file("C:\\CV30\\X", 8, FileMode::output); }, 52},
      {"read a closed number", [] {
         std::string s;
         read_line(3, s);
       }, 52},
      {"write a file open for reading", [] {
         open_file("C:\\CV30\\LINES.TXT", 3, FileMode::input);
         write_text(3, "x");
       }, 52},
      {"open a number twice", [] {
         open_file("C:\\CV30\\LINES.TXT", 3, FileMode::input);
         open_file("C:\\CV30\\LINES.TXT", 3, FileMode::input);
       }, 55},
  };
  for (const Row& r : rows) EXPECT_EQ(error_of(r.step), r.error) << r.what;
  EXPECT_FALSE(exists(root / "elsewhere"));  // the link was not followed
}

TEST_F(Files, ReadOnlyDirectoryRefusesWithSeventyFive) {
  // The other user must be able to pass through the temporary directory, or the step would fail
  // before reaching RO. Root would not be held back by mode 0555.
  chmod(root.path().c_str(), 0755);
  make_dirs(root / "RO");
  chmod((root / "RO").c_str(), 0555);
  int err = as_unprivileged([this] { return error_of([] { open_file("C:\\RO\\NEW.TXT", 2, FileMode::output); }); });
  if (err < 0) GTEST_SKIP() << "no unprivileged user to run as on this machine";
  EXPECT_EQ(err, 75);
}

TEST_F(Files, PassedOverStepsHaveNoEffect) {
  open_file("C:\\CV30\\NONE.TXT", 5, FileMode::input);
  EXPECT_FALSE(file_is_open(5));
  std::string line = "before";
  read_line(5, line);
  EXPECT_EQ(line, "before");
  close_file(5);
  // A valid step still takes effect after the failed ones.
  delete_file("C:\\CV30\\LINES.TXT");
  EXPECT_FALSE(exists(root / "CV30/LINES.TXT"));
}
