#include "platform/console/render.h"

#include <cstring>

#include "platform/console/glyphs.h"
#include "platform/console/monochrome.h"

namespace {
// PC colour numbers to ANSI colour numbers (blue and red swap places, and so on).
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
enum : uint8_t { kBold = 1, kBlink = 2, kReverse = 4 };

// What the terminal is asked to show for an attribute: its colour numbers
// (-1: none sent) and the attributes on.
struct Look {
  int fg, bg;
  uint8_t flags;
};

// The terminal description in use and what follows from it; the colour
// and attribute sequences are filled in when first needed.
struct RenderCaps {
  Terminfo info;
  bool colour = false;    // setaf and setab, colors#8 or more
  bool sixteen = false;   // colors#16 or more: bright foregrounds of their own
  uint8_t flags = 0;      // the attributes the entry can turn on (and off, with sgr0)
  bool skip_corner = false;  // the bottom right cell would scroll the screen
  bool edge = false;         // after the last column the cursor stays at the edge
  std::string cud1;       // the entry's, unless a line feed (which output processing may turn into CR LF)
  TerminfoForm cup, cuu, cud, cuf, cub, hpa, ss;
  std::string fg[16], bg[8], reset[8];
  bool fg_set[16] = {}, bg_set[8] = {}, reset_set[8] = {};
  // per attribute, made ready by prepare() (again when NO_COLOR's setting
  // or the character set changes)
  bool prepared = false, prepared_monochrome = false;
  Charset prepared_charset = Charset::utf8;
  Look looks[256];
  int8_t blanks[256];        // what a blank of it looks like (see find_blank_look)
  // line drawing (made ready by prepare): each glyph's bytes, and whether
  // they are meant for the line drawing set
  bool acs = false;
  GlyphBytes acs_glyphs[256];
  bool alt[256] = {};
  bool reset_ends_acs[8] = {};  // that reset sequence turns the line drawing set off
  // the placement on the terminal
  int rows = kScreenRows, cols = kScreenCols;
  int top = 0, left = 0;
  bool margins = false;  // the terminal has cells outside the screen
};
struct RenderGlobals {
  RenderCaps caps;
  bool initialised = false;
};
RenderGlobals g_render;

RenderCaps& caps() {
  if (!g_render.initialised) render_use(xterm_terminfo());
  return g_render.caps;
}

bool in_colour() { return caps().colour && !monochrome(); }

// The line drawing set's glyphs, for the character set in use: only where
// glyphs would otherwise be ASCII look-alikes, and only those whose letter
// the entry's acsc has.
void prepare_line_drawing(RenderCaps& c) {
  const Terminfo& t = c.info;
  c.acs = false;
  for (bool& a : c.alt) a = false;
  if (charset() != Charset::ascii || t.acsc.empty() || t.smacs.empty() || t.rmacs.empty()) return;
  for (int b = 0; b < 256; ++b) {
    GlyphBytes& g = c.acs_glyphs[b];
    g = glyph_bytes(static_cast<uint8_t>(b));
    char letter = line_drawing_letter(static_cast<uint8_t>(b));
    if (!letter) continue;
    for (size_t i = 0; i + 1 < t.acsc.size(); i += 2) {
      unsigned char shown = static_cast<unsigned char>(t.acsc[i + 1]);
      if (t.acsc[i] != letter || shown < 0x20 || shown == 0x7F) continue;  // (a control would act)
      g.bytes[0] = static_cast<char>(shown);
      g.size = 1;
      c.alt[b] = true;
      c.acs = true;
      break;
    }
  }
}

Look find_look(const RenderCaps& c, bool colour, uint8_t attr) {
  if (colour) {
    int f = attr & 0x0F;
    uint8_t flags = (attr & 0x80) ? kBlink : 0;
    int fg = kAnsi[f & 7];
    if (f & 8) {
      if (c.sixteen)
        fg += 8;
      else
        flags |= kBold;  // eight colours: the bright ones in bold, as the Linux console shows them
    }
    return Look{fg, kAnsi[(attr >> 4) & 7], static_cast<uint8_t>(flags & c.flags)};
  }
  MonochromeLook m = monochrome_look(attr);
  uint8_t flags = (m.bold ? kBold : 0) | (m.blink ? kBlink : 0) | (m.reverse ? kReverse : 0);
  return Look{-1, -1, static_cast<uint8_t>(flags & c.flags)};
}

// What a blank of attr looks like: its background and whether it blinks
// (in colour), or whether it is in reverse video and blinks (without); a
// blank's foreground, or bold, shows nothing.
int find_blank_look(const RenderCaps& c, bool colour, uint8_t attr) {
  bool blinks = (attr & 0x80) && (c.flags & kBlink);
  if (colour) return ((attr >> 4) & 7) | (blinks ? 8 : 0);
  return ((attr & 0x70) && (c.flags & kReverse) ? 1 : 0) | (blinks ? 2 : 0);
}

// The tables of every attribute, for the colour setting in force.
RenderCaps& prepare() {
  RenderCaps& c = caps();
  if (c.prepared && c.prepared_monochrome == monochrome() && c.prepared_charset == charset()) return c;
  bool colour = in_colour();
  for (int a = 0; a < 256; ++a) {
    c.looks[a] = find_look(c, colour, static_cast<uint8_t>(a));
    c.blanks[a] = static_cast<int8_t>(find_blank_look(c, colour, static_cast<uint8_t>(a)));
  }
  prepare_line_drawing(c);
  c.prepared = true;
  c.prepared_monochrome = monochrome();
  c.prepared_charset = charset();
  return c;
}
// (after prepare)
const Look& look(uint8_t attr) { return g_render.caps.looks[attr]; }

const std::string& fg_sequence(int n) {
  RenderCaps& c = caps();
  if (!c.fg_set[n]) c.fg[n] = terminfo_expand(c.info.setaf, {n}), c.fg_set[n] = true;
  return c.fg[n];
}
const std::string& bg_sequence(int n) {
  RenderCaps& c = caps();
  if (!c.bg_set[n]) c.bg[n] = terminfo_expand(c.info.setab, {n}), c.bg_set[n] = true;
  return c.bg[n];
}
void append_flags(std::string& out, uint8_t flags) {
  const Terminfo& t = caps().info;
  if (flags & kBold) out += t.bold;
  if (flags & kBlink) out += t.blink;
  if (flags & kReverse) out += t.rev;
}
// Everything off but the given attributes: sgr0 and those turned on, or
// sgr with them, whichever is shorter.
const std::string& reset_sequence(uint8_t flags) {
  RenderCaps& c = caps();
  if (!c.reset_set[flags]) {
    std::string s = c.info.sgr0;
    append_flags(s, flags);
    if (!c.info.sgr.empty() && flags != 0) {  // (with none on, sgr0 is the shorter)
      std::string one = terminfo_expand(c.info.sgr, {0, 0, (flags & kReverse) ? 1 : 0, (flags & kBlink) ? 1 : 0, 0,
                                                     (flags & kBold) ? 1 : 0, 0, 0, 0});
      if (one.size() < s.size()) s = one;
    }
    c.reset[flags] = s;
    c.reset_ends_acs[flags] = !c.info.rmacs.empty() && s.find(c.info.rmacs) != std::string::npos;
    c.reset_set[flags] = true;
  }
  return c.reset[flags];
}

// Where the terminal cursor is and the colour it writes with, as the
// renderer goes along. row/col 0: not known; attr -1: not known; acs: the
// line drawing set on (1), off (0), not known (-1).
struct Pen {
  int attr, row, col;
  int acs = -1;
};

void set_colour(std::string& out, Pen& pen, uint8_t attr) {
  if (pen.attr == attr) return;
  const Look& to = look(attr);
  if (pen.attr >= 0) {
    const Look& from = look(static_cast<uint8_t>(pen.attr));
    if ((from.flags & ~to.flags) == 0) {  // nothing to turn off: only what changes
      if (to.flags != from.flags) append_flags(out, static_cast<uint8_t>(to.flags & ~from.flags));
      if (to.fg != from.fg) out += fg_sequence(to.fg);
      if (to.bg != from.bg) out += bg_sequence(to.bg);
      pen.attr = attr;
      return;
    }
  }
  out += reset_sequence(to.flags);
  // a reset that does not say what becomes of the line drawing set leaves it not known
  pen.acs = caps().reset_ends_acs[to.flags] ? 0 : -1;
  if (to.fg >= 0) out += fg_sequence(to.fg);
  if (to.bg >= 0) out += bg_sequence(to.bg);
  pen.attr = attr;
}

constexpr size_t kNoWay = 1u << 20;

// The bytes of n steps one way: the single step repeated, or the step with
// a count, whichever is shorter (kNoWay when the entry has neither).
size_t steps_size(const std::string& one, const TerminfoForm& many, int n) {
  size_t a = one.empty() ? kNoWay : one.size() * static_cast<size_t>(n);
  size_t b = many.cap.empty() ? kNoWay : terminfo_filled_size(many, n);
  return a < b ? a : b;
}
void append_steps(std::string& out, const std::string& one, const TerminfoForm& many, int n) {
  size_t a = one.empty() ? kNoWay : one.size() * static_cast<size_t>(n);
  size_t b = many.cap.empty() ? kNoWay : terminfo_filled_size(many, n);
  if (a <= b) {
    for (int i = 0; i < n; ++i) out += one;
  } else {
    terminfo_fill(out, many, n);
  }
}

// The pen after the last column of a row: the terminal cursor stays at
// the right edge (autowrap off, or xenl), from where only a carriage
// return or an absolute move is trusted.
constexpr int kEdge = kScreenCols + 1;

// A way from where the pen is to row, col: cup (or home), or the entry's
// relative moves (up or down, then left, right or to a column; or a
// carriage return to the first column, then up or down) when the pen's
// place is known.
struct Move {
  enum { none, absolute, home, carriage, column, right, left } how = none;
  size_t size = 0;
};

Move plan_move(const Pen& pen, int row, int col) {
  Move m;
  if (pen.row == row && pen.col == col) return m;
  RenderCaps& c = caps();
  const Terminfo& t = c.info;
  m.how = Move::absolute;
  m.size = terminfo_filled_size(c.cup, row - 1 + c.top, col - 1 + c.left);
  if (row == 1 && col == 1 && c.top == 0 && c.left == 0 && !t.home.empty() && t.home.size() < m.size)
    m.how = Move::home, m.size = t.home.size();
  if (pen.row <= 0 || pen.col <= 0) return m;
  int dr = row - pen.row, dc = col - pen.col;
  auto consider = [&](size_t size, decltype(m.how) how) {
    if (size < m.size) m.size = size, m.how = how;
  };
  // after a carriage return a line feed is only a step down, even where
  // output processing turns it into CR LF
  if (col == 1 && c.left == 0 && !t.cr.empty()) {
    size_t v = dr == 0 ? 0 : dr < 0 ? steps_size(t.cuu1, c.cuu, -dr) : steps_size(t.cud1, c.cud, dr);
    if (v < kNoWay) consider(t.cr.size() + v, Move::carriage);
  }
  if (pen.col == kEdge) return m;
  size_t v = dr == 0 ? 0 : dr < 0 ? steps_size(t.cuu1, c.cuu, -dr) : steps_size(c.cud1, c.cud, dr);
  if (v >= kNoWay || dc == 0) {
    if (v < kNoWay) consider(v, Move::right);  // straight up or down
    return m;
  }
  if (dc > 0) consider(v + steps_size(t.cuf1, c.cuf, dc), Move::right);
  if (dc < 0) consider(v + steps_size(t.cub1, c.cub, -dc), Move::left);
  if (!c.hpa.cap.empty()) consider(v + terminfo_filled_size(c.hpa, col - 1 + c.left), Move::column);
  return m;
}

void move_to(std::string& out, Pen& pen, int row, int col) {
  Move m = plan_move(pen, row, col);
  if (m.how == Move::none) return;
  RenderCaps& c = caps();
  const Terminfo& t = c.info;
  int dr = row - pen.row, dc = col - pen.col;
  switch (m.how) {
    case Move::absolute: terminfo_fill(out, c.cup, row - 1 + c.top, col - 1 + c.left); break;
    case Move::home: out += t.home; break;
    case Move::carriage:
      out += t.cr;
      if (dr < 0) append_steps(out, t.cuu1, c.cuu, -dr);
      if (dr > 0) append_steps(out, t.cud1, c.cud, dr);
      break;
    default:
      if (dr < 0) append_steps(out, t.cuu1, c.cuu, -dr);
      if (dr > 0) append_steps(out, c.cud1, c.cud, dr);
      if (m.how == Move::column) terminfo_fill(out, c.hpa, col - 1 + c.left);
      if (m.how == Move::right && dc > 0) append_steps(out, t.cuf1, c.cuf, dc);
      if (m.how == Move::left) append_steps(out, t.cub1, c.cub, -dc);
      break;
  }
  pen.row = row;
  pen.col = col;
}

bool blank(const uint8_t* cell) { return cell[0] == ' '; }

int blank_look(uint8_t attr) { return g_render.caps.blanks[attr]; }
// A blank written in the pen's colour looks like a blank of attr.
bool blank_in(int pen_attr, uint8_t attr) { return pen_attr >= 0 && blank_look(static_cast<uint8_t>(pen_attr)) == blank_look(attr); }
// The colour to write a blank of attr in: the pen's foreground kept (a
// blank does not show it), attr's background and blinking.
uint8_t blank_colour(const Pen& pen, uint8_t attr) {
  if (pen.attr < 0) return attr;
  return static_cast<uint8_t>((pen.attr & 0x0F) | (attr & 0xF0));
}

// The terminal showing cell a shows cell b.
bool same(const uint8_t* a, const uint8_t* b) {
  if (a[0] != b[0]) return false;
  return a[1] == b[1] || (blank(a) && blank_look(a[1]) == blank_look(b[1]));
}

// Whether erasing (el, clear) with the pen in attr's colours leaves cells
// that look exactly like blanks of attr: in colour only with bce; without
// colour wherever attr is not in reverse video; never for a blinking one.
// With columns to the right of the screen, erasing in colour (with bce)
// would colour them: no erasing then.
bool erasable(uint8_t attr) {
  if (in_colour() && (!caps().info.bce || caps().cols > kScreenCols)) return false;
  return (look(attr).flags & (kReverse | kBlink)) == 0;
}

// Where the erasing of a row's end would start (0-based): the first
// changed cell of the run of erasable blanks of one colour that ends the
// row; kScreenCols when there is none. have null: nothing shown is right.
int erase_start(const uint8_t* have, const uint8_t* want) {
  if (caps().info.el.empty()) return kScreenCols;
  uint8_t last = want[2 * (kScreenCols - 1) + 1];
  if (!erasable(last)) return kScreenCols;
  int k = kScreenCols;
  int look = blank_look(last);
  while (k > 0 && blank(want + 2 * (k - 1)) && blank_look(want[2 * (k - 1) + 1]) == look) --k;
  if (!have) return k;
  for (int c = k; c < kScreenCols; ++c)
    if (!same(have + 2 * c, want + 2 * c)) return c;
  return kScreenCols;
}

constexpr size_t kMaxGap = 8;  // bytes of glyphs written again rather than moved over, at most
static_assert(sizeof(GlyphBytes) == 4, "a glyph is copied as four bytes");

// A row being drawn: where it goes, what it is and should be, the pen,
// and the glyphs waiting to go out with no move or colour between them.
struct RowDraw {
  std::string& out;
  const uint8_t* have;  // null: nothing shown is right
  const uint8_t* want;
  int r;
  Pen& pen;
  const RenderCaps& c;
  GlyphBytes* glyphs;
  int corner;  // the cell left alone (0-based), or -1
  int tail;    // where the erase of the row's end would start (kScreenCols: none)
  size_t mark = 0;  // of out, where the cells from tail on began
  Pen at_mark;      // the pen there
  char run[kScreenCols * 3 + 4];
  size_t n = 0;

