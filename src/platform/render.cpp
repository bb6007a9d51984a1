#include "platform/render.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/glyphs.h"
#include "platform/monochrome.h"

namespace {
// PC colour numbers to ANSI colour numbers (blue and red swap places, and so on).
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the terminal cursor is and the colour it writes with, as the
// renderer goes along. row/col 0: not known; attr -1: not known.
struct Pen {
  int attr, row, col;
};

std::string csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

// The shortest way from where the pen is to row, col: an absolute move,
// or relative moves (up or down, then left, right, to a column, or a
// carriage return to the first) when the pen's place is known.
void move_to(std::string& out, Pen& pen, int row, int col) {
  if (pen.row == row && pen.col == col) return;
  std::string best = "\x1b[" + std::to_string(row) + (col == 1 ? "" : ";" + std::to_string(col)) + "H";
  if (row == 1 && col == 1) best = "\x1b[H";
  if (pen.row > 0 && pen.col > 0) {
    std::string vertical;
    if (row < pen.row) vertical = csi(pen.row - row, 'A');
    if (row > pen.row) vertical = csi(row - pen.row, 'B');
    std::string horizontal;
    if (col != pen.col) {
      horizontal = col > pen.col ? csi(col - pen.col, 'C') : csi(pen.col - col, 'D');
      std::string column = csi(col, 'G');
      if (column.size() < horizontal.size()) horizontal = column;
      if (col == 1) horizontal = "\r";
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  }
  out += best;
  pen.row = row;
  pen.col = col;
}

// The parameters of a colour sequence ("\x1b[0;93;44m": 0, 93, 44) into p;
// their count, or 0 when it is not of that form.
constexpr int kMaxParameters = 8;
int sgr_parameters(const std::string& s, int (&p)[kMaxParameters]) {
  if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return 0;
  int count = 0, n = -1;
  for (size_t i = 2; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      n = (n < 0 ? 0 : n * 10) + (c - '0');
    } else if (c == ';' && n >= 0 && count < kMaxParameters - 1) {
      p[count++] = n;
      n = -1;
    } else {
      return 0;
    }
  }
  if (n < 0) return 0;
  p[count++] = n;
  return count;
}

// 0 other, 1 foreground, 2 background
int sgr_kind(int n) {
  if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) return 1;
  if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) return 2;
  return 0;
}

// From the colour of from to the colour of to: when both start over from
// the default (0;...), only the parameters that change, provided nothing
// that from sets is to be dropped; otherwise to's whole sequence.
std::string colour_change(int from, uint8_t to) {
  std::string whole = sgr_for(to);
  if (from < 0) return whole;
  int a[kMaxParameters], b[kMaxParameters];
  int na = sgr_parameters(sgr_for(static_cast<uint8_t>(from)), a), nb = sgr_parameters(whole, b);
  if (na == 0 || nb == 0 || a[0] != 0 || b[0] != 0) return whole;
  auto has = [](const int* p, int n, int v) { return std::find(p + 1, p + n, v) != p + n; };
  std::string changes;
  auto add = [&](int n) { changes += (changes.empty() ? "" : ";") + std::to_string(n); };
  for (int kind = 1; kind <= 2; ++kind) {
    int was = -1, now = -1;
    for (int i = 1; i < na; ++i)
      if (sgr_kind(a[i]) == kind) was = a[i];
    for (int i = 1; i < nb; ++i)
      if (sgr_kind(b[i]) == kind) now = b[i];
    if (now < 0 && was >= 0) return whole;
    if (now != was) add(now);
  }
  for (int i = 1; i < na; ++i)
    if (sgr_kind(a[i]) == 0 && !has(b, nb, a[i])) return whole;
  for (int i = 1; i < nb; ++i)
    if (sgr_kind(b[i]) == 0 && !has(a, na, b[i])) add(b[i]);
  std::string change = changes.empty() ? "" : "\x1b[" + changes + "m";
  return change.size() < whole.size() ? change : whole;
}

void set_colour(std::string& out, Pen& pen, uint8_t attr) {
  if (pen.attr == attr) return;
  out += colour_change(pen.attr, attr);
  pen.attr = attr;
}

bool blank(const uint8_t* cell) { return cell[0] == ' '; }

// Where the erasing of row r's end would start (0-based): the first
// changed cell of the run of blanks of one colour that ends the row;
// kScreenCols when that run holds no change.
int erase_start(const uint8_t* have, const uint8_t* want) {
  int k = kScreenCols;
  uint8_t last = want[2 * (kScreenCols - 1) + 1];
  while (k > 0 && blank(want + 2 * (k - 1)) && want[2 * (k - 1) + 1] == last) --k;
  for (int c = k; c < kScreenCols; ++c)
    if (std::memcmp(have + 2 * c, want + 2 * c, 2) != 0) return c;
  return kScreenCols;
}

