#include "ui/show_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/console/console.h"

void show_screen(const ScreenImage& image, int start) {
  int mode = video_mode();
  if (mode != 2 && mode != 3 && mode != 7) {
    print_text("Unsupported Video Mode", true);
    return;
  }
  uint8_t* mem = video_memory();
  const unsigned char* cells = image.cells();
  // each image row as one run of bytes, whatever of it lands in the memory
  int row_bytes = image.columns() * 2;
  for (int i = 0; i < image.rows(); ++i) {
    int at = start + cell_offset(1 + i, 1);
    int from = std::max(0, -at);
    int to = std::min(row_bytes, (kVideoBytes - at) & ~1);
    if (from < to) std::memcpy(mem + at + from, cells + i * row_bytes + from, static_cast<size_t>(to - from));
  }
}
