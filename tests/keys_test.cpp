// The key tables of the one-key prompts, the dialogs and the path editor.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/console/speaker.h"
#include "test_support.h"
#include "ui_support.h"

namespace {
using KeyTables = HeadlessTest;
using PathEditor = HeadlessTest;
using KeyBars = HeadlessTest;
using Centring = HeadlessTest;

// One case for a one-key prompt: the keys typed there, and what the answer cell, the cell to its
// right and the cursor must show afterwards. An attribute of 0x0C marks a cell that the keys left
// alone; 0x0A or the erase attribute shows that something was written.
struct KeyRow {
  const char* name;
  std::vector<std::string> keys;
  int c_answer;      // character in the answer cell
  int a_answer;      // its attribute
  int c_next;        // character in the cell after it (-1: not checked)
  int cursor;        // cursor column
};

const std::string kCtrlA = "\x01";
const std::string kDel = extended_key(83);

// Runs prefix + the row's keys + probe (+ rest); checks the screen as the probe is read.
void check_table(const char* tail, const std::vector<std::string>& prefix, const std::string& probe,
                 const std::vector<std::string>& rest, int row, int col, const std::vector<KeyRow>& rows) {
  // Each row runs the program anew, so an echo left by one row can't affect the next.
  for (const KeyRow& r : rows) {
    Panels p;
    std::vector<std::string> keys = prefix + r.keys + std::vector<std::string>{probe} + rest;
    p.run(tail, keys);
    SCOPED_TRACE(r.name);
    // This guards the index used below: a script that ended early has no snapshot for the probe. A
    // failure returns from the function, so the remaining rows are not run either.
    ASSERT_GT(p.snaps.size(), prefix.size() + r.keys.size());
    // Keys count from 0, so the probe's index is the number of keys before it. With the prefix
    // {"x"} and one key in the row, that is 2: the screen after the row's key has acted and before
    // the probe does.
    const Snapshot& s = p.at_key(prefix.size() + r.keys.size());
    EXPECT_EQ(s.ch(row, col), r.c_answer);
    EXPECT_EQ(s.attr(row, col), r.a_answer);
    if (r.c_next >= 0) {
      EXPECT_EQ(s.ch(row, col + 1), r.c_next);
    }
    EXPECT_EQ(s.row, row);
    EXPECT_EQ(s.col, r.cursor);
    EXPECT_FALSE(s.visible);
  }
}

// Rows every one-key prompt shares; erase is the attribute of an erased echo.
std::vector<KeyRow> common_rows(int col, int erase) {
  // A scan code is two bytes, and an echo writes both: Shift+Tab puts 0 at col and 15 over the
  // bracket at col + 1, leaving the cursor at col + 2. Ctrl+A is one byte and moves the echo on by
  // one, so a Backspace after it blanks the bracket at col + 1 and puts the cursor back at col.
  return {
      {"a digit is echoed and erased", {"5"}, ' ', erase, ']', col},
      {"a blank is echoed and erased", {" "}, ' ', erase, ']', col},
      {"F1 is ignored", {extended_key(59)}, ' ', 0x0C, ']', col},
      {"Home is ignored", {extended_key(71)}, ' ', 0x0C, ']', col},
      {"keypad 5 is ignored", {extended_key(76)}, ' ', 0x0C, ']', col},
      {"Ins is ignored", {extended_key(82)}, ' ', 0x0C, ']', col},
      {"F12 is ignored", {extended_key(134)}, ' ', 0x0C, ']', col},
      {"Alt+F1 becomes Up, ignored", {extended_key(104)}, ' ', 0x0C, ']', col},
      {"Enter", {"\r"}, ' ', 0x0C, ']', col},
      {"Tab", {"\t"}, ' ', 0x0C, ']', col},
      {"Ctrl+C", {"\x03"}, ' ', 0x0C, ']', col},
      {"Del blanks the cell", {kDel}, ' ', 0x0A, ']', col},
      {"Ctrl+Left becomes Del", {extended_key(115)}, ' ', 0x0A, ']', col},
      {"Backspace blanks the cell", {"\x08"}, ' ', 0x0A, ']', col},
      {"Shift+Tab is echoed, two cells on", {extended_key(15)}, 0, 0x0A, 15, col + 2},
      {"Ctrl+A is echoed, one cell on", {kCtrlA}, 1, 0x0A, ']', col + 1},
      {"Ctrl+A then Backspace blanks the next cell", {kCtrlA, "\x08"}, 1, 0x0A, ' ', col},
  };
}

// The shared rows are taken by value, so the extra ones are added to a copy.
std::vector<KeyRow> with(std::vector<KeyRow> rows, const std::vector<KeyRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}
}  // namespace

