// Reading where a backup's arj stands from its output: fragments of what
// Debian's arj printed (-i1 -jt -jyv, 360K volumes), fed whole and one byte
// at a time, against a real tree on disk; then a real arj run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "needs_arj.h"
#include "platform/arj/arj_progress.h"
#include "test_support.h"

namespace {
const std::string kBar = "          \b\b\b\b\b\b\b\b\b\b..........\b\b\b\b\b\b\b\b\b\b";
std::string marks(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += std::string(static_cast<size_t>(i), '#') + std::string(static_cast<size_t>(i), '\b');
  return s;
}
// one file's line, as arj prints it: the name padded, two bars, the ratio
std::string adding(const std::string& name, int first = 10, int second = 10) {
  std::string pad(name.size() < 30 ? 30 - name.size() : 12, ' ');
  return "Adding    " + name + pad + "  " + kBar + marks(first) + kBar + marks(second) + "100.0%    \n";
}

struct Fixture {
  TempDir root;
  std::string base;
  Fixture() {
    make_dirs(root / "t/DATA");
    make_dirs(root / "t/SUB");
    make_dirs(root / "a");
    write_file(root / "t/DATA/PART1.DAT", std::string(400000, 'p'));
    write_file(root / "t/DATA/PART2.DAT", std::string(1000, 'q'));
    write_file(root / "t/SUB/trail  ", "abc");  // a name ending in blanks
    write_file(root / "t/SUB/nl\nAdding    fake", "q");  // a name holding a line end, and arj's word after it
    write_file(root / "t/Creating archive  : keepsake.001", "xy");  // arj's volume line as a name
    write_file(root / "t/x\n\aCreating archive  : keepsake.001", "z");
    base = root / "a/keepsake.";
  }
};

struct Result {
  ArjPosition at;
  std::string shown;
};

Result feed(const Fixture& f, const std::vector<std::string>& pieces, bool announce, bool byte_by_byte) {
  ArjProgress p;
  arj_progress_begin(p, f.root / "t", f.base + "000", announce);
  Result r;
  for (const std::string& piece : pieces) {
    if (byte_by_byte)
      for (char c : piece) arj_progress_take(p, std::string_view(&c, 1), r.shown);
    else
      arj_progress_take(p, piece, r.shown);
  }
  arj_progress_end(p, r.shown);
  r.at = p.at;
  return r;
}
}  // namespace

struct ProgressCase {
  const char* what;
  std::vector<std::string> pieces;  // arj's output ("BASE" stands for the set's path less its extension)
  bool announce;
  uint64_t files, bytes;
  int volume;
  std::string shown_lines;  // the "volume N written" lines put in, in order
};

