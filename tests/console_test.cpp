/*
 * Drives the 25 by 80 text screen through the console calls, then reads back cells, attributes and
 * the cursor. Rows and columns count from 1, and cursor and colours persist between calls, so the
 * order of calls matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/runtime/errors.h"
#include "test_support.h"

using Console = HeadlessTest;

TEST_F(Console, ClearFillsWithCurrentColoursAndHomesTheCursor) {
  color(14, 1);
  locate(10, 10);
  cls();
  EXPECT_EQ(cell_char(25, 80), ' ');
  EXPECT_EQ(cell_attr(25, 80), 0x1E);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
  // 31 is 16 + 15: blink sets the top bit, so 0x80 + 3 * 16 + 15 = 0xBF.
  color(31, 3);  // 16 and up blink
  EXPECT_EQ(current_attribute(), 0xBF);
}

TEST_F(Console, LineEndOnTheLastRowScrolls) {
  locate(1, 1);
  print_text("top", true);
  locate(25, 1);
  print_text("bottom", true);
  EXPECT_EQ(screen_text(24, 1, 6), "bottom");
  EXPECT_EQ(screen_text(1, 1, 3), "   ");
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(Console, ControlBytesAreGlyphsAndMoveOneCellEach) {
  locate(5, 10);
  print_text(std::string("\x01\r\n\x07", 4) + std::string(1, '\0') + "H", false);
  EXPECT_EQ(cursor_row(), 5);
  EXPECT_EQ(cursor_column(), 16);
  EXPECT_EQ(cell_char(5, 10), 1);
  EXPECT_EQ(cell_char(5, 11), '\r');
  EXPECT_EQ(cell_char(5, 14), 0);
  EXPECT_EQ(cell_char(5, 15), 'H');
}

TEST_F(Console, WritingTheLastCellDoesNotScrollUntilTheNextGlyph) {
  locate(1, 1);
  print_text("keep", false);
  locate(25, 80);
  print_text("X", false);
  EXPECT_EQ(cell_char(25, 80), 'X');
  EXPECT_EQ(screen_text(1, 1, 4), "keep");
  // The scroll was still pending after X; this glyph triggers it, so X moves up to row 24 and Y
  // starts row 25.
  print_text("Y", false);
  EXPECT_EQ(cell_char(24, 80), 'X');
  EXPECT_EQ(cell_char(25, 1), 'Y');
}

TEST_F(Console, CursorOffTheScreenRaisesFiveAndStays) {
  int error = 0;
  set_error_handler([&error](int n) { error = n; });
  locate(3, 4);
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    error = 0;
    locate(r, c);
    EXPECT_EQ(error, 5) << r << "," << c;
    EXPECT_EQ(cursor_row(), 3);
    EXPECT_EQ(cursor_column(), 4);
  }
  // -1 keeps row and column, so the hidden cursor is still at 3,4 and three spaces carry it to
  // column 7.
  locate(-1, -1, 0, 0, 7);
  EXPECT_FALSE(cursor_visible());
  EXPECT_EQ(cursor_start_line(), 0);
  print_spaces(3);
  EXPECT_EQ(cursor_column(), 7);
}
