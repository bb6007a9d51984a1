/*
 * Turns a line-based text description of a screen into a grid of character and attribute pairs.
 * Each line is one instruction, carried out as it is read, so a later one paints over an earlier
 * one. Small readers check each field, and the drawing instructions write through one
 * bounds-checked function. The first error ends the parse with a ScreenSourceError that names the
 * file and, for a bad line, its number; no partial image is returned.
 */
#include "screen_source.h"

#include <charconv>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/console/cp437.h"

namespace {
// Being noreturn, a call here can end a branch that leaves variables unset, as the last else
// branches in glyphs and panel do.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ScreenSourceError(where + ": " + what); }

// A whole decimal number from 1 to limit.
bool number(const std::string& s, int limit, int& n) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, n);
  // Requiring p == end refuses trailing characters such as "12x". An empty string or a value too
  // big for int sets ec, and the test stops before n is looked at.
  return ec == std::errc() && p == end && n >= 1 && n <= limit;
}

void position(const std::string& s, int limit, const char* what, int& n, const std::string& where) {
  if (!number(s, limit, n)) fail(where, std::string("bad ") + what + " " + s + " (1 to " + std::to_string(limit) + ")");
}

// "A-B" or "A", within 1 to limit.
void range(const std::string& s, int limit, const char* what, int& a, int& b, const std::string& where) {
  // "3-7" gives a = 3 and b = 7; a lone "5" gives 5 for both. "-5" fails because the part before
  // the dash is empty, and "7-3" passes both number checks but is refused below as empty.
  size_t dash = s.find('-');
  bool ok = number(s.substr(0, dash), limit, a);
  if (ok) ok = dash == std::string::npos ? (b = a, true) : number(s.substr(dash + 1), limit, b);
  if (!ok) fail(where, std::string("bad ") + what + " range \"" + s + "\" (1 to " + std::to_string(limit) + ")");
  if (a > b) fail(where, std::string("empty ") + what + " range " + s);
}

int attribute(const std::string& s, const std::string& where) {
  int a = -1;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, a, 16);
  // from_chars takes no 0x prefix, so "0x1F" stops at the x and is refused, while a single digit
  // such as "7" is accepted. It does accept a minus sign, hence the test for a < 0.
  if (s.empty() || ec != std::errc() || p != end || a < 0 || a > 0xFF)
    fail(where, "bad attribute \"" + s + "\" (00 to FF)");
  return a;
}

void put(ScreenSource& img, int row, int col, int ch, int attr, const std::string& where) {
  // Rows and columns count from 1 here and from 0 in the array. Panels and shadows reach beyond
  // the ranges given in the source, and this check is what stops those extra cells from landing
  // outside the grid.
  if (row < 1 || row > kSourceRows || col < 1 || col > kSourceCols) fail(where, "cell off the image");
  img.cells[row - 1][col - 1][0] = static_cast<unsigned char>(ch);
  img.cells[row - 1][col - 1][1] = static_cast<unsigned char>(attr);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 (or \xNN) text to code page 437 bytes.
std::vector<int> glyphs(const std::string& s, const std::string& where) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // \x41 yields byte 0x41 directly, without the Unicode lookup. Missing digits count as -1, so
    // an escape cut short at the end of the text is refused, not read past.
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'x') {
      int hi = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
      int lo = i + 3 < s.size() ? hex_digit(s[i + 3]) : -1;
      if (hi < 0 || lo < 0) fail(where, "\\x needs two hex digits");
      out.push_back(hi * 16 + lo);
      i += 4;
      continue;
    }
    // A backslash before anything else yields the next byte as it stands, so a doubled one gives a
    // single backslash. One at the very end falls through and is an ordinary character.
    if (c == '\\' && i + 1 < s.size()) {
      out.push_back(static_cast<unsigned char>(s[i + 1]));
      i += 2;
      continue;
    }
    char32_t cp;
    size_t len;
    // The lead byte gives the sequence length and the top bits; each continuation byte adds six
    // more. C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      fail(where, "not UTF-8 text");
    }
    if (len > s.size() - i) fail(where, "UTF-8 sequence cut short");
    for (size_t k = 1; k < len; ++k) {
      unsigned char b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) fail(where, "not UTF-8 text");
      cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    int b = unicode_to_cp437(cp);
    if (b < 0) fail(where, "a glyph code page 437 does not have");
    out.push_back(b);
  }
  return out;
}