TEST(ArjProgress, PositionAndVolumeLinesFromArjOutput) {
  Fixture f;
  const std::string head = "ARJ32 v 3.10, Copyright (c) 1998-2004, ARJ Software Russia.\n\nCreating archive  : BASE000\n";
  const std::string next = "     1 file(s)\n\aCreating archive  : BASE001\n";
  const std::vector<ProgressCase> cases = {
      {"one file whole", {head, adding("DATA/PART1.DAT")}, true, 1, 400000, 1, ""},
      {"a file split over two volumes counts once, its bytes once",
       {head, adding("DATA/PART1.DAT", 8, 10), "Testing DATA/PART1.DAT  " + kBar + marks(10) + "OK        \n", next,
        "Adding    DATA/PART1.DAT             starting at position 361266            " + kBar + marks(10) + kBar +
            marks(10) + "100.0%    \n",
        adding("DATA/PART2.DAT")},
       true, 2, 401000, 2, "volume 1 written\n"},
      {"the questions asked (removable media): no volume line put in",
       {head, adding("DATA/PART2.DAT"), "     1 file(s)\n\aOK to process next volume (1)? ",
        "Creating archive  : BASE001\n"},
       false, 1, 1000, 2, ""},
      {"directories have no bar and are no files",
       {head, "Adding    DATA                          0.0%    \n", adding("DATA/PART2.DAT"),
        "Adding    SUB                           0.0%    \n"},
       true, 1, 1000, 1, ""},
      {"a name ending in blanks", {head, adding("SUB/trail")}, true, 1, 3, 1, ""},
      {"a name holding a line end and arj's own word: one file",
       {head, "Adding    SUB/nl\nAdding    fake                     " + kBar + kBar + "  0.0%    \n",
        "Testing SUB/nl\nAdding    fake                     " + kBar + "OK        \n"},
       true, 1, 1, 1, ""},
      {"a name that reads as arj's volume line changes no volume",
       {head, adding("Creating archive  : keepsake.001")}, true, 1, 2, 1, ""},
      {"a name with a line end and a bell before arj's volume line",
       {head, "Adding    x\n\aCreating archive  : keepsake.001" + std::string(8, ' ') + kBar + marks(10) + kBar +
                  marks(10) + "100.0%    \n"},
       true, 1, 1, 1, ""},
      {"a volume line of another set", {head, adding("DATA/PART2.DAT"), "     1 file(s)\n\aCreating archive  : /elsewhere/keepsake.001\n"},
       true, 1, 1000, 1, ""},
      {"three volumes", {head, adding("DATA/PART2.DAT"), next, "     1 file(s)\n\aCreating archive  : BASE002\n"}, true, 1,
       1000, 3, "volume 1 written\nvolume 2 written\n"},
      {"a name of no file of the tree counts nothing", {head, adding("GONE.DAT")}, true, 0, 0, 1, ""},
  };
  for (const ProgressCase& c : cases) {
    std::vector<std::string> pieces;
    std::string raw;
    for (std::string piece : c.pieces) {
      for (size_t at; (at = piece.find("BASE")) != std::string::npos;) piece.replace(at, 4, f.base);
      pieces.push_back(piece);
      raw += piece;
    }
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bytewise ? ", one byte at a time" : ", in pieces"));
      Result r = feed(f, pieces, c.announce, bytewise);
      EXPECT_EQ(r.at.files, c.files);
      EXPECT_EQ(r.at.bytes, c.bytes);
      EXPECT_EQ(r.at.volume, c.volume);
      // what is shown is arj's output as it was, with the volume lines put in before each next volume
      std::string lines, rest = r.shown;
      for (size_t at; (at = rest.find("volume ")) != std::string::npos && rest.compare(at, 7, "volume ") == 0 &&
                      (at == 0 || rest[at - 1] == '\n') && rest.find(" written\n", at) != std::string::npos;) {
        size_t end = rest.find('\n', at) + 1;
        lines += rest.substr(at, end - at);
        rest.erase(at, end - at);
      }
      EXPECT_EQ(lines, c.shown_lines);
      EXPECT_EQ(rest, raw);
    }
  }
}

// A line start that may be arj's volume line is held back only until it
// is known not to be, or until the caller lets it go (arj fell silent).
TEST(ArjProgress, HeldBytesAreLetGo) {
  Fixture f;
  ArjProgress p;
  arj_progress_begin(p, f.root / "t", f.base + "000", true);
  std::string shown;
  arj_progress_take(p, "Creating archive  : " + f.base + "000\n\aCreat", shown);
  EXPECT_TRUE(arj_progress_holding(p));
  EXPECT_EQ(shown.find("\aCreat"), std::string::npos);
  arj_progress_release(p, shown);
  EXPECT_FALSE(arj_progress_holding(p));
  EXPECT_NE(shown.find("\aCreat"), std::string::npos);
  shown.clear();
  arj_progress_take(p, "\n\aOK to process next volume (1)? ", shown);
  EXPECT_FALSE(arj_progress_holding(p));
  EXPECT_EQ(shown, "\n\aOK to process next volume (1)? ");
  arj_progress_end(p, shown);
}

// A file part read: a tenth of it for each mark of the line's first bar,
// never back when the second pass starts again from dots.
TEST(ArjProgress, PartOfAFileReadCountsByItsBar) {
  Fixture f;
  ArjProgress p;
  arj_progress_begin(p, f.root / "t", f.base + "000", true);
  std::string shown;
  arj_progress_take(p, "Creating archive  : " + f.base + "000\nAdding    DATA/PART1.DAT                        " + kBar, shown);
  EXPECT_EQ(p.at.files, 1u);
  EXPECT_EQ(p.at.bytes, 0u);
  arj_progress_take(p, marks(3), shown);
  EXPECT_EQ(p.at.bytes, 120000u);
  arj_progress_take(p, kBar + marks(1), shown);
  EXPECT_EQ(p.at.bytes, 120000u);
  arj_progress_take(p, "100.0%    \n" + adding("DATA/PART2.DAT", 0, 0).substr(0, 70), shown);
  EXPECT_EQ(p.at.files, 2u);
  EXPECT_EQ(p.at.bytes, 400000u);
  arj_progress_end(p, shown);
}