  RowDraw(std::string& o, const uint8_t* h, const uint8_t* w, int row, Pen& p, RenderCaps& caps)
      : out(o), have(h), want(w), r(row), pen(p), c(caps), glyphs(caps.acs ? caps.acs_glyphs : glyph_bytes_table()),
        corner(caps.skip_corner && row == kScreenRows ? kScreenCols - 1 : -1), tail(erase_start(h, w)), at_mark(p) {}

  void flush() {
    if (n) out.append(run, n), n = 0;
  }
  bool unchanged(int col) const { return have && same(have + 2 * col, want + 2 * col); }
};

// With line drawing: the line drawing set turned on or off for the glyph
// where it is not so already (a blank shows the same in both).
void switch_set_for(RowDraw& d, uint8_t byte) {
  if (byte == ' ') return;
  int want = d.c.alt[byte] ? 1 : 0;
  if (d.pen.acs == want) return;
  d.flush();
  d.out += want ? d.c.info.smacs : d.c.info.rmacs;
  d.pen.acs = want;
}

void put_glyph(RowDraw& d, uint8_t byte) {
  if (d.c.acs) switch_set_for(d, byte);
  GlyphBytes& g = d.glyphs[byte];
  if (g.size == 0) fill_glyph_bytes(byte);
  std::memcpy(d.run + d.n, &g, sizeof g);
  d.n += g.size;
}

// The pen after a glyph written into the last column: at the edge (where
// the cursor stays there) or not known.
void pen_past_last_column(const RowDraw& d) {
  d.pen.col = d.c.edge ? kEdge : 0;
  d.pen.row = d.c.edge ? d.r : 0;
}

// The cells from col on that are in the pen's colour and changed, written
// one after the other up to the erase's start or the corner; returns the
// last column written.
int write_run_in_pen_colour(RowDraw& d, int col) {
  int end = d.tail > col ? d.tail : kScreenCols;
  if (d.corner > col && d.corner < end) end = d.corner;
  const int a = d.pen.attr;
  int k = col;
  if (d.c.acs) {  // glyphs one by one, the set switched between them
    do {
      put_glyph(d, d.want[2 * k]);
      ++k;
    } while (k < end && d.want[2 * k + 1] == a && !d.unchanged(k));
    d.pen.col = k + 1;
    if (k == kScreenCols) pen_past_last_column(d);
    return k - 1;
  }
  char* p = d.run + d.n;
  do {
    GlyphBytes& g = d.glyphs[d.want[2 * k]];
    if (g.size == 0) fill_glyph_bytes(d.want[2 * k]);
    std::memcpy(p, &g, sizeof g);
    p += g.size;
    ++k;
  } while (k < end && d.want[2 * k + 1] == a && !d.unchanged(k));
  d.n = static_cast<size_t>(p - d.run);
  d.pen.col = k + 1;
  if (k == kScreenCols) pen_past_last_column(d);
  return k - 1;
}

// A short gap of unchanged cells in the pen's colour before col: written
// again where that takes fewer bytes than moving over it.
void write_over_short_gap(RowDraw& d, int col) {
  Pen& pen = d.pen;
  size_t bytes = 0;
  int k = pen.col - 1;
  for (; k < col && bytes <= kMaxGap; ++k) {
    const uint8_t* g = d.want + 2 * k;
    if (g[1] != pen.attr && !(blank(g) && blank_in(pen.attr, g[1]))) break;
    bytes += glyph_bytes(g[0]).size;
  }
  if (k == col && bytes <= plan_move(pen, d.r, col + 1).size) {
    for (k = pen.col - 1; k < col; ++k) put_glyph(d, d.want[2 * k]);
    pen.col = col + 1;
  }
}

// One changed cell: the pen moved there and given its colour where it is
// not so already, then its glyph.
void write_cell(RowDraw& d, int col) {
  Pen& pen = d.pen;
  const uint8_t* w = d.want + 2 * col;
  bool colour_right = pen.attr == w[1] || (blank(w) && blank_in(pen.attr, w[1]));
  if (pen.row != d.r || pen.col != col + 1 || !colour_right) {
    d.flush();
    move_to(d.out, pen, d.r, col + 1);
    if (!colour_right) set_colour(d.out, pen, blank(w) ? blank_colour(pen, w[1]) : w[1]);
  }
  put_glyph(d, w[0]);
  pen.col = col + 2;
  if (pen.col > kScreenCols) pen_past_last_column(d);
}

// The cells written from the erase's start on, replaced by the erase
// (el) where it takes fewer bytes.
void erase_tail_if_shorter(RowDraw& d) {
  if (d.tail >= kScreenCols) return;
  std::string erase;
  Pen p = d.at_mark;
  move_to(erase, p, d.r, d.tail + 1);
  if (!blank_in(p.attr, d.want[2 * d.tail + 1])) set_colour(erase, p, blank_colour(p, d.want[2 * d.tail + 1]));
  erase += d.c.info.el;
  if (erase.size() < d.out.size() - d.mark) {
    d.out.resize(d.mark);
    d.out += erase;
    d.pen = p;
  }
}

// Brings a row from have to want (have null: nothing shown is right), in
// one pass: the changed cells one by one, and where its end is a run of
// blanks that an erase (el) would bring about in fewer bytes, that erase
// instead of the cells from the run's first change on.
void draw_row(std::string& out, const uint8_t* have, const uint8_t* want, int r, Pen& pen) {
  RowDraw d(out, have, want, r, pen, caps());
  for (int col = 0; col < kScreenCols; ++col) {
    if (col == d.tail) {
      d.flush();
      d.mark = out.size();
      d.at_mark = pen;
    }
    if (d.unchanged(col) || col == d.corner) continue;
    if (pen.col == col + 1 && pen.row == r && pen.attr == want[2 * col + 1]) {
      col = write_run_in_pen_colour(d, col);
      continue;
    }
    if (pen.row == r && pen.col > 0 && pen.col < col + 1) write_over_short_gap(d, col);
    write_cell(d, col);
  }
  d.flush();
  erase_tail_if_shorter(d);
}

// Brings the terminal from have to want, row by row (have null: from a
// screen that shows nothing right).
void draw_screen(std::string& out, const uint8_t* have, const uint8_t* want, Pen& pen) {
  for (int r = 1; r <= kScreenRows; ++r) {
    int at = cell_offset(r, 1);
    if (have && std::memcmp(have + at, want + at, kScreenCols * 2) == 0) continue;
    draw_row(out, have ? have + at : nullptr, want + at, r, pen);
  }
}

// The colour a clear screen is erased with: that of most erasable blanks;
// -1 when a clear leaves no cell right (colour without bce).
int clearing_colour(const uint8_t* cells) {
  if (in_colour() && (!caps().info.bce || caps().margins)) return -1;
  int count[256] = {};
  for (int i = 0; i < kVideoBytes; i += 2)
    if (blank(cells + i)) ++count[cells[i + 1]];
  int best = -1;
  for (int a = 0; a < 256; ++a)
    if (count[a] > 0 && (best < 0 || count[a] > count[best]) && erasable(static_cast<uint8_t>(a))) best = a;
  return best < 0 && erasable(0x07) ? 0x07 : best;
}

int cursor_shape(const Frame& f) { return (f.cursor_stop - f.cursor_start) >= 3 ? 1 : 3; }

// The terminal already shows the frame, cursor and all: nothing to send.
bool shown(const RenderState& st, const Frame& f) {
  if (!st.known || std::memcmp(st.cells, f.cells, kVideoBytes) != 0) return false;
  if (!f.cursor_visible) return st.visible == 0;
  return st.visible == 1 && st.row == f.cursor_row && st.col == f.cursor_col && st.shape == cursor_shape(f);
}

// The cursor shown or hidden, and its shape: Ss where the entry has it,
// else cvvis for the block and cnorm for the underline.
void cursor_state(std::string& out, RenderState& st, const Frame& f) {
  RenderCaps& c = caps();
  const Terminfo& t = c.info;
  if (!f.cursor_visible) {
    if (st.visible != 0) out += t.civis;
    st.visible = 0;
    return;
  }
  int shape = cursor_shape(f);
  if (st.visible != 1) {
    out += t.cnorm;  // (it may set the shape, or its blinking, as well)
    st.visible = 1;
    st.shape = t.Ss.empty() ? 3 : -1;
  }
  if (st.shape != shape) {
    if (!t.Ss.empty())
      terminfo_fill(out, c.ss, shape);
    else if (shape == 1)
      out += t.cvvis;
    else
      out += t.cnorm;
    st.shape = shape;
  }
}
}  // namespace

