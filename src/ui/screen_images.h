// The ten stored screen images. Stored form: three little-endian 16-bit
// words (columns, rows, byte size), then the cells, row after row, each a
// code page 437 character byte followed by an attribute byte.
#pragma once
#include <cstdint>

struct ScreenImage {
  const unsigned char* stored;

  const unsigned char* cells() const { return stored + 6; }
  int columns() const { return word(0); }
  int rows() const { return word(2); }
  int byte_size() const { return word(4); }

 private:
  int word(int at) const { return stored[at] | (stored[at + 1] << 8); }
};

extern const ScreenImage title_screen;
extern const ScreenImage menu_screen;
extern const ScreenImage path_screen;
extern const ScreenImage target_drive_screen;
extern const ScreenImage size_screen;
extern const ScreenImage backup_confirm_screen;
extern const ScreenImage restore_drive_screen;
extern const ScreenImage restore_confirm_screen;
extern const ScreenImage working_screen;
extern const ScreenImage completion_screen;