// The text between the first and the last double quote of the rest of the line.
std::string quoted(std::istream& in, const std::string& where) {
  std::string rest;
  std::getline(in, rest);
  // Taking the last quote lets the text hold quotes without escapes. Whatever follows the last
  // quote is ignored, and a lone quote fails because both searches find it.
  size_t a = rest.find('"'), b = rest.rfind('"');
  if (a == std::string::npos || b == a) fail(where, "text must be in double quotes");
  return rest.substr(a + 1, b - a - 1);
}

// Gives an empty string when the line has run out. The field checks refuse an empty word, so a
// missing field is reported as a bad one.
std::string next(std::istream& in) {
  std::string w;
  in >> w;
  return w;
}

// Draws the frame on the given rows and columns, plus one blank column on either side in the
// inside colour. So c1 must be at least 2 and c2 at most kSourceCols - 1, or put throws.
void panel(ScreenSource& img, const std::string& kind, const std::string& lines, const std::string& colour, int r1, int r2,
           int c1, int c2, const std::string& where) {
  int dark, light, inside;
  if (colour == "blue") {
    dark = 0x10, light = 0x19, inside = 0x10;
  } else if (colour == "cyan") {
    dark = 0x30, light = 0x3B, inside = 0x30;
  } else {
    fail(where, "colour is blue or cyan");
  }
  // The frame below uses dark for the top and left edges and light for the bottom and right;
  // swapping the two makes the panel sunken. The swap has to follow the choice of colour.
  if (kind == "sunken") std::swap(dark, light);
  else if (kind != "raised") fail(where, "a panel is raised or sunken");
  bool dbl = lines == "double";
  if (!dbl && lines != "single") fail(where, "lines are single or double");
  int tl = dbl ? 201 : 218, hz = dbl ? 205 : 196, tr = dbl ? 187 : 191, vt = dbl ? 186 : 179, bl = dbl ? 200 : 192,
      br = dbl ? 188 : 217;
  for (int r = r1; r <= r2; ++r) {
    put(img, r, c1 - 1, ' ', inside, where);
    put(img, r, c2 + 1, ' ', inside, where);
    for (int c = c1; c <= c2; ++c) {
      int ch = ' ', at = inside;
      if (r == r1) {
        ch = c == c1 ? tl : c == c2 ? tr : hz;
        at = c == c2 ? light : dark;
      } else if (r == r2) {
        ch = c == c1 ? bl : c == c2 ? br : hz;
        at = c == c1 ? dark : light;
      } else if (c == c1) {
        ch = vt;
        at = dark;
      } else if (c == c2) {
        ch = vt;
        at = light;
      }
      put(img, r, c, ch, at, where);
    }
  }
}

bool identifier(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}
}  // namespace

