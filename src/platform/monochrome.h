// Screens without colour (NO_COLOR set and not empty): attributes shown the
// way a monochrome adapter shows them, with no colour sequence at all.
#pragma once
#include <cstdint>
#include <string>

void use_no_color_environment();  // monochrome when NO_COLOR is set and not empty
void set_monochrome(bool on);
bool monochrome();
// Reverse video for a background that is not black, bold for a bright
// foreground, blink for bit 7: only SGR 0, 1, 5 and 7.
std::string monochrome_sgr(uint8_t attr);
