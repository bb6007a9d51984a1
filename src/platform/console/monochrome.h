// Screens without colour (NO_COLOR set and not empty, or a terminal whose
// entry has no colours): attributes shown the way a monochrome adapter
// shows them, with no colour sequence at all.
#pragma once
#include <cstdint>

void use_no_color_environment();  // monochrome when NO_COLOR is set and not empty
void set_monochrome(bool on);
bool monochrome();

// Reverse video for a background that is not black, bold for a bright
// foreground, blink for bit 7.
struct MonochromeLook {
  bool bold, blink, reverse;
};
MonochromeLook monochrome_look(uint8_t attr);
