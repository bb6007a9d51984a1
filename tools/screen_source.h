// A readable screen source, one 80x25 image drawn in the order of its lines:
//   image NAME                            NAME: letters, digits and _
//   shade ROWS COLS                       character 177 in 13h
//   panel raised|sunken single|double blue|cyan ROWS COLS
//   shadow ROWS COLS                      for the panel group with that frame extent
//   text ROW COL ATTR "TEXT"              ATTR in hex; TEXT in UTF-8 glyphs or \xNN
//   prompt ROW COL "TEXT"                 TEXT in 0Fh, then "[ ]" in 0Ch
//   fill ROW COLS ATTR                    blank cells
//   cells ROW COL "GLYPH" ATTR...         the glyph once for each attribute, left to right
// ROWS and COLS are "A-B" or "A", counted from 1. '#' starts a comment line.
#pragma once
#include <istream>
#include <stdexcept>
#include <string>

constexpr int kSourceCols = 80, kSourceRows = 25;

struct ScreenSource {
  std::string name;
  unsigned char cells[kSourceRows][kSourceCols][2];
};

// What is wrong with a source, as "FILE:LINE: what" (or "FILE: what").
struct ScreenSourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// file names the source in errors. Throws ScreenSourceError.
ScreenSource parse_screen_source(std::istream& in, const std::string& file);
ScreenSource read_screen_source(const std::string& path);
