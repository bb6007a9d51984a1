#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ios>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/glyphs.h"
#include "platform/console/render.h"
#include "test_support.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
Frame frame_of(const uint8_t* cells, int row, int col, bool visible) { return Frame{cells, row, col, visible, 7, 7}; }

void fill(uint8_t* cells, uint8_t ch, uint8_t attr) {
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) cells[2 * i] = ch, cells[2 * i + 1] = attr;
}
void put(uint8_t* cells, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    int at = cell_offset(row, col + static_cast<int>(i));
    cells[at] = static_cast<uint8_t>(text[i]);
    cells[at + 1] = attr;
  }
}

// A terminal of 25x80 cells with autowrap off that understands exactly the
// sequences the renderer may send; anything else is a test failure. Each
// cell holds the code point shown and the PC attribute it was written (or
// erased) with.
struct Terminal {
  char32_t ch[kScreenRows][kScreenCols];
  int attr[kScreenRows][kScreenCols];
  // row and col: the cursor on the terminal, of rows x cols, which shows the
  // screen's cells from row top + 1 and column left + 1 on; nothing may be
  // written into the margins, nor erased there in a colour
  int row = 1, col = 1, pen = -1, visible = 1, shape = 0;
  int rows = kScreenRows, cols = kScreenCols, top = 0, left = 0;
  bool drawable() const { return row > top && row <= top + kScreenRows && col > left && col <= left + kScreenCols; }
  void put_cell(char32_t cp) {
    ASSERT_TRUE(drawable()) << "a glyph written into the margin, at " << row << "," << col;
    ch[row - top - 1][col - left - 1] = cp;
    attr[row - top - 1][col - left - 1] = pen;
    if (col < cols) ++col;  // autowrap off: the last column is overwritten
  }
  // With line_drawing: SO turns the VT100 line drawing set on, SI off; on,
  // the bytes 5Fh-7Eh (and + , - . 0) show its glyphs.
  bool line_drawing = false;
  bool set_on = false;
  static char32_t vt100(unsigned char b) {
    switch (b) {
      case 'j': return U'\u2518';
      case 'k': return U'\u2510';
      case 'l': return U'\u250C';
      case 'm': return U'\u2514';
      case 'n': return U'\u253C';
      case 'q': return U'\u2500';
      case 't': return U'\u251C';
      case 'u': return U'\u2524';
      case 'v': return U'\u2534';
      case 'w': return U'\u252C';
      case 'x': return U'\u2502';
      case 'a': return U'\u2592';
      case '0': return U'\u2588';
      case '`': return U'\u25C6';
      case 'f': return U'\u00B0';
      case 'g': return U'\u00B1';
      case 'y': return U'\u2264';
      case 'z': return U'\u2265';
      case '{': return U'\u03C0';
      case '}': return U'\u00A3';
      case '~': return U'\u00B7';
      case '-': return U'\u2191';
      case '.': return U'\u2193';
      case '+': return U'\u2192';
      case ',': return U'\u2190';
      default: return (b >= 0x5f && b <= 0x7e) ? U'\uFFFD' : b;  // (a letter of the set not used here)
    }
  }

  Terminal() {
    for (auto& r : ch)
      for (auto& c : r) c = U'?';  // what the terminal showed before: anything
    for (auto& r : attr)
      for (auto& a : r) a = -1;
  }

  static int pc_colour(int ansi) {
    const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return pc[ansi];
  }

  // SGR: 0 (or none) starts over from the terminal's own colours (not
  // known here), then foreground, background and blink as given.
  int fg = -1, bg = -1, blink = 0;
  void sgr(std::vector<int> p) {
    if (p.empty()) p.push_back(0);
    for (int n : p) {
      if (n == 0 || n == -1) fg = bg = -1, blink = 0;
      else if (n >= 30 && n <= 37) fg = pc_colour(n - 30);
      else if (n >= 90 && n <= 97) fg = 8 + pc_colour(n - 90);
      else if (n >= 40 && n <= 47) bg = pc_colour(n - 40);
      else if (n == 5) blink = 1;
      else FAIL() << "an unexpected colour parameter " << n;
    }
    pen = fg < 0 || bg < 0 ? -1 : fg | (bg << 4) | (blink << 7);
  }

