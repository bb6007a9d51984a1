/*
 * Keeps a text screen in memory as pairs of character and attribute bytes, with a cursor and a
 * current attribute. Printed text goes through put_glyph, which writes at the cursor and calls
 * new_line to wrap, scrolling on the last row. A colour change affects later writes and clears,
 * not cells already filled.
 */
#include "platform/console.h"

#include <cstring>

#include "platform/errors.h"

namespace {
uint8_t g_mem[kVideoBytes];
int g_row = 1, g_col = 1;
bool g_wrap_pending = false;  // the last write filled column 80
bool g_visible = true;
int g_start = 7, g_stop = 7;
uint8_t g_attr = 0x07;
int g_mode = 3;

uint8_t* cell(int row, int col) { return g_mem + cell_offset(row, col); }

void scroll_up() {
  // The last row's offset is also the byte count of the rows above it; the ranges overlap, hence
  // memmove.
  std::memmove(g_mem, cell(2, 1), cell_offset(kScreenRows, 1));  // rows 2 to the last, up one
  for (int c = 1; c <= kScreenCols; ++c) {
    cell(kScreenRows, c)[0] = ' ';
    cell(kScreenRows, c)[1] = g_attr;
  }
}

void new_line() {
  g_wrap_pending = false;
  g_col = 1;
  if (g_row == kScreenRows)
    scroll_up();
  else
    ++g_row;
}

void put_glyph(uint8_t ch) {
  if (g_wrap_pending) new_line();
  uint8_t* p = cell(g_row, g_col);
  p[0] = ch;
  p[1] = g_attr;
  // The wrap waits for the next glyph, so filling the last row does not scroll it, and a full line
  // ended by print_text moves down once, not twice.
  if (g_col == kScreenCols)
    g_wrap_pending = true;
  else
    ++g_col;
}
}  // namespace

void console_reset() {
  g_attr = 0x07;
  g_mode = 3;
  g_visible = true;
  g_start = g_stop = 7;
  cls();
}

void cls() {
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    g_mem[i * 2] = ' ';
    g_mem[i * 2 + 1] = g_attr;
  }
  g_row = g_col = 1;
  g_wrap_pending = false;
}

void color(int fg, int bg) {
  int attr = g_attr;
  // From 0x07, color(20, 1) gives 0x84 here (colour 4, blink from bit 0x10), then 0x94 with the
  // background. A negative argument keeps its part.
  if (fg >= 0) attr = (attr & 0x70) | (fg & 0x0F) | ((fg & 0x10) ? 0x80 : 0);
  if (bg >= 0) attr = (attr & 0x8F) | ((bg & 0x07) << 4);
  g_attr = static_cast<uint8_t>(attr);
}

void locate(int row, int col, int visible, int start, int stop) {
  // Everything is checked before anything is stored, so a refused call changes nothing; -1 keeps a
  // setting.
  if ((row != -1 && (row < 1 || row > kScreenRows)) || (col != -1 && (col < 1 || col > kScreenCols)) ||
      (start != -1 && (start < 0 || start > 31)) || (stop != -1 && (stop < 0 || stop > 31))) {
    raise_error(kErrIllegalCall);
    return;
  }
  if (row != -1) g_row = row;
  if (col != -1) g_col = col;
  // Otherwise the next glyph would wrap away from the position just set.
  if (row != -1 || col != -1) g_wrap_pending = false;
  if (visible != -1) g_visible = visible != 0;
  if (start != -1) g_start = start;
  if (stop != -1) g_stop = stop;
}

void print_text(const std::string& text, bool line_end) {
  for (char c : text) put_glyph(static_cast<uint8_t>(c));
  if (line_end) new_line();
}

void print_spaces(int count) {
  for (int i = 0; i < count; ++i) put_glyph(' ');
}

int cursor_row() { return g_row; }
int cursor_column() { return g_col; }
bool cursor_visible() { return g_visible; }
int cursor_start_line() { return g_start; }
int cursor_stop_line() { return g_stop; }
uint8_t current_attribute() { return g_attr; }
int video_mode() { return g_mode; }
void set_video_mode(int mode) { g_mode = mode; }
uint8_t* video_memory() { return g_mem; }
uint8_t cell_char(int row, int col) { return cell(row, col)[0]; }
uint8_t cell_attr(int row, int col) { return cell(row, col)[1]; }

std::string row_text(int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(cell(row, c)[0]);
  return s;
}
