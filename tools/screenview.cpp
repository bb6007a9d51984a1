// Shows a stored screen image: in the terminal (the default), or as a text
// dump with the attributes in hex beside each row.
//
//   screenview NAME [--dump] [--start N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"
#include "screen_dump.h"
#include "ui/screen_images.h"

int main(int argc, char** argv) {
  const ScreenImage* image = nullptr;
  bool dump = false;
  int start = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dump")) dump = true;
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc) start = std::atoi(argv[++i]);
    else if (const ScreenImage* named = screen_named(argv[i]))
      image = named;
  }
  if (!image) {
    std::fprintf(stderr, "usage: screenview NAME [--dump] [--start N]\nnames:");
    for (const NamedScreen& n : named_screens()) std::fprintf(stderr, " %s", n.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  show_alone(*image, start);
  if (dump) {
    std::fputs(console_dump().c_str(), stdout);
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
