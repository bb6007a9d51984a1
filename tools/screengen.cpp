// Builds the stored screen images from their readable sources.
//
//   screengen OUTPUT.cpp SOURCE.scr...
//
// A source describes one 80x25 image, drawn in the order of its lines:
//   image NAME
//   shade ROWS COLS                       character 177 in 13h
//   panel raised|sunken single|double blue|cyan ROWS COLS
//   shadow ROWS COLS                      for the panel group with that frame extent
//   text ROW COL ATTR "TEXT"              ATTR in hex; TEXT in UTF-8 glyphs or \xNN
//   prompt ROW COL "TEXT"                 TEXT in 0Fh, then "[ ]" in 0Ch
//   fill ROW COLS ATTR                    blank cells
//   cells ROW COL "GLYPH" ATTR...         the glyph once for each attribute, left to right
// ROWS and COLS are "A-B" or "A", counted from 1. '#' starts a comment line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {
constexpr int kCols = 80, kRows = 25;

struct Image {
  std::string name;
  unsigned char cells[kRows][kCols][2];
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::cerr << "screengen: " << where << ": " << what << "\n";
  std::exit(1);
}

void range(const std::string& s, int& a, int& b, const std::string& where) {
  size_t dash = s.find('-');
  try {
    a = std::stoi(s.substr(0, dash));
    b = dash == std::string::npos ? a : std::stoi(s.substr(dash + 1));
  } catch (...) {
    fail(where, "bad range " + s);
  }
  if (a > b) fail(where, "empty range " + s);
}

void put(Image& img, int row, int col, int ch, int attr, const std::string& where) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) fail(where, "cell off the image");
  img.cells[row - 1][col - 1][0] = static_cast<unsigned char>(ch);
  img.cells[row - 1][col - 1][1] = static_cast<unsigned char>(attr);
}

// UTF-8 (or \xNN) text to code page 437 bytes.
std::vector<int> glyphs(const std::string& s, const std::string& where) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' && i + 3 < s.size() + 0 && s[i + 1] == 'x') {
      out.push_back(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 4;
      continue;
    }
    if (c == '\\' && i + 1 < s.size()) {
      out.push_back(static_cast<unsigned char>(s[i + 1]));
      i += 2;
      continue;
    }
    char32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else {
      cp = c & 0x07;
      len = 4;
    }
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    int b = unicode_to_cp437(cp);
    if (b < 0) fail(where, "a glyph code page 437 does not have");
    out.push_back(b);
  }
  return out;
}

std::string quoted(std::istream& in, const std::string& where) {
  std::string rest;
  std::getline(in, rest);
  size_t a = rest.find('"'), b = rest.rfind('"');
  if (a == std::string::npos || b == a) fail(where, "text must be in double quotes");
  return rest.substr(a + 1, b - a - 1);
}

void panel(Image& img, const std::string& kind, const std::string& lines, const std::string& colour, int r1, int r2,
           int c1, int c2, const std::string& where) {
  int dark, light, inside;
  if (colour == "blue") {
    dark = 0x10, light = 0x19, inside = 0x10;
  } else if (colour == "cyan") {
    dark = 0x30, light = 0x3B, inside = 0x30;
  } else {
    fail(where, "colour is blue or cyan");
  }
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

Image read_source(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot read");
  Image img{};
  for (auto& row : img.cells)
    for (auto& cell : row) cell[0] = ' ', cell[1] = 0x07;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    std::istringstream ls(line);
    std::string op;
    if (!(ls >> op) || op[0] == '#') continue;
    int r1, r2, c1, c2;
    std::string a, b, c, d, e;
    if (op == "image") {
      ls >> img.name;
      for (auto& row : img.cells)
        for (auto& cell : row) cell[0] = ' ', cell[1] = 0x00;
    } else if (op == "shade") {
      ls >> a >> b;
      range(a, r1, r2, where);
      range(b, c1, c2, where);
      for (int r = r1; r <= r2; ++r)
        for (int col = c1; col <= c2; ++col) put(img, r, col, 177, 0x13, where);
    } else if (op == "panel") {
      ls >> a >> b >> c >> d >> e;
      range(d, r1, r2, where);
      range(e, c1, c2, where);
      panel(img, a, b, c, r1, r2, c1, c2, where);
    } else if (op == "shadow") {
      ls >> a >> b;
      range(a, r1, r2, where);
      range(b, c1, c2, where);
      for (int r = r1 + 1; r <= r2; ++r)
        for (int col = c2 + 2; col <= c2 + 3; ++col) put(img, r, col, 177, 0x08, where);
      for (int col = c1 + 1; col <= c2 + 3; ++col) put(img, r2 + 1, col, 177, 0x08, where);
    } else if (op == "text") {
      int attr;
      ls >> r1 >> c1 >> std::hex >> attr >> std::dec;
      std::vector<int> g = glyphs(quoted(ls, where), where);
      for (size_t i = 0; i < g.size(); ++i) put(img, r1, c1 + static_cast<int>(i), g[i], attr, where);
    } else if (op == "prompt") {
      ls >> r1 >> c1;
      std::vector<int> g = glyphs(quoted(ls, where), where);
      int col = c1;
      for (int ch : g) put(img, r1, col++, ch, 0x0F, where);
      put(img, r1, col++, '[', 0x0C, where);
      put(img, r1, col++, ' ', 0x0C, where);
      put(img, r1, col, ']', 0x0C, where);
    } else if (op == "cells") {
      ls >> r1 >> c1;
      std::string rest;
      std::getline(ls, rest);
      size_t q = rest.find('"', rest.find('"') + 1);
      std::vector<int> g = glyphs(rest.substr(rest.find('"') + 1, q - rest.find('"') - 1), where);
      std::istringstream attrs(rest.substr(q + 1));
      int attr, col = c1;
      while (attrs >> std::hex >> attr) put(img, r1, col++, g.at(0), attr, where);
    } else if (op == "fill") {
      int attr;
      ls >> r1 >> b >> std::hex >> attr;
      range(b, c1, c2, where);
      for (int col = c1; col <= c2; ++col) put(img, r1, col, ' ', attr, where);
    } else {
      fail(where, "unknown instruction " + op);
    }
  }
  if (img.name.empty()) fail(path, "no image line");
  return img;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: screengen OUTPUT.cpp SOURCE.scr...\n";
    return 2;
  }
  std::ostringstream out;
  out << "// Generated by screengen from data/screens. Do not edit.\n";
  out << "#include \"ui/screen_images.h\"\n\nnamespace {\n";
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    Image img = read_source(argv[i]);
    names.push_back(img.name);
    out << "const unsigned char k_" << img.name << "[" << 6 + kRows * kCols * 2 << "] = {\n  80, 0, 25, 0, 0xA0, 0x0F,";
    int k = 0;
    for (auto& row : img.cells)
      for (auto& cell : row)
        for (unsigned char byte : cell) {
          if (k++ % 16 == 0) out << "\n ";
          char buf[8];
          std::snprintf(buf, sizeof buf, " %u,", byte);
          out << buf;
        }
    out << "\n};\n";
  }
  out << "}  // namespace\n\n";
  for (const auto& n : names) out << "const ScreenImage " << n << "{k_" << n << "};\n";
  std::ofstream f(argv[1]);
  f << out.str();
  return f ? 0 : 1;
}
