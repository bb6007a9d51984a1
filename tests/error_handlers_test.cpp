/*
 * Raises numbered errors under the interactive and the command-line handler and checks what the
 * screen shows and how control leaves. A handler leaves by throwing ProgramRestart or ProgramEnd;
 * a plain return means the error was passed over and the failing call left its target alone. The
 * screen is painted first, so that clearing can be told from writing over it. The farewell is
 * checked through the ProgramEnd it throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/dispatcher.h"
#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/text.h"
#include "test_support.h"

namespace {
enum class Ending { restart, end, passed_over };

// Falling out of the try block is the third outcome, passed_over. Nothing here disarms the
// handler, and status is written only when ProgramEnd arrives.
Ending raise_under(ErrorHandler handler, int code, int* status = nullptr) {
  arm_error_handler(handler);
  try {
    raise_error(code);
  } catch (const ProgramRestart&) {
    return Ending::restart;
  } catch (const ProgramEnd& e) {
    if (status) *status = e.status;
    return Ending::end;
  }
  return Ending::passed_over;
}

// Colour 14 on 1 gives attribute 1 * 16 + 14 = 0x1E, distinct from the 0x0C of the messages and
// the 0x07 of a cleared screen.
void fill_screen() {
  color(14, 1);
  cls();
  locate(5, 5);
  print_text("left on the screen", false);
}

using ErrorHandlers = HeadlessTest;
using Farewell = HeadlessTest;
}  // namespace

TEST_F(ErrorHandlers, SeventySixClearsAndShowsItsMessage) {
  for (auto h : {interactive_error_handler, command_line_error_handler}) {
    headless_reset();
    fill_screen();
    std::vector<std::string> seen;
    keyboard_script({extended_key(59), "next"});  // F1 is taken and discarded
    int status = -1;
    Ending e = raise_under(h, 76, &status);
    EXPECT_EQ(e, h == interactive_error_handler ? Ending::restart : Ending::end);
    if (e == Ending::end) {
      EXPECT_EQ(status, kExitPathError);
    }
    EXPECT_EQ(poll_keyboard(), "next");  // only the one key was taken
    // afterwards the screen is cleared in 7 on 0
    EXPECT_EQ(cell_attr(5, 5), 0x07);
    EXPECT_EQ(cell_char(13, 11), ' ');
  }
}

TEST_F(ErrorHandlers, MessagesAtTheirCellsAndColours) {
  std::vector<Snapshot> snaps;
  record_snapshots(snaps);
  fill_screen();
  keyboard_script({"k"});
  raise_under(interactive_error_handler, 76);
  ASSERT_EQ(snaps.size(), 1u);
  const Snapshot& s76 = snaps[0];
  std::string m76 = "You've entered an INVALID directory, hit a key to continue.";
  EXPECT_EQ(s76.text(13, 11, static_cast<int>(m76.size())), m76);
  EXPECT_EQ(s76.attr(13, 11), 0x0C);
  EXPECT_EQ(s76.text(5, 5, 4), "    ");  // cleared first
  EXPECT_EQ(s76.row, 16);                 // three line ends
  EXPECT_EQ(s76.col, 1);

  // The recorder still appends to this vector, so it must be emptied for the size check to find
  // one snapshot again.
  snaps.clear();
  fill_screen();
  keyboard_script({"k"});
  raise_under(command_line_error_handler, 75);
  ASSERT_EQ(snaps.size(), 1u);
  const Snapshot& s75 = snaps[0];
  std::string m75 = "INVALID file/directory, hit a key to continue.";
  EXPECT_EQ(s75.text(13, 21, static_cast<int>(m75.size())), m75);
  EXPECT_EQ(s75.attr(13, 21), 0x0C);
  EXPECT_EQ(s75.text(5, 5, 18), "left on the screen");  // written over what the screen shows
  EXPECT_EQ(s75.attr(13, 20), 0x1E);
  // One line end follows this message, 13 + 1, against 13 + 3 for error 76.
  EXPECT_EQ(s75.row, 14);
}

TEST_F(ErrorHandlers, OtherNumbersArePassedOverLeavingTheTarget) {
  TempDir root;
  drive_map('C', root.path());
  for (auto h : {interactive_error_handler, command_line_error_handler}) {
    for (int code : {5, 52, 53, 55, 61, 62}) EXPECT_EQ(raise_under(h, code), Ending::passed_over) << code;
    arm_error_handler(h);
    std::string line = "kept";
    // The failed open leaves number 5 closed, so the read after it raises 52 and does not touch
    // line.
    open_file("C:\\MISSING.TXT", 5, FileMode::input);  // 53
    read_line(5, line);                                  // 52
    EXPECT_EQ(line, "kept");
    std::string dir = "kept";
    mid(dir, "C:", 4, -1);  // 5
    EXPECT_EQ(dir, "kept");
  }
}

TEST_F(Farewell, ScreenAndCursor) {
  color(14, 1);
  cls();
  // Any start value but 0 makes the check below fail if no ProgramEnd is thrown.
  int status = -1;
  try {
    exit_with_farewell();
  } catch (const ProgramEnd& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  std::string msg = "Thank you for using another fine product from Mendolin Software!";
  EXPECT_EQ(screen_text(12, 1, 5), "     ");
  EXPECT_EQ(screen_text(12, 6, static_cast<int>(msg.size())), msg);
  EXPECT_EQ(cell_attr(12, 6), 0x0C);
  EXPECT_EQ(cell_attr(1, 1), 0x07);
  EXPECT_EQ(cursor_row(), 14);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(current_attribute(), 0x07);
}