TEST_F(KeyTables, MainMenu) {
  auto rows = with(common_rows(52, 0x00), {{"F11 is ignored", {extended_key(133)}, ' ', 0x0C, ']', 52},
                                           {"Escape is ignored", {"\x1b"}, ' ', 0x0C, ']', 52}});
  check_table("", {"x"}, "E", {}, 23, 52, rows);
}

TEST_F(KeyTables, DrivePrompts) {
  auto rows = with(common_rows(52, 0x0A), {{"Escape does nothing", {"\x1b"}, ' ', 0x0C, ']', 52},
                                           {"F11 is ignored", {extended_key(133)}, ' ', 0x0C, ']', 52}});
  // The keys after the probe see the script through the screens that follow: A answers the size
  // prompt, N the confirmation and E the menu.
  check_table("", {"x", "C"}, "A", {"A", "N", "E"}, 19, 52, rows);
  // Here the probe A opens the path editor, so the script needs Escape to get back to the menu
  // before E.
  check_table("", {"x", "R"}, "A", {"\x1b", "E"}, 21, 54, common_rows(54, 0x0A));
}

TEST_F(KeyTables, SizePrompt) { check_table("", {"x", "C", "A"}, "A", {"N", "E"}, 21, 58, common_rows(58, 0x0A)); }

TEST_F(KeyTables, Dialogs) {
  // The three dialogs put their answer in the same cell, row 21 and column 47, but let different
  // keys through. F11 is echoed by the command-line and restore dialogs, Escape by the
  // command-line one alone, and Alt+Left by the backup one alone. A change to key handling shared
  // by them must keep these differences.
  auto backup = with(common_rows(47, 0x00), {{"F11 is ignored here", {extended_key(133)}, ' ', 0x0C, ']', 47},
                                             {"Escape is ignored", {"\x1b"}, ' ', 0x0C, ']', 47},
                                             {"Alt+Left is echoed here", {extended_key(155)}, 0, 0x0A, 155, 49}});
  check_table("", {"x", "C", "A", "D"}, "N", {"E"}, 21, 47, backup);
  auto command_line = with(common_rows(47, 0x00), {{"F11 is echoed", {extended_key(133)}, 0, 0x0A, 133, 49},
                                                   {"Escape is echoed", {"\x1b"}, 27, 0x0A, ']', 48},
                                                   {"143 is ignored here", {extended_key(143)}, ' ', 0x0C, ']', 47}});
  // The prefix is empty because a job given on the command line starts at its confirmation, with
  // no title screen or menu before it.
  check_table("C:\\CV30 A 1440", {}, "N", {"E"}, 21, 47, command_line);
  auto restore = with(common_rows(47, 0x00), {{"F11 is echoed", {extended_key(133)}, 0, 0x0A, 133, 49},
                                              {"Escape is ignored", {"\x1b"}, ' ', 0x0C, ']', 47},
                                              {"Alt+Left is ignored here", {extended_key(155)}, ' ', 0x0C, ']', 47}});
  check_table("", {"x", "R", "A", "\r"}, "N", {"E"}, 21, 47, restore);
}

