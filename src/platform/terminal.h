// The terminal that shows the console: raw mode, drawing, resizing, and
// putting everything back as it was on every way out.
#pragma once

// Starts drawing on standard output when it is a terminal (raw mode on
// standard input when that is one too). Returns whether it draws.
bool terminal_start();
bool terminal_drawing();
void present_screen();        // sends what changed since the last frame
// Restores the terminal; the cursor is left at the console cursor. Safe to call twice.
void terminal_finish();
// When standard output is not a terminal: the last screen as plain text.
void print_final_screen_text();

// While a program started by the command interpreter runs it owns the
// terminal; the rows above the cursor stay in view.
void terminal_hand_over();
void terminal_take_back();
