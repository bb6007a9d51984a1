/*
 * Finds stored screen images by name and turns the console's cells into text that can be compared
 * line by line. A name leads to an image, the image goes onto a freshly reset console, and the
 * console is then read back into a string. The dump reads the shared console, not an image, so the
 * drawing has to come first.
 */
#include "screen_dump.h"

#include <cstdint>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "ui/show_screen.h"

const std::vector<NamedScreen>& named_screens() {
  static const std::vector<NamedScreen> screens = {{"title_screen", &title_screen},
                                                   {"menu_screen", &menu_screen},
                                                   {"path_screen", &path_screen},
                                                   {"target_drive_screen", &target_drive_screen},
                                                   {"size_screen", &size_screen},
                                                   {"backup_confirm_screen", &backup_confirm_screen},
                                                   {"restore_drive_screen", &restore_drive_screen},
                                                   {"restore_confirm_screen", &restore_confirm_screen},
                                                   {"working_screen", &working_screen},
                                                   {"completion_screen", &completion_screen}};
  return screens;
}

const ScreenImage* screen_named(const std::string& name) {
  for (const NamedScreen& n : named_screens())
    if (name == n.name) return n.image;
  return nullptr;
}

void show_alone(const ScreenImage& image, int start) {
  console_reset();
  locate(-1, -1, 0);
  show_screen(image, start);
}

std::string console_dump() {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2d ", r);
    out += buf;
    for (int c = 1; c <= kScreenCols; ++c) append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(cell_char(r, c))));
    out += " |";
    // Attributes follow the bar in a loop of their own because glyphs differ in UTF-8 length. At
    // two hex digits a cell, column c starts 2 * (c - 1) characters after the bar, column 3 at 4.
    for (int c = 1; c <= kScreenCols; ++c) {
      std::snprintf(buf, sizeof buf, "%02X", cell_attr(r, c));
      out += buf;
    }
    out += "\n";
  }
  return out;
}
