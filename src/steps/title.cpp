/*
 * Shows the title until its key bar returns, then sets host_path to the default path and opens the
 * menu.
 */
#include "steps/steps.h"

#include <string>

#include "control/dispatcher.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "ui/key_bar.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

Step show_title() {
  color(7, 0);
  cls();
  show_screen(title_screen, 0);
  run_key_bar(24, 0, 12);
  color(-1, 0);
  cls();
  host_path = kDefaultHostPath;
  return back_to_menu(host_path);
}