  // erases terminal row r from column from to its end
  void erase(int r, int from) {
    bool margin = (r <= top || r > top + kScreenRows || from <= left || cols > left + kScreenCols);
    ASSERT_FALSE(margin && pen >= 0) << "an erase in colour " << pen << " into the margin, row " << r;
    if (r <= top || r > top + kScreenRows) return;
    for (int c = from > left ? from : left + 1; c <= left + kScreenCols; ++c)
      ch[r - top - 1][c - left - 1] = U' ', attr[r - top - 1][c - left - 1] = pen;
  }

  void csi(const std::string& body, char final) {
    bool priv = !body.empty() && body[0] == '?';
    std::vector<int> p;
    std::string digits = priv ? body.substr(1) : body;
    bool space = !digits.empty() && digits.back() == ' ';
    if (space) digits.pop_back();
    size_t at = 0;
    while (at <= digits.size() && !digits.empty()) {
      size_t semi = digits.find(';', at);
      std::string n = digits.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      p.push_back(n.empty() ? -1 : std::stoi(n));
      if (semi == std::string::npos) break;
      at = semi + 1;
    }
    auto arg = [&](size_t i) { return i < p.size() && p[i] > 0 ? p[i] : 1; };
    if (priv) {
      ASSERT_EQ(p, std::vector<int>{25});
      ASSERT_TRUE(final == 'h' || final == 'l');
      visible = final == 'h';
      return;
    }
    if (space) {
      ASSERT_EQ(final, 'q');
      shape = arg(0);
      return;
    }
    switch (final) {
      case 'H': row = arg(0), col = arg(1); break;
      case 'A': row -= arg(0); break;
      case 'B': row += arg(0); break;
      case 'C': col += arg(0); break;
      case 'D': col -= arg(0); break;
      case 'G': col = arg(0); break;
      case 'm': sgr(p); return;
      case 'J': ASSERT_EQ(p, std::vector<int>{2}); for (int r = 1; r <= rows; ++r) erase(r, 1); return;
      case 'K': ASSERT_TRUE(p.empty()); erase(row, col); return;
      default: FAIL() << "a sequence the renderer should not send: CSI " << body << final;
    }
    // moves never leave the terminal (it would clamp them silently)
    ASSERT_TRUE(row >= 1 && row <= rows && col >= 1 && col <= cols) << body << final;
  }

  void feed(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      unsigned char b = static_cast<unsigned char>(out[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[');
        size_t j = i + 2;
        while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) ++j;
        ASSERT_LT(j, out.size()) << "an unfinished sequence";
        csi(out.substr(i + 2, j - i - 2), out[j]);
        i = j + 1;
        continue;
      }
      if (b == '\r') {
        col = 1;
        ++i;
        continue;
      }
      if (b == '\n') {  // a step down (after a carriage return)
        ++row;
        ASSERT_LE(row, rows);
        ++i;
        continue;
      }
      if (b == '\b') {  // the entry's one step left
        --col;
        ASSERT_GE(col, 1);
        ++i;
        continue;
      }
      if (line_drawing && (b == 0x0e || b == 0x0f)) {
        set_on = b == 0x0e;
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20) << "a control byte " << int(b);
      if (set_on) {
        ASSERT_LT(b, 0x80) << "a byte above 127 with the line drawing set on";
        put_cell(vt100(b));
        if (::testing::Test::HasFatalFailure()) return;
        ++i;
        continue;
      }
      char32_t cp = b;
      int len = 1;
      if (b >= 0xf0) cp = b & 0x07, len = 4;
      else if (b >= 0xe0) cp = b & 0x0f, len = 3;
      else if (b >= 0xc0) cp = b & 0x1f, len = 2;
      ASSERT_LE(i + static_cast<size_t>(len), out.size());
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3f);
      put_cell(cp);
      if (::testing::Test::HasFatalFailure()) return;
      i += static_cast<size_t>(len);
    }
  }

  // The terminal shows exactly the frame: every glyph in its colours (a
  // blank's foreground shows nothing: only its background and blink
  // count), the cursor where the frame has it (when shown).
  // What a cell of byte b should show: its code point, or where lines are
  // drawn from the set, the set's glyph or else the ASCII look-alike.
  char32_t wanted(uint8_t b) const {
    if (!line_drawing) return cp437_to_unicode(b);
    if (char letter = line_drawing_letter(b)) return vt100(static_cast<unsigned char>(letter));
    return static_cast<unsigned char>(ascii_glyph(b));
  }

  void expect_shows(const Frame& f, const std::string& what) const {
    int wrong = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        int i = cell_offset(r, c);
        int shown = attr[r - 1][c - 1], want = f.cells[i + 1];
        bool colours = f.cells[i] == ' ' ? shown >= 0 && (shown & 0xF0) == (want & 0xF0) : shown == want;
        if (ch[r - 1][c - 1] != wanted(f.cells[i]) || !colours) {
          if (++wrong <= 5)
            ADD_FAILURE() << what << ": cell " << r << "," << c << " shows U+" << std::hex
                          << static_cast<int>(ch[r - 1][c - 1]) << " in " << attr[r - 1][c - 1] << ", wanted byte "
                          << int(f.cells[i]) << " in " << int(f.cells[i + 1]);
        }
      }
    EXPECT_EQ(visible, f.cursor_visible ? 1 : 0) << what;
    if (f.cursor_visible) {
      EXPECT_EQ(row - top, f.cursor_row) << what;
      EXPECT_EQ(col - left, f.cursor_col) << what;
      EXPECT_EQ(shape, (f.cursor_stop - f.cursor_start) >= 3 ? 1 : 3) << what;
    }
  }
};

