#include "steps/steps.h"

#include <cstddef>
#include <functional>

#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/console/speaker.h"
#include "platform/runtime/text.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
enum class PathSide { menu, restore };
// Edits host_path in the field at row, col; exit_key non-zero allows the
// exit keys, and receives the key that ended editing.
Step edit_path_field(int row, int col, int width, int fg, int bg, int& exit_key, const std::string& initial,
                     PathSide side);
void error_beep();

Step enter_path(PathSide side) {
  cls();
  show_screen(path_screen, 0);
  int exit_key = 0;
  return edit_path_field(13, 23, 35, 15, 5, exit_key, kDefaultHostPath, side);
}

bool is_exit_code(int code) {
  return (code >= kScanF1 && code <= kScanF10) || code == kScanUp || code == kScanPgUp || code == kScanDown ||
         code == kScanPgDn;
}

std::string wait_key() {
  for (;;) {
    std::string k = poll_keyboard();
    if (!k.empty()) return k;
  }
}

Step after_entry(PathSide side) {
  locate(-1, -1, 0, 7, 7);
  if (host_path.size() < 3 || host_path[2] != '\\') {
    report_path_format();
    return Step{side == PathSide::menu ? enter_host_path : enter_restore_path};
  }
  if (host_path.back() == '\\') host_path.back() = ' ';
  host_drive = left(host_path, 2);
  std::string dir;
  mid(dir, host_path, 4, static_cast<int>(host_path.size()) - 3);
  host_dir = trim(ucase(dir));
  arm_error_handler(interactive_error_handler);
  probe_host_dir();
  color(7, 0);
  cls();
  if (side == PathSide::menu) return back_to_menu(host_path);
  return Step{[] { return confirm_restore(host_path, target_drive, volume_size); }};
}

void error_beep() {
  tone(1000, 1);
  tone(1500, 2);
  tone(500, 1);
}

Step edit_path_field(int row, int col, int width, int fg, int bg, int& exit_key, const std::string& initial,
                     PathSide side) {
  color(fg, bg);
  locate(row, col, 0);
  print_text(initial + spaces(width - static_cast<int>(initial.size())), false);
  locate(row, col, 1);
  bool exits_allowed = exit_key != 0;
  exit_key = 0;
  bool insert_mode = false, beep = false, done = false;
  host_path = trim(ucase(initial));

  while (!done) {
    if (beep) {
      error_beep();
      beep = false;
    }
    std::string key = wait_key();
    int x = cursor_column();
    int p = x - col + 1;
    int len = static_cast<int>(host_path.size());
    if (int code = scan_code(key)) {
      if (code == kScanRight) {
        if (p <= len) locate(row, x + 1); else beep = true;
      } else if (code == kScanLeft) {
        if (p > 1) locate(row, x - 1); else beep = true;
      } else if (code == kScanDel) {
        if (p <= len) {
          host_path.erase(static_cast<size_t>(p - 1), 1);
          locate(-1, -1, 0);
          print_text(host_path.substr(static_cast<size_t>(p - 1)) + " ", false);
          locate(row, x, 1);
        } else {
          beep = true;
        }
      } else if (code == kScanIns) {
        insert_mode = !insert_mode;
        if (insert_mode) locate(-1, -1, -1, 0, 7); else locate(-1, -1, -1, 7, 7);
      } else if (code == kScanHome) {
        locate(row, col);
      } else if (code == kScanEnd) {
        locate(row, col + len);
      } else if (is_exit_code(code)) {
        if (exits_allowed) {
          exit_key = code;
          done = true;
        } else {
          beep = true;
        }
      } else {
        beep = true;
      }
      continue;
    }
    int k = static_cast<unsigned char>(key[0]);
    if (k == '\b') {
      if (p == 1) {
        beep = true;
      } else if (p == len + 1) {
        host_path.pop_back();
        locate(row, x - 1, 0);
        print_text(" ", false);
        locate(row, x - 1, 1);
      } else {
        host_path.erase(static_cast<size_t>(p - 2), 1);
        locate(row, x - 1, 0);
        print_text(host_path.substr(static_cast<size_t>(p - 2)) + " ", false);
        locate(row, x - 1, 1);
      }
    } else if (k == '\t') {
      if (exits_allowed) {
        exit_key = '\t';
        done = true;
      } else {
        beep = true;
      }
    } else if (k == '\r') {
      exit_key = '\r';
      done = true;
    } else if (k == '\x1b') {
      host_path = kDefaultHostPath;
      color(7, 0);
      cls();
      return back_to_menu(host_path);
    } else if (k >= ' ' && k <= '}') {
      if (x > col + width - 1) {
        beep = true;
      } else if (p <= len && !insert_mode) {
        host_path[static_cast<size_t>(p - 1)] = key[0];
        print_text(key, false);
      } else if (p <= len) {
        if (len < width) {
          host_path.insert(static_cast<size_t>(p - 1), key);
          locate(-1, -1, 0);
          print_text(host_path.substr(static_cast<size_t>(p - 1)), false);
          locate(row, x + 1, 1);
        } else {
          beep = true;
        }
      } else {
        host_path += key;
        print_text(key, false);
      }
    } else {
      beep = true;
    }
  }
  return after_entry(side);
}
}  // namespace

Step enter_host_path() { return enter_path(PathSide::menu); }
Step enter_restore_path() { return enter_path(PathSide::restore); }
