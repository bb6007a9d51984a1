// Shows a stored screen image: in the terminal (the default), or as a text
// dump with the attributes in hex beside each row.
//
//   screenview NAME [--dump] [--start N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
struct Named {
  const char* name;
  const ScreenImage* image;
};
const Named kImages[] = {{"title_screen", &title_screen},
                         {"menu_screen", &menu_screen},
                         {"path_screen", &path_screen},
                         {"target_drive_screen", &target_drive_screen},
                         {"size_screen", &size_screen},
                         {"backup_confirm_screen", &backup_confirm_screen},
                         {"restore_drive_screen", &restore_drive_screen},
                         {"restore_confirm_screen", &restore_confirm_screen},
                         {"working_screen", &working_screen},
                         {"completion_screen", &completion_screen}};
}  // namespace

int main(int argc, char** argv) {
  const ScreenImage* image = nullptr;
  bool dump = false;
  int start = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dump")) dump = true;
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc) start = std::atoi(argv[++i]);
    else
      for (const Named& n : kImages)
        if (!std::strcmp(argv[i], n.name)) image = n.image;
  }
  if (!image) {
    std::fprintf(stderr, "usage: screenview NAME [--dump] [--start N]\nnames:");
    for (const Named& n : kImages) std::fprintf(stderr, " %s", n.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  console_reset();
  locate(-1, -1, 0);
  show_screen(*image, start);
  if (dump) {
    for (int r = 1; r <= kScreenRows; ++r) {
      std::string line;
      for (int c = 1; c <= kScreenCols; ++c) append_utf8(line, cp437_to_unicode(cell_char(r, c)));
      std::printf("%2d %s |", r, line.c_str());
      for (int c = 1; c <= kScreenCols; ++c) std::printf("%02X", cell_attr(r, c));
      std::printf("\n");
    }
    return 0;
  }
  if (!terminal_start()) {
    std::fprintf(stderr, "screenview: standard output is not a terminal; use --dump\n");
    return 2;
  }
  keyboard_use(isatty(STDIN_FILENO) ? KeySource::terminal : KeySource::pipe);
  while (!poll_any_key()) {
  }
  locate(kScreenRows, 1);
  terminal_finish();
  std::printf("\n");
  return 0;
}