ScreenSource parse_screen_source(std::istream& in, const std::string& file) {
  ScreenSource img{};
  for (auto& row : img.cells)
    for (auto& cell : row) cell[0] = ' ', cell[1] = 0x07;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string where = file + ":" + std::to_string(n);
    std::istringstream ls(line);
    std::string op;
    // Blank lines and # lines are skipped but already counted, so reported line numbers match the
    // file.
    if (!(ls >> op) || op[0] == '#') continue;
    int r1, r2, c1, c2;
    if (op == "image") {
      img.name = next(ls);
      if (!identifier(img.name)) fail(where, "an image name is letters, digits and _");
      // Blanks the whole grid, so anything drawn above the image line is lost; a second image line
      // renames the image and starts it again.
      for (auto& row : img.cells)
        for (auto& cell : row) cell[0] = ' ', cell[1] = 0x00;
    } else if (op == "shade") {
      range(next(ls), kSourceRows, "row", r1, r2, where);
      range(next(ls), kSourceCols, "column", c1, c2, where);
      for (int r = r1; r <= r2; ++r)
        for (int col = c1; col <= c2; ++col) put(img, r, col, 177, 0x13, where);
    } else if (op == "panel") {
      std::string kind = next(ls), lines = next(ls), colour = next(ls);
      range(next(ls), kSourceRows, "row", r1, r2, where);
      range(next(ls), kSourceCols, "column", c1, c2, where);
      panel(img, kind, lines, colour, r1, r2, c1, c2, where);
    } else if (op == "shadow") {
      range(next(ls), kSourceRows, "row", r1, r2, where);
      range(next(ls), kSourceCols, "column", c1, c2, where);
      // Takes the same ranges as the panel it belongs to and stays clear of that panel's side
      // column at c2 + 1. For rows 5-10 and columns 20-60 it fills columns 62 and 63 on rows 6 to
      // 10, then row 11 from column 21 to 63.
      for (int r = r1 + 1; r <= r2; ++r)
        for (int col = c2 + 2; col <= c2 + 3; ++col) put(img, r, col, 177, 0x08, where);
      for (int col = c1 + 1; col <= c2 + 3; ++col) put(img, r2 + 1, col, 177, 0x08, where);
    } else if (op == "text") {
      position(next(ls), kSourceRows, "row", r1, where);
      position(next(ls), kSourceCols, "column", c1, where);
      int attr = attribute(next(ls), where);
      std::vector<int> g = glyphs(quoted(ls, where), where);
      // Bounds the length before the index is cast to int; put still catches text that starts too
      // far right.
      if (g.size() > static_cast<size_t>(kSourceCols)) fail(where, "cell off the image");
      for (size_t i = 0; i < g.size(); ++i) put(img, r1, c1 + static_cast<int>(i), g[i], attr, where);
    } else if (op == "prompt") {
      position(next(ls), kSourceRows, "row", r1, where);
      position(next(ls), kSourceCols, "column", c1, where);
      std::vector<int> g = glyphs(quoted(ls, where), where);
      if (g.size() > static_cast<size_t>(kSourceCols)) fail(where, "cell off the image");
      // The brackets follow the text directly: ten glyphs from column 5 fill 5 to 14, and "[ ]"
      // takes 15 to 17.
      int col = c1;
      for (int ch : g) put(img, r1, col++, ch, 0x0F, where);
      put(img, r1, col++, '[', 0x0C, where);
      put(img, r1, col++, ' ', 0x0C, where);
      put(img, r1, col, ']', 0x0C, where);
    } else if (op == "cells") {
      position(next(ls), kSourceRows, "row", r1, where);
      position(next(ls), kSourceCols, "column", c1, where);
      std::string rest;
      std::getline(ls, rest);
      // The second quote ends the glyph here, not the last, because attributes follow it. A quote
      // as the glyph is therefore written \x22. With no first quote b is npos as well, so one test
      // covers both.
      size_t a = rest.find('"'), b = a == std::string::npos ? a : rest.find('"', a + 1);
      if (b == std::string::npos) fail(where, "the glyph must be in double quotes");
      std::vector<int> g = glyphs(rest.substr(a + 1, b - a - 1), where);
      if (g.size() != 1) fail(where, "cells take one glyph");
      std::istringstream attrs(rest.substr(b + 1));
      int col = c1;
      // Repeats the glyph once for each attribute: from column 10, "1F 2F" paints columns 10 and
      // 11.
      for (std::string at; attrs >> at;) {
        int attr = attribute(at, where);
        if (col > kSourceCols) fail(where, "cell off the image");
        put(img, r1, col++, g[0], attr, where);
      }
    } else if (op == "fill") {
      position(next(ls), kSourceRows, "row", r1, where);
      range(next(ls), kSourceCols, "column", c1, c2, where);
      int attr = attribute(next(ls), where);
      for (int col = c1; col <= c2; ++col) put(img, r1, col, ' ', attr, where);
    } else {
      fail(where, "unknown instruction " + op);
    }
  }
  // Only an image line sets the name, so an empty file ends here too; the message carries no line
  // number.
  if (img.name.empty()) fail(file, "no image line");
  return img;
}

ScreenSource read_screen_source(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot read");
  return parse_screen_source(in, path);
}
