/*
 * Holds the switch for colourless output and turns a PC attribute byte into SGR codes.
 */
#include "platform/monochrome.h"

#include <cstdlib>

namespace {
struct MonochromeState {
  bool on = false;
};
MonochromeState g_monochrome;
}  // namespace

void use_no_color_environment() {
  const char* v = std::getenv("NO_COLOR");
  g_monochrome.on = v && *v;
}
void set_monochrome(bool on) { g_monochrome.on = on; }
bool monochrome() { return g_monochrome.on; }

// Starts from a reset, so nothing carries over: 0x1F gives "\x1b[0;1;7m", 0x07 just "\x1b[0m".
std::string monochrome_sgr(uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  if (attr & 0x70) s += ";7";
  return s + "m";
}