struct Screen {
  uint8_t cells[kVideoBytes];
  int row = 1, col = 1;
  bool visible = false;
  int start = 7;
  Frame frame() const { return Frame{cells, row, col, visible, start, 7}; }
};

// On the console: a Render case resets it first.
Screen screen_image(const ScreenImage& image, int fg, int bg) {
  color(fg, bg);
  cls();
  show_screen(image, 0);
  Screen s;
  std::memcpy(s.cells, video_memory(), kVideoBytes);
  return s;
}

using Render = HeadlessTest;

Screen plain(uint8_t attr) {
  Screen s;
  fill(s.cells, ' ', attr);
  return s;
}
}  // namespace

TEST_F(Render, FirstFrameErasesInTheColourOfMostBlanksThenDrawsTheRest) {
  uint8_t cells[kVideoBytes];
  fill(cells, ' ', 0x07);
  cells[0] = 1;       // smiling face
  cells[1] = 0x1E;    // yellow on blue
  cells[2] = 177;     // medium shade
  cells[3] = 0x1E;
  RenderState st;
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)),
            "\x1b[m\x1b[37m\x1b[40m\x1b[H\x1b[2J\x1b[93m\x1b[44m\xe2\x98\xba\xe2\x96\x92\x1b[?25l");
  // a screen all blank in white on blue: one colour and one clear
  fill(cells, ' ', 0x17);
  RenderState fresh;
  EXPECT_EQ(render_frame(fresh, frame_of(cells, 1, 1, false)), "\x1b[m\x1b[37m\x1b[44m\x1b[H\x1b[2J\x1b[?25l");
}

TEST_F(Render, OneChangedCellSendsOnlyThatCellAndItsColour) {
  uint8_t cells[kVideoBytes];
  fill(cells, ' ', 0x07);
  RenderState st;
  render_frame(st, frame_of(cells, 1, 1, false));
  cells[cell_offset(12, 40)] = 'X';
  cells[cell_offset(12, 40) + 1] = 0xCE;  // blinking yellow on red
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "\x1b[12;40H\x1b[5m\x1b[93m\x1b[41mX");
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "");  // nothing changed: nothing sent
  cells[cell_offset(12, 41)] = 'Y';  // next cell, same colour: no move, no colour
  cells[cell_offset(12, 41) + 1] = 0xCE;
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "Y");
}

