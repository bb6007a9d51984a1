// Turning the console's cells into terminal bytes, in the sequences of the
// terminal's terminfo entry: only the cells that changed, colour changes
// only when the colour changes, absolute cursor moves only where the next
// cell is not where the terminal cursor stands.
#pragma once
#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/console/terminfo.h"

struct RenderState {
  bool known = false;               // false: the terminal shows something else; redraw all
  uint8_t cells[kVideoBytes] = {};  // what the terminal shows
  int attr = -1;                    // attribute of the last colour sent; -1 none
  int row = 0, col = 0;             // where the terminal cursor is; 0 when not known
  int visible = -1;                 // cursor shown (1), hidden (0), not known (-1)
  int shape = -1;                   // 1 block, 3 underline (both blinking), -1 not known
  int acs = -1;                     // the line drawing set on (1), off (0), not known (-1)
};

struct Frame {
  const uint8_t* cells;
  int cursor_row, cursor_col;
  bool cursor_visible;
  int cursor_start, cursor_stop;
};

// The terminal description every sequence comes from; xterm's until set.
// Colours where the entry has colors#8 or more (and setaf, setab) and
// NO_COLOR does not take them away, 16 foregrounds where it has 16 (with 8,
// a bright foreground is the colour in bold); otherwise the monochrome
// attributes. Erasing (el, clear) keeps a background colour only where
// the entry has bce; elsewhere blanks are written.
// Line drawing: where the character set in use shows glyphs as ASCII
// look-alikes and the entry has acsc, smacs and rmacs, each glyph with a
// letter in acsc is drawn from the terminal's line drawing set instead.
void render_use(const Terminfo& t);
const Terminfo& render_terminfo();
bool render_line_drawing();  // glyphs come from the line drawing set

// Where the 80x25 screen sits on a terminal of rows x cols: centred in a
// larger one (the margins above and to the left rounded down), at the top
// left otherwise (also before this is called). A terminal with margins is
// cleared and erased in its own default colours, so that the margins stay
// blank.
void render_place(int rows, int cols);
int render_top();   // rows of margin above the screen
int render_left();  // columns of margin to its left

Frame current_frame();               // the console as it stands
std::string sgr_for(uint8_t attr);   // the attribute's sequence from nothing known
// Bytes that bring the terminal from st to frame; st is updated. None,
// after one comparison, when st already shows the frame.
std::string render_frame(RenderState& st, const Frame& frame);
// Bytes that bring rows first to last of the terminal from st to cells,
// and nothing else; st's cells of those rows are updated, the cursor and
// colour it leaves are not known.
std::string render_rows(RenderState& st, const uint8_t* cells, int first, int last);
