// A tiny program on the console, keyboard and terminal services: draws a
// frame, then shows the key text of each key it reads on row 3 and appends
// it to the file given as the first argument, until it reads "q".
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"

int main(int argc, char** argv) {
  FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  console_reset();
  terminal_start();
  keyboard_use(isatty(STDIN_FILENO) ? KeySource::terminal : KeySource::pipe);
  color(14, 1);
  locate(1, 1);
  print_text("keepsake terminal fixture \x01\x02\x03", false);
  color(7, 0);
  locate(2, 1);
  print_text("ready", false);
  for (;;) {
    std::string k;
    if (!poll_any_key(&k)) continue;
    if (keyboard_input_ended()) break;
    std::string shown;
    for (unsigned char c : k) shown += std::to_string(c) + " ";
    locate(3, 1);
    print_text(shown + "          ", false);
    if (log) {
      std::fprintf(log, "%s\n", shown.c_str());
      std::fflush(log);
    }
    if (k == "q") break;
  }
  locate(5, 1);
  terminal_finish();
  return 0;
}