TEST_F(KeyTables, AcceptedAnswersAfterAStrayEcho) {
  Panels p;  // Ctrl+A moves the echo one cell on; C there still starts option C
  // By index: 1 is the stray Ctrl+A at the menu, 2 the c that starts the option, 3 the Shift+Tab
  // at the drive prompt, 4 the drive letter, 5 the size, and 7 the y that confirms. The size key t
  // is stored as "A", which arj receives as -vvA.
  p.run("", {"x", kCtrlA, "c", extended_key(15), "a", "t", kCtrlA, "y"});
  EXPECT_EQ(p.at_key(2).ch(23, 52), 1);
  EXPECT_EQ(p.at_key(3).text(19, 24, 27), "Target drive to backup to: ");  // C at column 53 started option C
  EXPECT_EQ(p.at_key(4).ch(19, 52), 0);  // Shift+Tab's two bytes; the letter after them is still taken
  EXPECT_EQ(p.at_key(4).ch(19, 53), 15);
  EXPECT_EQ(target_drive, "A");
  EXPECT_EQ(volume_size, "A");
  EXPECT_NE(p.arj_calls().find(" -vvA "), std::string::npos);  // Y at column 48 started the job
  // The second run overwrites target_drive and volume_size, so the checks on the first run's
  // values have to come before it.
  Panels q;
  q.run("", {"x", "C", "A", "e", "c", "N", "E"});
  EXPECT_EQ(q.at_key(4).ch(21, 58), ' ');  // E was erased
  EXPECT_EQ(volume_size, "1200");
}

