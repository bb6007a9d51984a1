// Names reach the person as they are, and only as text: a name holding a
// line break, a carriage return or an escape sequence, or imitating a line
// of the listing, is listed as exactly one entry, escaped, with the right
// totals; dates keep their century; reason lines and the overwrite
// questions show names in the same escaped form. The real program with
// the real arj.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/host/printable.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {
struct Ran {
  int status;
  std::string out, err;
};

// The real program from C:\UTIL with C: and A: mapped, input from a file.
Ran keepsake(const TempDir& root, const std::string& args, const std::string& input, const std::string& env = "") {
  Ran r{};
  write_file(root / "input", input);
  r.status = shell("cd " + (root / "c/UTIL") + " && { " + env + " timeout 60 " + KEEPSAKE_BINARY + " --drive C=" +
                       (root / "c") + " --drive A=" + (root / "a") + " " + args + " <" + (root / "input") + " >" +
                       (root / "out") + " 2>" + (root / "err") + "; }",
                   nullptr);
  r.out = read_file(root / "out");
  r.err = read_file(root / "err");
  return r;
}

// A forged listing entry: arj's own figures line and the next entry's
// number, as `arj v` prints them.
const char kForgedFigures[] = " 11 UNIX          999999     999999 1.000 99-01-01 00:00:00 -rw-r--r-- ---  +0  ";

struct Named {
  const char* host;   // the name in the host tree (below C:\CV30)
  const char* shown;  // how --list shows it in a UTF-8 locale
};
}  // namespace

// The documented form, character by character.
TEST(Printable, ControlsAndWhatTheLocaleLacksAreQuotedAsBashReadsThem) {
  struct Row {
    std::string text;
    const char* codeset;
    std::string shown;
  };
  const Row rows[] = {
      {"C:\\CV30\\DATA\\NOTE.TXT", "UTF-8", "C:\\CV30\\DATA\\NOTE.TXT"},
      {"Two words.txt", "ANSI_X3.4-1968", "Two words.txt"},
      {"LINE\nBREAK", "UTF-8", "LINE$'\\n'BREAK"},
      {"CR\r\nLF", "UTF-8", "CR$'\\r\\n'LF"},
      {"\x1b[8mHIDDEN", "UTF-8", "$'\\033'[8mHIDDEN"},
      {"TAB\tBEL\aBS\bVT\vFF\f", "UTF-8", "TAB$'\\t'BEL$'\\a'BS$'\\b'VT$'\\v'FF$'\\f'"},
      {std::string("NUL\0DEL\x7f", 8), "UTF-8", "NUL$'\\000'DEL$'\\177'"},
      {"CSI\xc2\x9b" "31m", "UTF-8", "CSI$'\\302\\233'31m"},       // a C1 control in UTF-8
      {"RLO\xe2\x80\xaetxt.exe", "UTF-8", "RLO$'\\342\\200\\256'txt.exe"},  // reverses what follows
      {"ZW\xe2\x80\x8bSP", "UTF-8", "ZW$'\\342\\200\\213'SP"},
      {"BAD\xff\xc3", "UTF-8", "BAD$'\\377\\303'"},                 // not UTF-8
      {"OVERLONG\xc0\xaf", "UTF-8", "OVERLONG$'\\300\\257'"},
      {"CAF\xc3\x89.TXT", "UTF-8", "CAF\xc3\x89.TXT"},
      {"CAF\xc3\x89.TXT", "ANSI_X3.4-1968", "CAF$'\\303\\211'.TXT"},  // the C locale lacks it
      {"CAF\xc3\x89.TXT", "ISO-8859-1", "CAF\xc9.TXT"},              // Latin-1 has it
      {"\xe2\x82\xac", "ISO-8859-1", "$'\\342\\202\\254'"},           // the euro sign it lacks
      // the quoting's own opening in a name never opens one
      {"$'x'", "UTF-8", "$'$\\''x'"},
      {"COST$5", "UTF-8", "COST$5"},
      {"$$'\n'", "UTF-8", "$$'$\\'\\n''"},  // one run: the $' and the line break
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.text) + " in " + r.codeset);
    EXPECT_EQ(printable_in(r.text, r.codeset), r.shown);
  }
}

