/*
 * Draws the main menu with the current host path and turns one key into the next step: C towards a
 * backup, R towards a restore, P to path entry, E to the farewell. The backup branch splits
 * host_path and probes the directory before it asks for a target drive.
 */
#include "steps/steps.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/scan_codes.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_lock.h"
#include "ui/one_key_prompt.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
bool menu_option(const std::string& key) { return key == "C" || key == "R" || key == "P" || key == "E"; }
}  // namespace

Step show_main_menu(const std::string& path) {
  note_restart_progress();
  job_locks_reset();  // the menu holds no directory a probe or a dialog took
  cls();
  show_screen(menu_screen, 0);
  std::string s = "Corvanta Main Directory Set At: " + path;
  // A long path would push the centred column below 1; the line then starts at column 1.
  locate(6, std::max(1, centred_column(static_cast<int>(s.size()))));
  color(14, 1);
  print_text(s, true);
  locate(3, 69);
  color(10, 1);
  print_text(" ", true);

  OneKeyPrompt prompt{.row = 23,
                      .col = 52,
                      .ignored_codes = common_ignored_codes(),
                      .ignored_chars = "\r\t\x03\x1b",
                      .erase_in_black = true,
                      .accepts = menu_option};
  prompt.ignored_codes.push_back(kScanF11);
  std::string key = run_one_key_prompt(prompt);
  if (key == "C") return Step{continue_with_backup};
  if (key == "R") return Step{prompt_source_drive};
  if (key == "P") return Step{enter_host_path};
  exit_with_farewell();
}

Step back_to_menu(const std::string& path) {
  // The step runs after the caller has returned, so it carries its own copy of path.
  return Step{[path] { return show_main_menu(path); }};
}

Step continue_with_backup() {
  // "C:\CV30" gives host_drive "C:" and, from character 4 for 7 - 3 characters, host_dir "CV30".
  host_drive = left(host_path, 2);
  mid(host_dir, host_path, 4, static_cast<int>(host_path.size()) - 3);
  arm_error_handler(interactive_error_handler);
  probe_host_dir();
  return Step{prompt_target_drive};
}
