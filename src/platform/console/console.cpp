/*
 * Keeps an in-memory text screen with one cursor and one current attribute, all in a single shared
 * state. Printed text goes byte by byte through one glyph writer, which stores character and
 * attribute, moves the cursor, and wraps or scrolls as needed. Control bytes get no special
 * treatment: they are stored as glyphs.
 */
#include "platform/console/console.h"

#include <array>
#include <cstring>

#include "platform/runtime/errors.h"

namespace {
constexpr std::array<uint8_t, kVideoBytes> blank_screen() {
  std::array<uint8_t, kVideoBytes> m{};
  for (int i = 0; i < kVideoBytes; i += 2) m[i] = ' ', m[i + 1] = 0x07;
  return m;
}

struct ConsoleState {
  std::array<uint8_t, kVideoBytes> mem = blank_screen();
  int row = 1, col = 1;
  bool wrap_pending = false;  // the last write filled column 80
  bool visible = true;
  int start = 7, stop = 7;
  uint8_t attr = 0x07;
  int mode = 3;
};
ConsoleState g_console;

uint8_t* cell(int row, int col) { return g_console.mem.data() + cell_offset(row, col); }

void scroll_up() {
  // The regions overlap, hence memmove; 24 rows of 160 bytes make 3840 bytes.
  std::memmove(g_console.mem.data(), cell(2, 1), cell_offset(kScreenRows, 1));  // rows 2 to the last, up one
  for (int c = 1; c <= kScreenCols; ++c) {
    cell(kScreenRows, c)[0] = ' ';
    cell(kScreenRows, c)[1] = g_console.attr;
  }
}

void new_line() {
  g_console.wrap_pending = false;
  g_console.col = 1;
  if (g_console.row == kScreenRows)
    scroll_up();
  else
    ++g_console.row;
}

// Wrapping is delayed: filling column 80 leaves the cursor there, and only the next glyph moves
// on. So a glyph in the last cell of row 25 does not scroll the screen by itself.
void put_glyph(uint8_t ch) {
  if (g_console.wrap_pending) new_line();
  uint8_t* p = cell(g_console.row, g_console.col);
  p[0] = ch;
  p[1] = g_console.attr;
  if (g_console.col == kScreenCols)
    g_console.wrap_pending = true;
  else
    ++g_console.col;
}
}  // namespace

void console_reset() { g_console = ConsoleState{}; }

void cls() {
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    g_console.mem[i * 2] = ' ';
    g_console.mem[i * 2 + 1] = g_console.attr;
  }
  g_console.row = g_console.col = 1;
  g_console.wrap_pending = false;
}

void color(int fg, int bg) {
  int attr = g_console.attr;
  // Attribute 17h with fg 20 gives 10h | 04h | 80h = 94h; a fg below 16 clears the blink bit.
  if (fg >= 0) attr = (attr & 0x70) | (fg & 0x0F) | ((fg & 0x10) ? 0x80 : 0);
  if (bg >= 0) attr = (attr & 0x8F) | ((bg & 0x07) << 4);
  g_console.attr = static_cast<uint8_t>(attr);
}

void locate(int row, int col, int visible, int start, int stop) {
  // Everything is checked before anything is stored, so one bad argument changes nothing.
  if ((row != -1 && (row < 1 || row > kScreenRows)) || (col != -1 && (col < 1 || col > kScreenCols)) ||
      (start != -1 && (start < 0 || start > 31)) || (stop != -1 && (stop < 0 || stop > 31))) {
    raise_error(kErrIllegalCall);
    return;
  }
  if (row != -1) g_console.row = row;
  if (col != -1) g_console.col = col;
  // Without this, a glyph printed after column 80 was filled would wrap first and miss the new
  // position.
  if (row != -1 || col != -1) g_console.wrap_pending = false;
  if (visible != -1) g_console.visible = visible != 0;
  if (start != -1) g_console.start = start;
  if (stop != -1) g_console.stop = stop;
}

void print_text(const std::string& text, bool line_end) {
  for (char c : text) put_glyph(static_cast<uint8_t>(c));
  // After exactly 80 characters from column 1 this moves down one row, not two, since new_line
  // also clears the pending wrap.
  if (line_end) new_line();
}

void print_spaces(int count) {
  for (int i = 0; i < count; ++i) put_glyph(' ');
}

int cursor_row() { return g_console.row; }
int cursor_column() { return g_console.col; }
bool cursor_visible() { return g_console.visible; }
int cursor_start_line() { return g_console.start; }
int cursor_stop_line() { return g_console.stop; }
uint8_t current_attribute() { return g_console.attr; }
int video_mode() { return g_console.mode; }
void set_video_mode(int mode) { g_console.mode = mode; }
uint8_t* video_memory() { return g_console.mem.data(); }
uint8_t cell_char(int row, int col) { return cell(row, col)[0]; }
uint8_t cell_attr(int row, int col) { return cell(row, col)[1]; }

std::string row_text(int row) {
  std::string s;
  for (int c = 1; c <= kScreenCols; ++c) s += static_cast<char>(cell(row, c)[0]);
  return s;
}
