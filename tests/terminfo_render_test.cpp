// The screens in the sequences of real terminfo entries: for each TERM of
// the table, a scripted session is rendered with that entry; every escape
// sequence sent must be one the entry lists (each capability filled in by
// tiparm over every parameter the screen can need), and a terminal that
// does exactly what the entry says those sequences do shows each frame's
// text, in the colours the entry allows, with the cursor where it belongs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/glyphs.h"
#include "platform/console/keyboard.h"
#include "platform/console/monochrome.h"
#include "platform/console/render.h"
#include "platform/console/terminfo.h"
#include "platform/dos/drives.h"
#include "terminfo_listing.h"
#include "test_support.h"

namespace {
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Look {
  int fg = -1, bg = -1, flags = 0;  // -1: the terminal's own colour
};

// A terminal of 25x80 cells that knows nothing but the entry's sequences,
// each doing what terminfo says it does. Anything else is a failure.
struct EntryTerminal {
  const Terminfo& t;
  std::map<std::string, Effect> listed;
  size_t longest = 0;
  char32_t ch[kScreenRows][kScreenCols];
  Look look[kScreenRows][kScreenCols];
  Look pen;
  int row = 1, col = 1, visible = 1, shape = -1;
  bool edge = false;  // the last column written, the cursor still on it
  // The line drawing set: on between smacs and rmacs (sgr0 and sgr, which
  // turn every attribute off, turn it off too); on, a character acsc pairs
  // with a letter shows that letter's line drawing glyph.
  bool acs = false;
  bool line_drawing = false;  // the screen is drawn from the set where it can be
  static char32_t vt100(char letter) {
    static const std::map<char, char32_t> glyphs = {
        {'j', U'\u2518'}, {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
        {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'}, {'a', U'\u2592'},
        {'0', U'\u2588'}, {'`', U'\u25C6'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'y', U'\u2264'}, {'z', U'\u2265'},
        {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'}, {'-', U'\u2191'}, {'.', U'\u2193'}, {'+', U'\u2192'},
        {',', U'\u2190'}};
    auto it = glyphs.find(letter);
    return it == glyphs.end() ? U'\uFFFD' : it->second;
  }
  char32_t from_set(unsigned char b) const {
    for (size_t i = 0; i + 1 < t.acsc.size(); i += 2)
      if (static_cast<unsigned char>(t.acsc[i + 1]) == b) return vt100(t.acsc[i]);
    return b;  // a character the set leaves as it is
  }
  char32_t wanted_glyph(uint8_t b) const {
    if (!line_drawing) return cp437_to_unicode(b);
    char letter = line_drawing_letter(b);
    if (letter && t.acsc.find(letter) != std::string::npos) return vt100(letter);
    return static_cast<unsigned char>(ascii_glyph(b));
  }

  explicit EntryTerminal(const Terminfo& entry) : t(entry), listed(listed_sequences(entry, kScreenRows)) {
    for (const auto& [s, e] : listed) longest = std::max(longest, s.size());
    for (auto& r : ch)
      for (auto& c : r) c = U'?';
  }

  void erase(int r, int from) {
    for (int c = from; c <= kScreenCols; ++c) {
      ch[r - 1][c - 1] = U' ';
      look[r - 1][c - 1] = Look{-1, t.bce ? pen.bg : -1, 0};  // without bce, in the terminal's own colours
    }
  }

  void apply(const Effect& e) {
    bool move = e.kind <= Effect::column || e.kind == Effect::clear;
    // from the right edge only a carriage return or an absolute move is sure to land where it says
    if (edge && move) {
      ASSERT_TRUE(e.kind == Effect::cr || e.kind == Effect::cup || e.kind == Effect::home || e.kind == Effect::clear)
          << t.name << ": " << e.name << " from the right edge";
    }
    switch (e.kind) {
      case Effect::cup: row = e.a, col = e.b; break;
      case Effect::home: row = col = 1; break;
      case Effect::cr: col = 1; break;
      case Effect::up: row -= e.a; break;
      case Effect::down: row += e.a; break;
      case Effect::right: col += e.a; break;
      case Effect::left: col -= e.a; break;
      case Effect::column: col = e.a; break;
      case Effect::el: erase(row, col); break;
      case Effect::clear:
        for (int r = 1; r <= kScreenRows; ++r) erase(r, 1);
        row = col = 1;
        break;
      case Effect::sgr0: pen = Look{}, acs = false; break;
      case Effect::attrs: pen = Look{-1, -1, e.a}, acs = false; break;
      case Effect::acs_on: acs = true; break;
      case Effect::acs_off: acs = false; break;
      case Effect::on: pen.flags |= e.a; break;
      case Effect::fg: pen.fg = e.a; break;
      case Effect::bg: pen.bg = e.a; break;
      case Effect::cursor: visible = e.a > 0; break;
      case Effect::shape: shape = e.a; break;
      case Effect::other: break;
    }
    if (move) edge = false;
    ASSERT_TRUE(row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols) << e.name << " off the screen";
  }

  // Splits out into the entry's sequences and text; a part that is neither fails.
  void feed(const std::string& out) {
    // from each position, whether the rest splits up (so that one sequence
    // that happens to begin another is never taken for it)
    std::vector<char> ok(out.size() + 1, 0);
    ok[out.size()] = 1;
    for (size_t i = out.size(); i-- > 0;) {
      unsigned char b = static_cast<unsigned char>(out[i]);
      if (b >= 0x20 && b != 0x7f) ok[i] = ok[i + 1];
      for (size_t n = 1; !ok[i] && n <= longest && i + n <= out.size(); ++n)
        if (ok[i + n] && listed.count(out.substr(i, n))) ok[i] = 1;
    }
    for (size_t i = 0; i < out.size();) {
      ASSERT_TRUE(ok[i]) << t.name << ": a sequence the entry does not list, at byte " << i << ": "
                         << printable(out.substr(i, 16));
      unsigned char b = static_cast<unsigned char>(out[i]);
      size_t took = 0;
      for (size_t n = std::min(longest, out.size() - i); n >= 1 && !took; --n) {
        auto it = listed.find(out.substr(i, n));
        if (it != listed.end() && ok[i + n]) {
          apply(it->second);
          if (::testing::Test::HasFatalFailure()) return;
          took = n;
        }
      }
      if (took) {
        i += took;
        continue;
      }
      // a glyph (UTF-8)
      char32_t cp = b;
      size_t len = 1;
      if (b >= 0xf0) cp = b & 0x07, len = 4;
      else if (b >= 0xe0) cp = b & 0x0f, len = 3;
      else if (b >= 0xc0) cp = b & 0x1f, len = 2;
      ASSERT_LE(i + len, out.size());
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3f);
      ASSERT_FALSE(edge) << t.name << ": text past the last column";
      if (acs) {
        ASSERT_EQ(len, 1u) << t.name << ": UTF-8 with the line drawing set on";
        cp = from_set(b);
      }
      ch[row - 1][col - 1] = cp;
      look[row - 1][col - 1] = pen;
      if (col < kScreenCols) ++col;
      else edge = true;
      i += len;
    }
  }

  static std::string printable(const std::string& s) {
    std::string r;
    for (unsigned char c : s) r += c == 0x1b ? std::string("\\E") : c < 0x20 ? "^" + std::string(1, char(c + 64)) : std::string(1, char(c));
    return r;
  }

  // The look an attribute must have on this entry.
  Look wanted(uint8_t attr) const {
    bool colour = t.colors >= 8 && !t.setaf.empty() && !t.setab.empty();
    int flags = 0;
    auto can = [&](const std::string& cap) { return !cap.empty() && !t.sgr0.empty(); };
    if (colour) {
      int f = attr & 0x0F;
      int fg = kAnsi[f & 7];
      if (f & 8) {
        if (t.colors >= 16) fg += 8;
        else if (can(t.bold)) flags |= kBold;
      }
      if ((attr & 0x80) && can(t.blink)) flags |= kBlink;
      return Look{fg, kAnsi[(attr >> 4) & 7], flags};
    }
    if ((attr & 0x08) && can(t.bold)) flags |= kBold;
    if ((attr & 0x80) && can(t.blink)) flags |= kBlink;
    if ((attr & 0x70) && can(t.rev)) flags |= kReverse;
    return Look{-1, -1, flags};
  }

  void expect_shows(const Frame& f, const std::string& what) const {
    int wrong = 0;
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        int i = cell_offset(r, c);
        Look want = wanted(f.cells[i + 1]), have = look[r - 1][c - 1];
        bool right = ch[r - 1][c - 1] == wanted_glyph(f.cells[i]);
        if (f.cells[i] == ' ')  // a blank shows only its background, reverse video and blinking
          right = right && have.bg == want.bg && (have.flags & ~kBold) == (want.flags & ~kBold);
        else
          right = right && have.fg == want.fg && have.bg == want.bg && have.flags == want.flags;
        if (!right && ++wrong <= 5)
          ADD_FAILURE() << t.name << ", " << what << ": cell " << r << "," << c << " shows U+" << std::hex
                        << static_cast<int>(ch[r - 1][c - 1]) << " in " << std::dec << have.fg << "/" << have.bg << "/"
                        << have.flags << ", wanted byte " << int(f.cells[i]) << " in " << want.fg << "/" << want.bg
                        << "/" << want.flags;
      }
    if (!t.civis.empty()) {
      EXPECT_EQ(visible, f.cursor_visible ? 1 : 0) << t.name << ", " << what;
    }
    if (f.cursor_visible) {
      EXPECT_EQ(row, f.cursor_row) << t.name << ", " << what;
      EXPECT_EQ(col, f.cursor_col) << t.name << ", " << what;
      if (!t.Ss.empty()) {
        EXPECT_EQ(shape, (f.cursor_stop - f.cursor_start) >= 3 ? 1 : 3) << t.name << ", " << what;
      }
    }
  }

  std::string text() const {
    std::string s;
    for (const auto& r : ch) {
      for (char32_t c : r) append_utf8(s, c);
      s += '\n';
    }
    return s;
  }
};

class TerminfoRender : public HeadlessTest {
 protected:
  TempDir dir;
  void SetUp() override {
    std::filesystem::create_directories(dir / "c/CV30");
    std::filesystem::create_directories(dir / "c/TEMP");
    drive_map('C', dir / "c");
    set_monochrome(false);
    set_charset(Charset::utf8);
  }
};

class TerminfoRenderLines : public TerminfoRender, public ::testing::WithParamInterface<Charset> {};

TEST_P(TerminfoRenderLines, EveryTerminalGetsOnlyItsOwnSequencesAndTheSameScreens) {
  const char* table[] = {"xterm-256color", "xterm-mono", "screen-256color", "tmux-256color", "linux", "vt100", "vt220"};
  // in an ASCII locale, the frames and shades from each entry's line drawing set
  const Charset charset = GetParam();
  int with_lines = 0;  // entries drawn with their line drawing set
  // the title for four steps of its key bar, any key, the menu, P, the path
  // typed over, Enter, E
  const std::vector<std::string> keys = {"", "", "", "x", "P", "C", ":", "\\", "T", "E", "M", "P", "\r", "E"};
  std::vector<std::string> texts;
  for (const char* name : table) {
    Terminfo t;
    if (!read_terminfo(name, -1, t)) GTEST_SKIP() << "no terminfo entry for " << name << " (ncurses-base)";
    ASSERT_TRUE(terminfo_can_draw(t)) << name;
    headless_reset();
    drive_map('C', dir / "c");
    render_use(t);
    set_charset(charset);
    EntryTerminal term(t);
    term.line_drawing = charset == Charset::ascii && !t.acsc.empty() && !t.smacs.empty() && !t.rmacs.empty();
    EXPECT_EQ(render_line_drawing(), term.line_drawing) << name;
    with_lines += term.line_drawing;
    RenderState st;
    int frames = 0;
    std::string text;
    auto frame = [&] {
      Frame f = current_frame();
      std::string out = render_frame(st, f);
      if (out.empty()) return;
      term.feed(out);
      if (HasFailure()) return;
      term.expect_shows(f, "frame " + std::to_string(frames++));
      text += term.text();
    };
    keyboard_on_wait(frame);
    run_program("", keys);
    frame();  // the farewell
    keyboard_on_wait(nullptr);
    if (HasFailure()) return;
    EXPECT_GE(frames, 10) << name;
    texts.push_back(text);
    if (texts.size() > 1) {
      EXPECT_EQ(texts.back(), texts.front()) << name << " shows other text than " << table[0];
    }
  }
  // (every entry of the table has one)
  EXPECT_EQ(with_lines, charset == Charset::ascii ? 7 : 0);
}
INSTANTIATE_TEST_SUITE_P(Charsets, TerminfoRenderLines, ::testing::Values(Charset::utf8, Charset::ascii),
                         [](const ::testing::TestParamInfo<Charset>& p) {
                           return std::string(p.param == Charset::utf8 ? "Utf8" : "Ascii");
                         });
}  // namespace
