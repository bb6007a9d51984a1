/*
 * Shows the confirmation before a backup or a restore and returns the job as the next step on Y,
 * or the main menu on N. The confirm functions differ only in the constant Dialog they hand to
 * run_dialog, which draws the screen, probes the host directory, fills in path and drive, and
 * asks.
 */
#include "ui/dialogs.h"

#include "control/error_handlers.h"
#include "control/main_menu.h"
#include "control/state.h"
#include "jobs/jobs.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/scan_codes.h"
#include "platform/text.h"
#include "ui/one_key_prompt.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
struct Dialog {
  const ScreenImage* image;
  ErrorHandler handler;
  int path_row, drive_row;
  bool size_line;
  // Added to the common ignored codes for this dialog's prompt alone.
  int further_ignored_code;
  bool escape_ignored;
  Step (*job)();
};

bool yes_or_no(const std::string& key) { return trim(key) == "Y" || trim(key) == "N"; }

void bracketed(int row, const std::string& inner) {
  // The 2 counts the brackets: "C:\CV30" is 7 characters, 9 with them, and starts at column (80 -
  // 9) / 2 = 35.
  locate(row, centred_column(static_cast<int>(inner.size()) + 2));
  color(11, 1);
  print_text("[", false);
  color(14, 1);
  print_text(inner, false);
  color(11, 1);
  print_text("]", true);
}

Step run_dialog(const Dialog& d, std::string& path, std::string& drive, std::string& size) {
  cls();
  show_screen(*d.image, 0);
  // Armed before the probe, so that a host directory that cannot be written is dealt with by this
  // dialog's own handler.
  arm_error_handler(d.handler);
  probe_host_dir();
  if (path.size() < 3 || path[2] != '\\') {
    report_path_format();
    // path is a reference, so the caller's variable falls back to the default as well, and the
    // menu shows that.
    path = kDefaultHostPath;
    return Step{[p = path] { return show_main_menu(p); }};
  }
  bracketed(d.path_row, path);
  bracketed(d.drive_row, drive + ":");
  if (d.size_line) {
    if (size == "a") {
      locate(13, 23);
      color(14, 1);
      print_text("Auto-determining target drive size.", true);
    } else {
      locate(13, 27);
      color(11, 1);
      print_text("Size of target drive: [", false);
      color(14, 1);
      print_text(size, false);
      color(11, 1);
      print_text("]", true);
    }
  }
  OneKeyPrompt prompt{21, 47, common_ignored_codes(), d.escape_ignored ? "\x1b\r\t\x03" : "\r\t\x03", true, yes_or_no};
  prompt.ignored_codes.push_back(d.further_ignored_code);
  // yes_or_no accepts just Y and N, so whatever is not Y here is a no.
  if (trim(run_one_key_prompt(prompt)) == "Y") return Step{d.job};
  return Step{[p = path] { return show_main_menu(p); }};
}
}  // namespace

// Halves round down, so an odd remainder leaves the text one column further left. Lengths above 78
// give a column below 1, which the caller has to clamp.
int centred_column(int length) { return (80 - length) / 2; }

void report_path_format() {
  locate(23, 12);
  color(12, 0);
  print_text("Enter the CORRECT format of the PATH, hit a key to continue.", true);
  wait_any_key();
  color(7, 0);
  cls();
}

void probe_host_dir() {
  open_file(host_drive + "\\" + host_dir + "\\TEST.TMP", 7, FileMode::output);
  close_file(7);
}

Step confirm_backup(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{&backup_confirm_screen, interactive_error_handler, 12, 16, false, kScanF11, true, run_backup_job};
  return run_dialog(d, path, drive, size);
}

Step confirm_command_line_backup(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{&backup_confirm_screen, command_line_error_handler, 12, 16, true, kScanCtrlCentre, false, run_backup_job};
  return run_dialog(d, path, drive, size);
}

// The path and drive rows are the backup's swapped: here the drive is on row 12 and the path on
// row 16.
Step confirm_restore(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{&restore_confirm_screen, interactive_error_handler, 16, 12, false, kScanAltLeft, true, run_restore_job};
  return run_dialog(d, path, drive, size);
}
