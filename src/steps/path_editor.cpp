// The path entry step: the path screen, its field, and what the path
// entered leads to (the menu, or the restore's confirmation).
#include "steps/steps.h"

#include <string>

#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/console/console.h"
#include "platform/runtime/text.h"
#include "ui/path_field.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
enum class PathSide { menu, restore };
Step after_entry(PathSide side);

// The path screen, its field at row 13, column 23, 35 columns wide, white
// on magenta, holding the default path to begin with.
Step enter_path(PathSide side) {
  cls();
  show_screen(path_screen, 0);
  FieldResult r = edit_path_field(PathField{13, 23, 35, 15, 5}, kDefaultHostPath);
  if (r.end == FieldEnd::escape) {
    host_path = kDefaultHostPath;
    color(7, 0);
    cls();
    return back_to_menu(host_path);
  }
  host_path = r.value;
  return after_entry(side);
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
}  // namespace

Step enter_host_path() { return enter_path(PathSide::menu); }
Step enter_restore_path() { return enter_path(PathSide::restore); }
