// The animated "Press any key to continue" bar of the title and the
// completion screen.
#pragma once

// Draws the bar from column 23 of row on background bg (its text in
// text_fg), then alternates the markers until a key comes; the key is
// discarded.
void run_key_bar(int row, int bg, int text_fg);