TEST_F(Render, BottomRightCellAndCursor) {
  uint8_t cells[kVideoBytes];
  fill(cells, ' ', 0x07);
  RenderState st;
  render_frame(st, frame_of(cells, 1, 1, false));
  cells[kVideoBytes - 2] = '#';
  // autowrap is off while drawing, so the last cell cannot scroll; after it
  // the cursor stays at the edge, from where only a carriage return is
  // trusted as a relative move
  EXPECT_EQ(render_frame(st, frame_of(cells, 21, 1, true)), "\x1b[25;80H#\r\x1b[4A\x1b[?25h\x1b[3 q");
  cells[kVideoBytes - 2] = '%';  // (a carriage return and two steps right would be shorter)
  EXPECT_EQ(render_frame(st, frame_of(cells, 25, 3, true)), "\x1b[25;80H%\x1b[25;3H");
  // block cursor on a later frame
  Frame f = frame_of(cells, 21, 1, true);
  f.cursor_start = 0;
  EXPECT_EQ(render_frame(st, f), "\r\x1b[4A\x1b[1 q");
}

TEST_F(Render, CursorMovesTakeTheShortestForm) {
  uint8_t cells[kVideoBytes];
  fill(cells, ' ', 0x07);
  RenderState st;
  render_frame(st, frame_of(cells, 13, 23, true));
  struct Case {
    int row, col;
    const char* bytes;
  } cases[] = {
      {13, 24, "\x1b[C"},    {13, 23, "\b"},       {13, 33, "\x1b[10C"}, {12, 33, "\x1b[A"},
      {14, 33, "\x1b[2B"},   {14, 1, "\r"},        {14, 2, "\x1b[C"}, {14, 5, "\x1b[3C"}, {1, 1, "\x1b[H"},
      {25, 80, "\x1b[25;80H"}, {25, 70, "\x1b[10D"}, {25, 3, "\x1b[3G"}, {13, 40, "\x1b[13;40H"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_frame(st, frame_of(cells, c.row, c.col, true)), c.bytes) << c.row << "," << c.col;
}

TEST_F(Render, BlankEndsOfRowsAreErasedWithTheirOwnColour) {
  uint8_t cells[kVideoBytes];
  fill(cells, 'x', 0x07);
  RenderState st;
  render_frame(st, frame_of(cells, 1, 1, false));
  // row 3 becomes "ab" then blanks in white on blue: two cells, then an erase in that colour
  put(cells, 3, 1, "ab" + std::string(78, ' '), 0x17);
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "\x1b[3;1H\x1b[44mab\x1b[K");
  // two blanks at the end cost less than an erase: they are written
  put(cells, 4, 79, "  ", 0x07);
  EXPECT_EQ(render_frame(st, frame_of(cells, 1, 1, false)), "\x1b[4;79H\x1b[40m  ");
}

// Sequences of frames, each rendered over the terminal as the previous one
// left it: the bytes, run through the terminal, show exactly each frame.
TEST_F(Render, EveryFrameSequenceShowsExactlyItsFrames) {
  std::mt19937 rng(7);
  auto scatter = [&](Screen s, int n) {
    for (int i = 0; i < n; ++i) {
      int at = static_cast<int>(rng() % (kVideoBytes / 2)) * 2;
      s.cells[at] = static_cast<uint8_t>(rng() % 4 == 0 ? ' ' : rng() % 256);
      s.cells[at + 1] = static_cast<uint8_t>(rng() % 256);
    }
    s.row = 1 + static_cast<int>(rng() % kScreenRows);
    s.col = 1 + static_cast<int>(rng() % kScreenCols);
    s.visible = rng() % 2;
    s.start = rng() % 2 ? 0 : 7;
    return s;
  };
  Screen title = screen_image(title_screen, 7, 0), menu = screen_image(menu_screen, 7, 0),
         path = screen_image(path_screen, 7, 0), working = screen_image(working_screen, 7, 0),
         completion = screen_image(completion_screen, 7, 0);
  Screen typed = path;
  put(typed.cells, 13, 23, "C:\\TEMP", 0x5F);
  typed.row = 13, typed.col = 30, typed.visible = true;
  Screen rows = plain(0x07);  // rows ending in blanks of other colours, a full last column
  for (int r = 1; r <= kScreenRows; ++r) put(rows.cells, r, 1, std::string(static_cast<size_t>(r * 3), 'a' + r % 26), static_cast<uint8_t>(r));
  for (int r = 1; r <= kScreenRows; r += 2) put(rows.cells, r, 40, std::string(41, ' '), static_cast<uint8_t>(0x10 * (r % 8) + 0x80));
  put(rows.cells, 25, 80, "#", 0x4E);
  Screen random_a = scatter(plain(0x17), 3000), random_b = scatter(random_a, 40);
  struct Case {
    const char* name;
    std::vector<Screen> frames;
  } cases[] = {
      {"title, menu, path, typing, menu, blank", {title, menu, path, typed, menu, plain(0x07)}},
      {"a blank screen in each background", {plain(0x07), plain(0x17), plain(0x4F), plain(0x70), plain(0x07)}},
      {"rows with coloured blank ends", {rows, plain(0x17), rows, title, rows}},
      {"working, completion, working", {working, completion, working}},
      {"random cells, then a few changes", {random_a, random_b, scatter(random_b, 5), scatter(random_b, 500), title}},
  };
  for (const Case& c : cases) {
    RenderState st;
    Terminal term;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      Frame f = c.frames[i].frame();
      term.feed(render_frame(st, f));
      term.expect_shows(f, std::string(c.name) + ", frame " + std::to_string(i));
    }
  }
}