// Where a volume began in the tree's bytes: where the file split over it
// goes on (its position), not where the bar of its first part stopped.
TEST(ArjProgress, AVolumeBeginsWhereTheSplitFileGoesOn) {
  Fixture f;
  ArjProgress p;
  arj_progress_begin(p, f.root / "t", f.base + "000", true);
  std::string shown;
  arj_progress_take(p, "Creating archive  : " + f.base + "000\n" + adding("DATA/PART2.DAT") + adding("DATA/PART1.DAT", 8, 10) +
                           "     2 file(s)\n\aCreating archive  : " + f.base + "001\n",
                    shown);
  EXPECT_EQ(p.at.volume, 2);
  EXPECT_EQ(p.at.volume_began, 1000u + 320000u);
  arj_progress_take(p, "Adding    DATA/PART1.DAT             starting at position 361266            " + kBar, shown);
  EXPECT_EQ(p.at.volume_began, 1000u + 361266u);
  EXPECT_EQ(p.at.bytes, 1000u + 361266u);
  arj_progress_end(p, shown);
}

TEST(ArjProgress, VolumeBytesOfTheSizeSwitch) {
  EXPECT_EQ(arj_volume_bytes("360"), 362000u);
  EXPECT_EQ(arj_volume_bytes("1440"), 1457000u);
  EXPECT_EQ(arj_volume_bytes("50K"), 50000u);
  EXPECT_EQ(arj_volume_bytes("123456"), 123456u);
  EXPECT_EQ(arj_volume_bytes("a"), 0u);
  EXPECT_EQ(arj_volume_bytes(""), 0u);
}

// The real arj on a tree of several volumes: every file and byte counted
// once, the last volume the one arj wrote last, a line for each volume
// before the next.
TEST(ArjProgress, RealArjBackupEndsAtTheTreesTotals) {
  SKIP_WITHOUT_ARJ();
  TempDir root;
  make_dirs(root / "t/D");
  make_dirs(root / "a");
  uint64_t bytes = 0;
  for (int i = 0; i < 5; ++i) {
    random_file(root / ("t/D/R" + std::to_string(i) + ".DAT"), 300000 + 1000 * i, 7 + i);
    bytes += 300000 + 1000 * i;
  }
  write_file(root / "t/small.txt", "hello\n");
  bytes += 6;
  std::string out;
  ASSERT_EQ(shell("cd '" + root / "t" + "' && arj a '" + root / "a/keepsake.000" +
                      "' -r -vv360 -a1 -b2 -i1 -js -jt -jm -jyvk -y </dev/null",
                  &out),
            0);
  ArjProgress p;
  arj_progress_begin(p, root / "t", root / "a/keepsake.000", true);
  std::string shown;
  for (size_t i = 0; i < out.size(); i += 7) arj_progress_take(p, std::string_view(out).substr(i, 7), shown);
  arj_progress_end(p, shown);
  int volumes = 0;
  while (exists(root / ("a/keepsake.00" + std::to_string(volumes)))) ++volumes;
  ASSERT_GE(volumes, 4);
  EXPECT_EQ(p.at.files, 6u);
  EXPECT_EQ(p.at.bytes, bytes);
  EXPECT_EQ(p.at.volume, volumes);
  for (int n = 1; n < volumes; ++n) {
    size_t line = shown.find("volume " + std::to_string(n) + " written\n");
    ASSERT_NE(line, std::string::npos) << n;
    EXPECT_EQ(shown.compare(line + 17 + (n > 9), 21, "\aCreating archive  : "), 0) << n;
  }
  EXPECT_EQ(shown.find("volume " + std::to_string(volumes) + " written"), std::string::npos);
}
