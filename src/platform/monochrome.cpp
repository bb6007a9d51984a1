#include "platform/monochrome.h"

#include <cstdlib>

namespace {
bool g_monochrome = false;
}

void use_no_color_environment() {
  const char* v = std::getenv("NO_COLOR");
  g_monochrome = v && *v;
}
void set_monochrome(bool on) { g_monochrome = on; }
bool monochrome() { return g_monochrome; }

std::string monochrome_sgr(uint8_t attr) {
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  if (attr & 0x70) s += ";7";
  return s + "m";
}
