#include <gtest/gtest.h>

#include <cstring>

#include "platform/console.h"
#include "platform/render.h"
#include "test_support.h"

namespace {
Frame frame_of(const uint8_t* cells, int row, int col, bool visible) { return Frame{cells, row, col, visible, 7, 7}; }
}  // namespace

TEST(Render, FullFrameClearsThenDrawsEveryCellWithColourOnlyOnChange) {
  uint8_t cells[kVideoBytes];
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
  cells[0] = 1;       // smiling face
  cells[1] = 0x1E;    // yellow on blue
  cells[2] = 177;     // medium shade
  cells[3] = 0x1E;
  RenderState st;
  std::string out = render_frame(st, frame_of(cells, 1, 1, false));
  std::string expect = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;93;44m\xe2\x98\xba\xe2\x96\x92\x1b[0;37;40m";
  ASSERT_EQ(out.substr(0, expect.size()), expect);
  // the rest: blanks only, one line break move per row, no more colour changes
  std::string rest = out.substr(expect.size());
  EXPECT_EQ(rest.find("\x1b[0;"), std::string::npos);
  EXPECT_NE(rest.find("\x1b[2;1H"), std::string::npos);
  EXPECT_EQ(rest.substr(rest.size() - 6), "\x1b[?25l");
}

TEST(Render, OneChangedCellSendsOnlyThatCellAndItsColour) {
  uint8_t cells[kVideoBytes];
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
  RenderState st;
  render_frame(st, frame_of(cells, 1, 1, false));
  cells[(11 * 80 + 39) * 2] = 'X';
  cells[(11 * 80 + 39) * 2 + 1] = 0xCE;  // blinking yellow on red
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "\x1b[12;40H\x1b[0;93;41;5mX");
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "");  // nothing changed: nothing sent
  cells[(11 * 80 + 40) * 2] = 'Y';  // next cell, same colour: no move, no colour
  cells[(11 * 80 + 40) * 2 + 1] = 0xCE;
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "Y");
}

TEST(Render, BottomRightCellAndCursor) {
  uint8_t cells[kVideoBytes];
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
  RenderState st;
  render_frame(st, frame_of(cells, 1, 1, false));
  cells[kVideoBytes - 2] = '#';
  // autowrap is off while drawing, so the last cell cannot scroll; after it
  // the cursor position is not trusted and is set again absolutely
  EXPECT_EQ(render_frame(st, frame_of(cells, 21, 1, true)), "\x1b[25;80H#\x1b[21;1H\x1b[3 q\x1b[?25h");
  // block cursor on a later frame
  Frame f = frame_of(cells, 21, 1, true);
  f.cursor_start = 0;
  EXPECT_EQ(render_frame(st, f), "\x1b[1 q");
}