void render_use(const Terminfo& t) {
  RenderCaps& c = g_render.caps;
  for (int i = 0; i < 16; ++i) c.fg_set[i] = false;
  for (int i = 0; i < 8; ++i) c.bg_set[i] = c.reset_set[i] = false;
  c.prepared = false;
  g_render.initialised = true;
  c.info = t;
  c.colour = t.colors >= 8 && !t.setaf.empty() && !t.setab.empty();
  c.sixteen = t.colors >= 16;
  if (!t.sgr0.empty())
    c.flags = (t.bold.empty() ? 0 : kBold) | (t.blink.empty() ? 0 : kBlink) | (t.rev.empty() ? 0 : kReverse);
  c.rows = kScreenRows, c.cols = kScreenCols, c.top = c.left = 0, c.margins = false;
  c.skip_corner = t.am && !t.xenl && t.rmam.empty();
  c.edge = !t.am || t.xenl || !t.rmam.empty();
  c.cud1 = t.cud1.find('\n') == std::string::npos ? t.cud1 : "";
  c.cup = terminfo_form(t.cup);
  c.cuu = terminfo_form(t.cuu);
  c.cud = terminfo_form(t.cud);
  c.cuf = terminfo_form(t.cuf);
  c.cub = terminfo_form(t.cub);
  c.hpa = terminfo_form(t.hpa);
  c.ss = terminfo_form(t.Ss);
}

