// The terminal that shows the console: raw mode, drawing, resizing, and
// putting everything back as it was on every way out.
#pragma once
#include <string>

// Starts drawing on standard output when it is a terminal (raw mode on
// standard input when that is one too). Returns whether it draws.
bool terminal_start();
bool terminal_drawing();
// False while the terminal is too small and shows only the notice asking
// to enlarge it: nothing should act on keys typed at a screen nobody sees.
bool terminal_visible();
// Why the full screen cannot be drawn on standard output's terminal (TERM
// unset or "dumb"); empty when it can, or when standard output is no terminal.
std::string terminal_refusal();
void present_screen();        // sends what changed since the last frame
void terminal_redraw();       // Ctrl-L: the whole screen again, whatever the terminal shows
// Restores the terminal. The cursor stays at the console cursor when that is
// at the start of an empty row below the text, else it goes to the start of
// the row below the last row with text. Safe to call twice.
void terminal_finish();
// When standard output is not a terminal: the last screen as plain text in
// the locale's character set, as the screens are drawn (UTF-8, code page
// 437, or one ASCII look-alike per glyph), without trailing blanks or
// trailing blank lines.
void print_final_screen_text();

// While a program started by the command interpreter runs it owns the
// terminal; the rows above the cursor stay in view.
void terminal_hand_over();
// What moves the cursor from the start of a line of the terminal to the
// screen's first column, for a program's output while it has the
// terminal: "" where the screen sits at the terminal's left edge.
std::string terminal_line_start();
void terminal_take_back();
// Meanwhile: rows first to last as the console holds them now, the
// program's cursor and colours put back afterwards; nothing where the
// terminal cannot save its cursor, or shows only the notice.
void terminal_show_rows(int first, int last);