// Brings row r from have to want: the cells before tail one by one (only
// those that change), the cells from tail on erased (EL).
std::string draw_row(const uint8_t* have, const uint8_t* want, int r, Pen& pen, int tail) {
  std::string out;
  for (int c = 0; c < tail; ++c) {
    const uint8_t* w = want + 2 * c;
    if (std::memcmp(have + 2 * c, w, 2) == 0) continue;
    move_to(out, pen, r, c + 1);
    set_colour(out, pen, w[1]);
    append_glyph(out, w[0]);
    pen.col = c + 2;
    if (pen.col > kScreenCols) pen.row = pen.col = 0;  // autowrap is off: the cursor sticks at the edge
  }
  if (tail < kScreenCols) {
    move_to(out, pen, r, tail + 1);
    set_colour(out, pen, want[2 * tail + 1]);
    out += "\x1b[K";
  }
  return out;
}

// Brings the terminal from have to want, row by row, each row the shorter
// way (with or without erasing its blank end).
std::string draw_screen(const uint8_t* have, const uint8_t* want, Pen& pen) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    int at = cell_offset(r, 1);
    if (std::memcmp(have + at, want + at, kScreenCols * 2) == 0) continue;
    Pen plain = pen, erasing = pen;
    std::string a = draw_row(have + at, want + at, r, plain, kScreenCols);
    int tail = erase_start(have + at, want + at);
    if (tail == kScreenCols) {
      out += a;
      pen = plain;
      continue;
    }
    std::string b = draw_row(have + at, want + at, r, erasing, tail);
    if (b.size() < a.size()) {
      out += b;
      pen = erasing;
    } else {
      out += a;
      pen = plain;
    }
  }
  return out;
}

// The colour of most blank cells: the one a clear screen is erased with.
uint8_t clearing_colour(const uint8_t* cells) {
  int count[256] = {};
  for (int i = 0; i < kVideoBytes; i += 2)
    if (blank(cells + i)) ++count[cells[i + 1]];
  int best = 0x07;
  for (int a = 0; a < 256; ++a)
    if (count[a] > count[best]) best = a;
  return static_cast<uint8_t>(best);
}

int cursor_shape(const Frame& f) { return (f.cursor_stop - f.cursor_start) >= 3 ? 1 : 3; }

// The terminal already shows the frame, cursor and all: nothing to send.
bool shown(const RenderState& st, const Frame& f) {
  if (!st.known || std::memcmp(st.cells, f.cells, kVideoBytes) != 0) return false;
  if (!f.cursor_visible) return st.visible == 0;
  return st.visible == 1 && st.row == f.cursor_row && st.col == f.cursor_col && st.shape == cursor_shape(f);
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
  if (shown(st, f)) return "";  // a still screen costs one comparison
  const Pen start = st.known ? Pen{.attr = st.attr, .row = st.row, .col = st.col} : Pen{.attr = -1, .row = 0, .col = 0};
  // Either the changes over what the terminal shows, or a screen erased in
  // the colour of most blanks and then the cells that differ from it:
  // whichever is shorter (a terminal showing something else is erased).
  Pen pen = start;
  std::string out;
  if (st.known) out = draw_screen(st.cells, f.cells, pen);
  uint8_t bg = clearing_colour(f.cells);
  // after an erase every cell that is not a blank of that colour takes a byte at least
  size_t least = 4;
  for (int i = 0; i < kVideoBytes; i += 2)
    if (!blank(f.cells + i) || f.cells[i + 1] != bg) ++least;
  if (!st.known || out.size() > least) {
    uint8_t erased[kVideoBytes];
    for (int i = 0; i < kVideoBytes; i += 2) erased[i] = ' ', erased[i + 1] = bg;
    Pen cleared = start;
    std::string clear;
    set_colour(clear, cleared, bg);
    clear += "\x1b[2J";
    clear += draw_screen(erased, f.cells, cleared);
    if (!st.known || clear.size() < out.size()) {
      out = clear;
      pen = cleared;
    }
  }
  std::memcpy(st.cells, f.cells, kVideoBytes);
  st.known = true;
  int shape = cursor_shape(f);
  if (f.cursor_visible) {
    move_to(out, pen, f.cursor_row, f.cursor_col);
    if (st.shape != shape) {
      out += "\x1b[" + std::to_string(shape) + " q";
      st.shape = shape;
    }
  }
  st.attr = pen.attr;
  st.row = pen.row;
  st.col = pen.col;
  int vis = f.cursor_visible ? 1 : 0;
  if (st.visible != vis) {
    out += vis ? "\x1b[?25h" : "\x1b[?25l";
    st.visible = vis;
  }
  return out;
}
