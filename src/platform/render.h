// Turning the console's cells into terminal bytes: only the cells that
// changed, colour changes only when the colour changes, absolute cursor
// moves only where the next cell is not where the terminal cursor stands.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console.h"

struct RenderState {
  bool known = false;               // false: the terminal shows something else; redraw all
  uint8_t cells[kVideoBytes] = {};  // what the terminal shows
  int attr = -1;                    // attribute of the last colour sent; -1 none
  int row = 0, col = 0;             // where the terminal cursor is; 0 when not known
  int visible = -1;                 // cursor shown (1), hidden (0), not known (-1)
  int shape = -1;                   // 1 block, 3 underline (both blinking), -1 not known
};

struct Frame {
  const uint8_t* cells;
  int cursor_row, cursor_col;
  bool cursor_visible;
  int cursor_start, cursor_stop;
};

Frame current_frame();               // the console as it stands
std::string sgr_for(uint8_t attr);   // the colour sequence of an attribute
// Bytes that bring the terminal from st to frame; st is updated. None,
// after one comparison, when st already shows the frame.
std::string render_frame(RenderState& st, const Frame& frame);
