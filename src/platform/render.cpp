#include "platform/render.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/glyphs.h"
#include "platform/monochrome.h"

namespace {
// PC colour numbers to ANSI colour numbers (blue and red swap places, and so on).
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void move_to(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}
}  // namespace

Frame current_frame() {
  return Frame{video_memory(), cursor_row(), cursor_column(), cursor_visible(), cursor_start_line(),
               cursor_stop_line()};
}

std::string sgr_for(uint8_t attr) {
  if (monochrome()) return monochrome_sgr(attr);
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0;";
  s += std::to_string(fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
  s += ";" + std::to_string(40 + kAnsi[bg]);
  if (attr & 0x80) s += ";5";
  return s + "m";
}

std::string render_frame(RenderState& st, const Frame& f) {
  std::string out;
  bool full = !st.known;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    st.attr = -1;
    st.row = st.col = 0;
  }
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenCols; ++c) {
      int i = ((r - 1) * kScreenCols + (c - 1)) * 2;
      uint8_t ch = f.cells[i], at = f.cells[i + 1];
      if (!full && st.cells[i] == ch && st.cells[i + 1] == at) continue;
      if (st.row != r || st.col != c) move_to(out, r, c);
      if (st.attr != at) {
        out += sgr_for(at);
        st.attr = at;
      }
      append_glyph(out, ch);
      st.cells[i] = ch;
      st.cells[i + 1] = at;
      st.row = r;
      st.col = c + 1;
      if (st.col > kScreenCols) st.row = st.col = 0;  // autowrap is off: the cursor sticks at the edge
    }
  }
  st.known = true;
  int shape = (f.cursor_stop - f.cursor_start) >= 3 ? 1 : 3;
  if (f.cursor_visible) {
    if (st.row != f.cursor_row || st.col != f.cursor_col) {
      move_to(out, f.cursor_row, f.cursor_col);
      st.row = f.cursor_row;
      st.col = f.cursor_col;
    }
    if (st.shape != shape) {
      out += "\x1b[" + std::to_string(shape) + " q";
      st.shape = shape;
    }
  }
  int vis = f.cursor_visible ? 1 : 0;
  if (st.visible != vis) {
    out += vis ? "\x1b[?25h" : "\x1b[?25l";
    st.visible = vis;
  }
  return out;
}