namespace {
// One step of random small changes to s: texts in colour `usual` or one of
// the first `colours`, at times a whole fill, the cursor moved, and now
// and then the state forgotten (a resize or a resume forgets what is shown).
void random_edit(std::mt19937& rng, Screen& s, RenderState& st, unsigned usual, unsigned colours) {
  int n = static_cast<int>(rng() % 8);
  for (int i = 0; i < n; ++i) {
    int r = 1 + static_cast<int>(rng() % kScreenRows), c = 1 + static_cast<int>(rng() % kScreenCols);
    int len = 1 + static_cast<int>(rng() % (kScreenCols - c + 1));
    bool blanks = rng() % 2;
    std::string text;
    for (int k = 0; k < len; ++k) text += blanks ? ' ' : static_cast<char>(rng() % 256);
    put(s.cells, r, c, text, static_cast<uint8_t>(rng() % 3 == 0 ? rng() % colours : usual));
  }
  if (rng() % 50 == 0) fill(s.cells, ' ', static_cast<uint8_t>(rng() % colours));
  s.row = 1 + static_cast<int>(rng() % kScreenRows);
  s.col = 1 + static_cast<int>(rng() % kScreenCols);
  s.visible = rng() % 4 != 0;
  s.start = rng() % 2 ? 0 : 7;
  if (rng() % 200 == 0) st = RenderState();
}
}  // namespace

// Long runs of random small changes, cursor moves and colour changes,
// starting over at times (a resize or a resume forgets what is shown).
TEST_F(Render, RandomEditsStayExact) {
  std::mt19937 rng(11);
  Screen s = plain(0x07);
  RenderState st;
  Terminal term;
  for (int step = 0; step < 3000; ++step) {
    random_edit(rng, s, st, 0x07, 256);
    Frame f = s.frame();
    term.feed(render_frame(st, f));
    term.expect_shows(f, "step " + std::to_string(step));
    if (HasFailure()) break;
  }
}

// xterm's sequences with a line drawing set switched by SO and SI, an sgr0
// that also turns it off (as the Linux console's does) and no sgr: in an
// ASCII locale every glyph of the set comes from it, every other one is
// its look-alike, and the renderer knows at every byte whether the set is
// on, across colour changes, frames and starting over.
TEST_F(Render, LineDrawingSetStaysExactThroughRandomEdits) {
  Terminfo t = xterm_terminfo();
  t.acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~++,,--..00";
  t.smacs = "\x0e";
  t.rmacs = "\x0f";
  t.sgr0 = "\x1b[m\x0f";
  t.sgr = "";
  render_use(t);
  set_charset(Charset::ascii);
  ASSERT_TRUE(render_line_drawing());
  std::mt19937 rng(5);
  Screen s = plain(0x07);
  RenderState st;
  Terminal term;
  term.line_drawing = true;
  // box glyphs, their look-alikes' letters and other glyphs, side by side
  const uint8_t mix[] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC9, 0xCD, 0xBA, 0xB1, 0xDB, 0xB0, 0xFE, 'q', 'x', 'l', 'a', '0',
                         '+', '-', ' ', ' ', 'A', 0x18, 0x1A, 0xF8};
  size_t switches = 0;
  for (int step = 0; step < 3000; ++step) {
    int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      int r = 1 + static_cast<int>(rng() % kScreenRows), c = 1 + static_cast<int>(rng() % kScreenCols);
      int len = 1 + static_cast<int>(rng() % (kScreenCols - c + 1));
      std::string text;
      for (int k = 0; k < len; ++k) text += static_cast<char>(mix[rng() % sizeof mix]);
      put(s.cells, r, c, text, static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 256 : 0x1F));
    }
    if (rng() % 60 == 0) fill(s.cells, rng() % 2 ? 0xB1 : ' ', static_cast<uint8_t>(rng() % 256));
    s.row = 1 + static_cast<int>(rng() % kScreenRows);
    s.col = 1 + static_cast<int>(rng() % kScreenCols);
    s.visible = rng() % 4 != 0;
    if (rng() % 200 == 0) st = RenderState(), term.set_on = rng() % 2;  // starting over: the set's state unknown
    Frame f = s.frame();
    std::string out = render_frame(st, f);
    for (char b : out) switches += b == 0x0e;
    term.feed(out);
    term.expect_shows(f, "step " + std::to_string(step));
    if (HasFailure()) break;
  }
  EXPECT_GT(switches, 100u);  // (the case switched often)
}