// A set whose names hold line breaks, carriage returns and escapes, and
// imitate the listing's lines, made by the real program on two volumes;
// --list shows each entry once, as it is, escaped, with the right totals,
// and dates from 1970 to 2090 with their century.
TEST(PrintedNames, TheListingShowsEveryNameOnceAndExactly) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  std::string host = root / "c/CV30";
  make_dirs(root / "c/UTIL");
  make_dirs(root / "a");
  make_dirs(host + "/DIR\nX");
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  const std::string forged = std::string("F\n") + kForgedFigures + "\n002) GHOST.TXT";
  const std::string announce =
      "V\n------------ ---------- ---------- -----\n     1 files 1 1 1.000\nProcessing archive: A:keepsake.009\n"
      "001) PHANTOM.TXT";
  const Named names[] = {
      {"LINE\nBREAK.TXT", "LINE$'\\n'BREAK.TXT"},
      {"CAR\rRET.TXT", "CAR$'\\r'RET.TXT"},
      {"ESC\x1b[8mHIDDEN.TXT", "ESC$'\\033'[8mHIDDEN.TXT"},
      {"DIR\nX/IN.TXT", "DIR$'\\n'X\\IN.TXT"},
  };
  std::vector<std::pair<std::string, std::string>> files;  // host name, shown name
  for (const Named& n : names) files.push_back({n.host, n.shown});
  files.push_back({forged, "F$'\\n'" + std::string(kForgedFigures) + "$'\\n'002) GHOST.TXT"});
  std::string announce_shown = announce;
  for (size_t at; (at = announce_shown.find('\n')) != std::string::npos;) announce_shown.replace(at, 1, "$'\\n'");
  files.push_back({announce, announce_shown});
  unsigned long long total = 0;
  for (auto& [name, shown] : files) {
    write_file(host + "/" + name, shown);  // contents of their own length
    total += shown.size();
  }
  random_file(host + "/BIG.DAT", 500 * 1000, 7);  // the set needs two 360K volumes
  total += 500 * 1000;
  files.push_back({"BIG.DAT", "BIG.DAT"});
  for (const char* year : {"1970", "1999", "2038", "2090"}) {
    std::string name = std::string("Y") + year + ".TXT";
    write_file(host + "/" + name, year);
    set_mtime(host + "/" + name, (std::string(year) + "-06-15 12:34:56").c_str());
    files.push_back({name, name});
    total += 4;
  }
  std::vector<std::string> want;
  for (auto& [name, shown] : files) {
    struct stat st {};
    ASSERT_EQ(lstat((host + "/" + name).c_str(), &st), 0);
    char size[32];
    std::snprintf(size, sizeof size, "%12lld", static_cast<long long>(st.st_size));
    want.push_back(local_time(st.st_mtime) + "  " + size + "  " + shown);
  }
  struct stat dir {};
  ASSERT_EQ(lstat((host + "/DIR\nX").c_str(), &dir), 0);
  want.push_back(local_time(dir.st_mtime) + "         <DIR>  DIR$'\\n'X");
  std::sort(want.begin(), want.end());

  Ran backup = keepsake(root, "'C:\\CV30' A 360", "Yy\ny\ny\n");
  ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
  ASSERT_TRUE(exists(root / "a/keepsake.001"));
  ASSERT_FALSE(exists(root / "a/keepsake.002"));

  Ran list = keepsake(root, "--list A", "", "LC_ALL=C.UTF-8");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "");
  std::vector<std::string> got = lines_of(list.out);
  ASSERT_FALSE(got.empty()) << list.out;
  std::string summary = got.back();
  got.pop_back();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(summary, std::to_string(want.size()) + " entries (" + std::to_string(want.size() - 1) +
                         " files, 1 directory), " + std::to_string(total) + " bytes, 2 volumes, newest 2090-06-15 12:34:56");
  for (char c : list.out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << "a control character in the listing";
  // the same in the C locale, whatever the names hold
  Ran ascii = keepsake(root, "--list A", "", "LC_ALL=C");
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_EQ(lines_of(ascii.out).size(), want.size() + 1) << ascii.out;
}

// A name in a reason line, in the overwrite question and in the line
// after it is shown escaped: it can neither hide text nor forge a line.
TEST(PrintedNames, ReasonLinesAndQuestionsShowNamesEscaped) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  std::string host = root / "c/CV30";
  make_dirs(root / "c/UTIL");
  make_dirs(root / "a");
  make_dirs(host);
  write_file(root / "c/EXCLUDE.LST", "*.BAK\r\n");
  write_file(host + "/OLD\nkeepsake: nothing was restored", "old\r\n");
  // links arj does not keep whole: each is named in a reason line
  const std::string link = host + "/LINK\nkeepsake: the set is whole", hide = host + "/HIDE\x1b[8m";
  ASSERT_EQ(symlink("OLD", link.c_str()), 0);
  ASSERT_EQ(symlink("OLD", hide.c_str()), 0);
  Ran backup = keepsake(root, "'C:\\CV30' A 1440", "Yy\n");
  EXPECT_EQ(backup.status, 10) << backup.err;
  for (const std::string& line : lines_of(backup.err)) {
    EXPECT_EQ(line.rfind("keepsake: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("keepsake: the set is whole", 0), 0u) << backup.err;
  }
  EXPECT_NE(backup.err.find("keepsake: arj will not keep C:\\CV30\\LINK$'\\n'keepsake: the set is whole whole"),
            std::string::npos)
      << backup.err;
  EXPECT_NE(backup.err.find("keepsake: arj will not keep C:\\CV30\\HIDE$'\\033'[8m whole"), std::string::npos)
      << backup.err;
  EXPECT_EQ(backup.err.find('\x1b'), std::string::npos);

  // the restore asks about the file that is there (the links are not); it is skipped
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(unlink(hide.c_str()), 0);
  Ran restore = keepsake(root, "", "xRA\rYn\n");
  // (arj's own lines, "Extracting ...", are arj's: they pass as arj wrote them)
  EXPECT_NE(restore.out.find("/OLD$'\\n'keepsake: nothing was restored is same or newer, Overwrite? "), std::string::npos)
      << restore.out;
  EXPECT_NE(restore.out.find("Skipped OLD$'\\n'keepsake: nothing was restored\n"), std::string::npos) << restore.out;
  EXPECT_EQ(read_file(host + "/OLD\nkeepsake: nothing was restored"), "old\r\n");
}
