// The stored screen images by name, and the text dump of one that
// `screenview NAME --dump` prints (and the tests compare with the
// checked-in dumps in tests/screens).
#pragma once
#include <string>
#include <vector>

#include "ui/screen_images.h"

struct NamedScreen {
  const char* name;
  const ScreenImage* image;
};
const std::vector<NamedScreen>& named_screens();
const ScreenImage* screen_named(const std::string& name);  // nullptr for none

// Clears the console and shows the image alone from start, the cursor hidden.
void show_alone(const ScreenImage& image, int start);
// The console a row a line: the row number, the glyphs in UTF-8, a bar,
// then each cell's attribute in hex.
std::string console_dump();
