/*
 * Keeps one global switch for colourless output; monochrome_look maps attribute bits without
 * consulting it.
 */
#include "platform/console/monochrome.h"

#include <cstdlib>

namespace {
struct MonochromeState {
  bool on = false;
};
MonochromeState g_monochrome;
}  // namespace

void use_no_color_environment() {
  const char* v = std::getenv("NO_COLOR");
  // Assigned either way: an unset or empty variable undoes an earlier set_monochrome(true).
  g_monochrome.on = v && *v;
}
void set_monochrome(bool on) { g_monochrome.on = on; }
bool monochrome() { return g_monochrome.on; }

MonochromeLook monochrome_look(uint8_t attr) {
  // 0x1F gives bold and reverse, 0x87 blink alone.
  return MonochromeLook{.bold = (attr & 0x08) != 0, .blink = (attr & 0x80) != 0, .reverse = (attr & 0x70) != 0};
}