// Where the locale shows the box characters, or the entry lacks a part of
// the set, nothing is drawn from it.
TEST_F(Render, LineDrawingOnlyInAnAsciiLocaleWithTheWholeSet) {
  Terminfo full = xterm_terminfo();
  full.acsc = "qqxxllkkmmjj";
  full.smacs = "\x1b(0";
  full.rmacs = "\x1b(B";
  struct Case {
    const char* name;
    Charset charset;
    std::string Terminfo::*drop;
    bool drawn;
  } cases[] = {
      {"ascii, whole set", Charset::ascii, nullptr, true},
      {"utf-8", Charset::utf8, nullptr, false},
      {"code page 437", Charset::cp437, nullptr, false},
      {"no acsc", Charset::ascii, &Terminfo::acsc, false},
      {"no smacs", Charset::ascii, &Terminfo::smacs, false},
      {"no rmacs", Charset::ascii, &Terminfo::rmacs, false},
  };
  for (const Case& c : cases) {
    Terminfo t = full;
    if (c.drop) t.*c.drop = "";
    render_use(t);
    set_charset(c.charset);
    Screen s = plain(0x07);
    put(s.cells, 3, 5, "\xDA\xC4\xBF", 0x07);
    RenderState st;
    std::string out = render_frame(st, s.frame());
    EXPECT_EQ(render_line_drawing(), c.drawn) << c.name;
    EXPECT_EQ(out.find("\x1b(0lqk") != std::string::npos, c.drawn) << c.name << ": " << out;
  }
}

// On terminals larger than 80x25 (and one exactly as large) the screen sits
// in the middle, the margins above and to the left rounded down; random
// edits reach every cell there by cursor moves that stay on the terminal,
// without a glyph in the margins or an erase that colours them.
TEST_F(Render, CentredScreenStaysExactThroughRandomEdits) {
  struct Size {
    int rows, cols, top, left;
  } sizes[] = {{30, 100, 2, 10}, {25, 81, 0, 0}, {26, 80, 0, 0}, {27, 83, 1, 1}, {25, 80, 0, 0}, {60, 200, 17, 60}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(std::to_string(z.rows) + "x" + std::to_string(z.cols));
    render_use(xterm_terminfo());
    render_place(z.rows, z.cols);
    EXPECT_EQ(render_top(), z.top);
    EXPECT_EQ(render_left(), z.left);
    std::mt19937 rng(static_cast<unsigned>(z.rows * 1000 + z.cols));
    Screen s = plain(0x1F);
    RenderState st;
    Terminal term;
    term.rows = z.rows, term.cols = z.cols, term.top = z.top, term.left = z.left;
    term.row = term.col = 1;
    for (int step = 0; step < 1500; ++step) {
      random_edit(rng, s, st, 0x1F, 128);
      Frame f = s.frame();
      term.feed(render_frame(st, f));
      if (HasFatalFailure()) return;
      term.expect_shows(f, "step " + std::to_string(step));
      if (HasFailure()) return;
    }
  }
}
