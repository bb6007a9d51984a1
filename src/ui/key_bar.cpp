/*
 * Draws a fixed prompt bar piece by piece, then swaps a marker at both ends until a key arrives.
 */
#include "ui/key_bar.h"

#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/runtime/text.h"

void run_key_bar(int row, int bg, int text_fg) {
  const int left_col = 23;
  locate(row, left_col);
  color(8, bg);
  struct Piece {
    int fg;
    std::string text;
  };
  const Piece pieces[] = {{8, " "},      {8, chr(254)}, {1, chr(254)},
                          {9, chr(254)}, {3, "<"},      {text_fg, "Press any key to continue"},
                          {3, ">"},      {9, chr(254)}, {1, chr(254)},
                          {8, chr(254)}};
  for (const Piece& p : pieces) {
    color(p.fg);
    print_text(p.text, false);
  }
  // The 34 characters drawn from column 23 leave the cursor at column 57, the right marker's cell;
  // the left marker overwrites the leading blank.
  const int right_col = cursor_column();
  for (;;) {
    for (const auto& [fg, mark] : {std::pair<int, std::string>{10, "!"}, {14, chr(173)}}) {
      color(fg);
      locate(row, right_col);
      print_text(mark, false);
      locate(row, left_col);
      print_text(mark, false);
      animation_pause();
      // Polled after each marker, so a key ends the loop within one pause.
      if (poll_any_key()) return;
    }
  }
}
