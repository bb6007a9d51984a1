// The text console: 25 rows of 80 cells, each a code page 437 character
// byte and an attribute byte (bits 0-3 foreground, 4-6 background, 7 blink),
// stored as a PC stores its text memory. Rows and columns count from 1.
#pragma once
#include <cstdint>
#include <string>

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kVideoBytes = kScreenRows * kScreenCols * 2;

// Where the cell at row, col starts in the text memory (its character byte;
// the attribute byte follows).
constexpr int cell_offset(int row, int col) { return ((row - 1) * kScreenCols + (col - 1)) * 2; }
// The column a text of that length starts in when centred on a row (less
// than 1 for a text too wide for it).
constexpr int centred_column(int length) { return (kScreenCols - length) / 2; }

void console_reset();                   // blank screen, colours 7 on 0, cursor 1,1 shown, underline
void cls();                             // every cell blank in the current colours, cursor at 1,1
// Foreground 0-15 (16-31: the same, blinking); background 0-7; -1 keeps it.
void color(int fg, int bg = -1);
// Each argument -1 keeps what it was. A position off the screen raises error 5.
void locate(int row = -1, int col = -1, int visible = -1, int start = -1, int stop = -1);
void print_text(const std::string& text, bool line_end);
void print_spaces(int count);
int cursor_row();
int cursor_column();
bool cursor_visible();
int cursor_start_line();
int cursor_stop_line();
uint8_t current_attribute();

int video_mode();                       // 3: colour text, 80 columns
void set_video_mode(int mode);          // for tests of the unsupported-mode path

uint8_t* video_memory();                // kVideoBytes bytes, row after row
uint8_t cell_char(int row, int col);
uint8_t cell_attr(int row, int col);
std::string row_text(int row);          // the 80 character bytes of a row