namespace {
// One case for the path editor. The field starts at column 23, so the cursor column is 23 plus the
// position in the text; the state is taken as the closing Escape is read.
struct EditRow {
  const char* name;
  std::vector<std::string> keys;
  std::string field;  // text of the field, trailing blanks dropped
  int cursor;
  int beeps;
};

// The field is the 35 cells from column 23 to 57 of row 13. Blanks pad it on screen, so a blank
// typed at the end can't be told from padding here.
std::string field_text(const Snapshot& s) {
  std::string t = s.text(13, 23, 35);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::vector<std::string> times(int n, const std::string& k) { return std::vector<std::string>(static_cast<size_t>(n), k); }
}  // namespace

TEST_F(PathEditor, KeyTable) {
  const std::string R = extended_key(77), L = extended_key(75), Home = extended_key(71), End = extended_key(79), Ins = extended_key(82);
  // The editor opens on the 7 characters of C:\CV30 with the cursor on the first, hence 23 at the
  // start and 30 at the end. Adding 28 more fills all 35 cells and leaves the cursor at 58, one
  // past the field, where another character is refused with a beep. Overwriting still works in a
  // full field because the text does not grow.
  const std::vector<EditRow> rows = {
      {"start", {}, "C:\\CV30", 23, 0},
      {"overwrite", {"D"}, "D:\\CV30", 24, 0},
      {"Right to the end", times(7, R), "C:\\CV30", 30, 0},
      {"Right past the end", times(8, R), "C:\\CV30", 30, 1},
      {"Left at the start", {L}, "C:\\CV30", 23, 1},
      {"Backspace at the start", {"\x08"}, "C:\\CV30", 23, 1},
      {"Del after the end", {End, kDel}, "C:\\CV30", 30, 1},
      {"Home and End", {End, Home}, "C:\\CV30", 23, 0},
      {"Del on the V", times(4, R) + std::vector<std::string>{kDel}, "C:\\C30", 27, 0},
      {"then Backspace", times(4, R) + std::vector<std::string>{kDel, "\x08"}, "C:\\30", 26, 0},
      {"Backspace at the end", {End, "\x08"}, "C:\\CV3", 29, 0},
      {"append", {End, "}"}, "C:\\CV30}", 31, 0},
      {"tilde refused", {End, "~"}, "C:\\CV30", 30, 1},
      {"high byte refused", {"\xe9"}, "C:\\CV30", 23, 1},
      {"control byte refused", {"\x01"}, "C:\\CV30", 23, 1},
      {"F1 refused (no exit keys)", {extended_key(59)}, "C:\\CV30", 23, 1},
      {"Tab refused", {"\t"}, "C:\\CV30", 23, 1},
      {"Ctrl+Left refused", {extended_key(115)}, "C:\\CV30", 23, 1},
      {"insert", {Ins, R, R, R, "X"}, "C:\\XCV30", 27, 0},
      {"full field: typing after it", std::vector<std::string>{End} + times(28, "x") + std::vector<std::string>{"y"},
       "C:\\CV30" + std::string(28, 'x'), 58, 1},
      {"full field: overwrite still works", std::vector<std::string>{End} + times(28, "x") + std::vector<std::string>{Home, "Z"},
       "Z:\\CV30" + std::string(28, 'x'), 24, 0},
      {"full field: insert refused", std::vector<std::string>{End} + times(28, "x") + std::vector<std::string>{Home, Ins, "Q"},
       "C:\\CV30" + std::string(28, 'x'), 23, 1},
  };
  for (const EditRow& r : rows) {
    Panels p;
    std::vector<std::string> keys = std::vector<std::string>{"x", "P"} + r.keys + std::vector<std::string>{"\x1b", "E"};
    p.run("", keys);
    SCOPED_TRACE(r.name);
    // The x and P that open the editor are keys 0 and 1, so the Escape after the row's keys has
    // index 2 plus their number.
    const Snapshot& s = p.at_key(2 + r.keys.size());
    EXPECT_EQ(field_text(s), r.field);
    EXPECT_EQ(s.row, 13);
    EXPECT_EQ(s.col, r.cursor);
    EXPECT_TRUE(s.visible);
    // One beep is three tones. They are counted after the whole run, so this also shows that
    // opening the editor, Escape and E make no sound.
    EXPECT_EQ(recorded_tones().size(), static_cast<size_t>(3 * r.beeps));
  }
}

TEST_F(PathEditor, FieldColoursCursorShapesAndTheBeep) {
  Panels p;
  const std::string Ins = extended_key(82);
  // Left at the start of the field is refused and gives the only beep. The three Ins are keys 3 to
  // 5, and each shows its effect in the snapshot of the key after it: block at 4, underline at 5
  // and block again at 6.
  p.run("", {"x", "P", extended_key(75), Ins, Ins, Ins, "\x1b", "E"});
  const Snapshot& start = p.at_key(2);
  EXPECT_EQ(start.attr(13, 23), 0x5F);
  EXPECT_EQ(start.attr(13, 57), 0x5F);
  EXPECT_EQ(start.ch(13, 57), ' ');
  EXPECT_EQ(start.start, 7);            // underline: overwrite mode
  EXPECT_EQ(p.at_key(4).start, 0);      // block: insert mode
  EXPECT_EQ(p.at_key(5).start, 7);      // back to overwrite
  EXPECT_EQ(p.at_key(7).start, 0);      // Escape in insert mode leaves the block for the menu
  ASSERT_EQ(recorded_tones().size(), 3u);
  EXPECT_EQ(recorded_tones()[0].hz, 1000);
  EXPECT_EQ(recorded_tones()[0].ticks, 1);
  EXPECT_EQ(recorded_tones()[1].hz, 1500);
  EXPECT_EQ(recorded_tones()[1].ticks, 2);
  EXPECT_EQ(recorded_tones()[2].hz, 500);
  EXPECT_EQ(recorded_tones()[2].ticks, 1);
}

TEST_F(PathEditor, CompletionSplitsThePath) {
  const std::string Del = kDel;
  // What completing a typed path must leave in the program's variables, and where its test file
  // must land. A trailing backslash becomes a blank in the path, so "C:\" gives "C: " with an
  // empty directory. Lower case stays in the path and the drive, but the directory is in capitals.
  struct Row {
    std::string typed;
    std::string path, drive, dir;
    std::string probe;  // where TEST.TMP lands, relative to the C: root
  };
  const Row rows[] = {
      {"C:\\CV30\\", "C:\\CV30 ", "C:", "CV30", "CV30/TEST.TMP"},
      {"c:\\cv30", "c:\\cv30", "c:", "CV30", "CV30/TEST.TMP"},
      {"C:\\", "C: ", "C:", "", "TEST.TMP"},
      {"C:\\CV30\\DATA", "C:\\CV30\\DATA", "C:", "CV30\\DATA", "CV30/DATA/TEST.TMP"},
  };
  for (const Row& r : rows) {
    Panels p;
    // Seven Dels at the start of the field remove the 7 characters of the default C:\CV30, so the
    // typed path begins in an empty field. A longer default would need more of them.
    std::vector<std::string> keys = std::vector<std::string>{"x", "P"} + times(7, Del) + chars(r.typed + "\r") +
                                    std::vector<std::string>{"E"};
    EXPECT_EQ(p.run("", keys), 0);
    EXPECT_EQ(host_path, r.path) << r.typed;
    EXPECT_EQ(host_drive, r.drive) << r.typed;
    EXPECT_EQ(host_dir, r.dir) << r.typed;
    EXPECT_TRUE(exists(p.root / ("c/" + r.probe))) << r.typed;
  }
}

TEST_F(KeyBars, TitleAndCompletionBarsAlternateTheirMarkers) {
  Panels p;
  // The empty entry takes no index of its own: at_key(0) is still the screen before x, but with
  // the second set of markers, while the run without it shows the first set there.
  p.run("", {"", "x", "E"});  // the first poll finds nothing: phase two shows at the second
  const Snapshot& t = p.at_key(0);
  // The colours of the three blocks at columns 24 to 26, then of the "<" at 27, which starts the
  // text in a colour of its own.
  const int fg[] = {8, 1, 9, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.attr(24, 24 + i), fg[i]) << 24 + i;
  EXPECT_EQ(t.text(24, 24, 3), "\xfe\xfe\xfe");
  EXPECT_EQ(t.text(24, 27, 27), "<Press any key to continue>");
  EXPECT_EQ(t.attr(24, 28), 0x0C);
  EXPECT_EQ(t.attr(24, 53), 0x03);
  EXPECT_EQ(t.ch(24, 23), 173);
  EXPECT_EQ(t.attr(24, 23), 0x0E);
  EXPECT_EQ(t.ch(24, 57), 173);
  Panels q;
  q.run("", {"x", "E"});
  EXPECT_EQ(q.at_key(0).ch(24, 57), '!');
  EXPECT_EQ(q.at_key(0).attr(24, 57), 0x0A);

  Panels c;  // the completion screen's bar: background 3, text in 1
  c.run("C:\\CV30 A 1440", {"Y", "z"});
  const Snapshot& s = c.at_key(1);
  EXPECT_EQ(s.text(15, 27, 27), "<Press any key to continue>");
  EXPECT_EQ(s.attr(15, 27), 0x33);  // "<" in 3 on 3
  EXPECT_EQ(s.attr(15, 28), 0x31);
  EXPECT_EQ(s.ch(15, 57), '!');
  EXPECT_EQ(s.attr(15, 57), 0x3A);
  EXPECT_EQ(s.ch(15, 56), 254);
  EXPECT_EQ(s.attr(15, 56), 0x38);
}

// An even length on the confirmation screen (the odd ones are in the flows).
TEST_F(Centring, OddAndEvenLengths) {
  Panels p;
  make_dirs(p.root / "c/CV30/DATA");
  p.run("C:\\CV30\\DATA A 1440", {"N", "E"});
  // The 12 characters of the path and two brackets make 14, so on 80 columns the text starts at
  // (80 - 14) / 2 = 33 with equal margins.
  EXPECT_EQ(p.at_key(0).text(12, 33, 14), "[C:\\CV30\\DATA]");
}
