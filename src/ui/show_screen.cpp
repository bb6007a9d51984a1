#include "ui/show_screen.h"

#include "platform/console.h"

void show_screen(const ScreenImage& image, int start) {
  int mode = video_mode();
  if (mode != 2 && mode != 3 && mode != 7) {
    print_text("Unsupported Video Mode", true);
    return;
  }
  uint8_t* mem = video_memory();
  const unsigned char* cells = image.cells();
  for (int i = 0; i < image.rows(); ++i) {
    for (int j = 0; j < image.columns(); ++j) {
      int at = start + cell_offset(1 + i, 1 + j);
      if (at < 0 || at + 1 >= kVideoBytes) continue;
      const unsigned char* cell = cells + (i * image.columns() + j) * 2;
      mem[at] = cell[0];
      mem[at + 1] = cell[1];
    }
  }
}
