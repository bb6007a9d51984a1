// Copying a stored screen image into the text memory.
#pragma once
#include "ui/screen_images.h"

// Copies the image's cells linearly from byte offset start on (an image row
// placed right of column 1 runs on into the next screen row); cells beyond
// the end of the screen are not shown. The cursor and colours stay as they
// are. Outside colour text mode it prints "Unsupported Video Mode" instead.
void show_screen(const ScreenImage& image, int start);