const Terminfo& render_terminfo() { return caps().info; }

bool render_line_drawing() { return prepare().acs; }

void render_place(int rows, int cols) {
  RenderCaps& c = caps();
  c.rows = rows;
  c.cols = cols;
  c.top = rows > kScreenRows ? (rows - kScreenRows) / 2 : 0;
  c.left = cols > kScreenCols ? (cols - kScreenCols) / 2 : 0;
  c.margins = rows > kScreenRows || cols > kScreenCols;
  const Terminfo& t = c.info;
  c.skip_corner = t.am && !t.xenl && t.rmam.empty() && !c.margins;
}
int render_top() { return caps().top; }
int render_left() { return caps().left; }

Frame current_frame() {
  return Frame{video_memory(), cursor_row(), cursor_column(), cursor_visible(), cursor_start_line(),
               cursor_stop_line()};
}

std::string sgr_for(uint8_t attr) {
  prepare();
  Pen pen{-1, 0, 0};
  std::string s;
  set_colour(s, pen, attr);
  return s;
}

std::string render_frame(RenderState& st, const Frame& f) {
  if (shown(st, f)) return "";  // a still screen costs one comparison
  const Terminfo& t = prepare().info;
  const Pen start = st.known ? Pen{.attr = st.attr, .row = st.row, .col = st.col, .acs = st.acs}
                             : Pen{.attr = -1, .row = 0, .col = 0, .acs = -1};
  // Either the changes over what the terminal shows, or a cleared screen
  // (in the colour of most blanks, where erasing keeps colours) and then
  // the cells that differ from it: whichever is shorter (a terminal
  // showing something else is cleared).
  Pen pen = start;
  std::string out;
  if (st.known) draw_screen(out, st.cells, f.cells, pen);
  int bg = clearing_colour(f.cells);
  size_t least = t.clear.size();  // every cell a clear leaves wrong takes a byte at least
  if (st.known && out.size() > least) {
    for (int i = 0; i < kVideoBytes; i += 2)
      if (bg < 0 || !blank(f.cells + i) || f.cells[i + 1] != bg) ++least;
  }
  if (!st.known || out.size() > least) {
    Pen cleared = start;
    std::string clear;
    clear.reserve(8192);
    if (bg >= 0) {
      set_colour(clear, cleared, static_cast<uint8_t>(bg));
    } else if (caps().margins) {  // the margins cleared in the terminal's own colours
      clear += reset_sequence(0);
      cleared.acs = caps().reset_ends_acs[0] ? 0 : -1;
      cleared.attr = -1;
    }
    clear += t.clear;
    // clear leaves the cursor at the terminal's top left
    bool corner = caps().top == 0 && caps().left == 0;
    cleared.row = cleared.col = corner ? 1 : 0;
    if (bg >= 0) {
      uint8_t erased[kVideoBytes];
      for (int i = 0; i < kVideoBytes; i += 2) erased[i] = ' ', erased[i + 1] = static_cast<uint8_t>(bg);
      draw_screen(clear, erased, f.cells, cleared);
    } else {
      draw_screen(clear, nullptr, f.cells, cleared);
    }
    if (!st.known || clear.size() < out.size()) {
      out.swap(clear);
      pen = cleared;
    }
  }
  std::memcpy(st.cells, f.cells, kVideoBytes);
  st.known = true;
  // a frame leaves the line drawing set off: the next change (a key
  // echoed, most often) is text
  if (caps().acs && pen.acs != 0 && !out.empty()) {
    out += t.rmacs;
    pen.acs = 0;
  }
  if (f.cursor_visible) move_to(out, pen, f.cursor_row, f.cursor_col);
  st.attr = pen.attr;
  st.row = pen.row;
  st.col = pen.col;
  st.acs = pen.acs;
  cursor_state(out, st, f);
  return out;
}

std::string render_rows(RenderState& st, const uint8_t* cells, int first, int last) {
  prepare();
  std::string out;
  Pen pen{-1, 0, 0};
  for (int r = first; r <= last; ++r) {
    int at = cell_offset(r, 1);
    if (st.known && std::memcmp(st.cells + at, cells + at, kScreenCols * 2) == 0) continue;
    draw_row(out, st.known ? st.cells + at : nullptr, cells + at, r, pen);
    std::memcpy(st.cells + at, cells + at, kScreenCols * 2);
  }
  // the line drawing set left off, as a frame leaves it
  if (caps().acs && pen.acs != 0 && !out.empty()) out += caps().info.rmacs;
  st.attr = -1;
  st.row = st.col = 0;
  st.acs = -1;
  return out;
}
