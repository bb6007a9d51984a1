#include "steps/steps.h"

#include <functional>
#include <vector>

#include "control/error_handlers.h"
#include "control/state.h"
#include "jobs/jobs.h"
#include "platform/arj/exclusion_list.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/dos/files.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_lock.h"
#include "platform/sets/restore_choice.h"
#include "platform/sets/set_summary.h"
#include "platform/sets/volume_set.h"
#include "ui/one_key_prompt.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
struct Dialog {
  const ScreenImage* image;
  ErrorHandler handler;
  Step (*job)();              // after a Y
  int path_row, drive_row;    // the bracketed path and drive lines
  bool size_line;             // the size of the target drive on row 13
  int further_ignored_code;   // ignored besides the common ones
  bool escape_ignored;
  bool command_line;          // a command-line run's: --yes may answer it
};

// Takes the locks of the directories, or ends the program: another job
// holds one of them.
void lock_or_end(const std::string& host, const std::string& drive) {
  std::string why;
  bool busy = false;
  if (lock_for_job(host, drive, why, &busy)) return;
  add_exit_note(why);
  end_program(busy ? kExitBusy : kExitFatal);
}

// Ends the program before anything changes when the target cannot be
// used safely: its root is the host directory or inside its tree (the set
// would take in its own bookkeeping, and a restore would put that back),
// or a name the program keeps there is not the program's own.
void refuse_unsafe_target_or_end(const std::string& host, const std::string& drive) {
  char letter = ucase(drive).empty() ? 0 : ucase(drive)[0];
  if (!letter) return;
  std::string why;
  if (target_inside_tree(letter, host, why)) {
    add_exit_note(why + "; nothing was changed");
    end_program(kExitTargetInTree);
  }
  if (!target_bookkeeping_is_ours(letter, why)) {
    add_exit_note(why + "; nothing was changed");
    end_program(kExitNotOurs);
  }
}

// A backup never starts on an exclusion list it cannot use (a directory,
// a FIFO, unreadable, too large): refused before its confirmation is shown,
// naming the list. A missing list is no list: nothing is excluded.
void refuse_unusable_exclusion_list() {
  std::string dos = host_drive + "\\exclude.lst";
  ExclusionListState list = exclusion_list_state(dos);
  if (list.state != ExclusionList::unusable) return;
  add_exit_note(exclusion_list_name(dos, list) + " cannot be used as the exclusion list: " + list.why +
                "; nothing was changed");
  end_program(kExitExclusionList);
}

// A job on FAT media (floppy images, a disk) never starts on media it
// cannot use (no FAT, too small for the size, read-only, mounted, open in
// another process, mtools missing): refused before its confirmation.
void refuse_unfit_media_or_end(const std::string& drive, bool backup, const std::string& size) {
  char letter = ucase(drive).empty() ? 0 : ucase(drive)[0];
  std::string why;
  if (!letter || media_fit_for_job(letter, backup, size, why)) return;
  add_exit_note(why + "; nothing was changed");
  end_program(kExitBadMedia);
}

bool yes_or_no(const std::string& key) { return trim(key) == "Y" || trim(key) == "N"; }

void bracketed(int row, const std::string& inner) {
  locate(row, centred_column(static_cast<int>(inner.size()) + 2));
  color(11, 1);
  print_text("[", false);
  color(14, 1);
  print_text(inner, false);
  color(11, 1);
  print_text("]", true);
}

// What the target holds now, which this backup replaces, on the rows
// below the prompt that the screen image leaves empty.
void show_set_to_replace(const std::string& drive) {
  if (drive.size() != 1) return;
  std::string summary = set_summary(drive[0]);
  if (summary.empty()) return;
  color(11, 0);
  if (summary.find(" holds no set") != std::string::npos) {
    locate(23, centred_column(static_cast<int>(summary.size())));
    print_text(summary, true);
    return;
  }
  summary += ";";
  const std::string second = "it is replaced only when this backup is whole";
  locate(23, centred_column(static_cast<int>(summary.size())));
  print_text(summary, true);
  locate(24, centred_column(static_cast<int>(second.size())));
  print_text(second, true);
}

Step run_dialog(const Dialog& d, std::string& path, std::string& drive, std::string& size) {
  if (d.job == run_backup_job) refuse_unusable_exclusion_list();
  refuse_unfit_media_or_end(drive, d.job == run_backup_job, size);
  cls();
  show_screen(*d.image, 0);
  arm_error_handler(d.handler);
  // From here to the end of the job no other job may use the host
  // directory or the drive; a second one is refused before it changes
  // anything.
  lock_or_end(host_drive + "\\" + host_dir, drive);
  // (a path of the wrong form goes back to the menu below)
  if (path.size() >= 3 && path[2] == '\\') refuse_unsafe_target_or_end(host_drive + "\\" + host_dir, drive);
  probe_host_dir();
  if (path.size() < 3 || path[2] != '\\') {
    report_path_format();
    path = kDefaultHostPath;
    return back_to_menu(path);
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
  if (d.job == run_backup_job) show_set_to_replace(drive);
  OneKeyPrompt prompt{.row = 21,
                      .col = 47,
                      .ignored_codes = common_ignored_codes(),
                      .ignored_chars = d.escape_ignored ? "\x1b\r\t\x03" : "\r\t\x03",
                      .erase_in_black = true,
                      .accepts = yes_or_no};
  prompt.ignored_codes.push_back(d.further_ignored_code);
  // --yes: the one confirmation of an unattended run is answered Y
  if (confirmation_preset && !keyboard_reads_terminal() && d.command_line) {
    locate(prompt.row, prompt.col);
    print_text("Y", true);
    return Step{d.job};
  }
  if (trim(run_one_key_prompt(prompt)) == "Y") return Step{d.job};
  return back_to_menu(path);
}
}  // namespace

void report_path_format() {
  locate(23, 12);
  color(12, 0);
  print_text("Enter the CORRECT format of the PATH, hit a key to continue.", true);
  wait_any_key();
  color(7, 0);
  cls();
}

void probe_host_dir() {
  // the probe file never appears in a host directory while another job
  // runs there (its set would take it in)
  lock_or_end(host_drive + "\\" + host_dir, "");
  open_file(host_drive + "\\" + host_dir + "\\TEST.TMP", 7, FileMode::output);
  close_file(7);
}

Step confirm_backup(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{.image = &backup_confirm_screen, .handler = interactive_error_handler, .job = run_backup_job,
                        .path_row = 12, .drive_row = 16, .size_line = false,
                        .further_ignored_code = kScanF11, .escape_ignored = true, .command_line = false};
  return run_dialog(d, path, drive, size);
}

Step confirm_command_line_backup(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{.image = &backup_confirm_screen, .handler = command_line_error_handler, .job = run_backup_job,
                        .path_row = 12, .drive_row = 16, .size_line = true,
                        .further_ignored_code = kScanCtrlCentre, .escape_ignored = false, .command_line = true};
  return run_dialog(d, path, drive, size);
}

Step confirm_command_line_restore(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{.image = &restore_confirm_screen, .handler = command_line_error_handler, .job = run_restore_job,
                        .path_row = 16, .drive_row = 12, .size_line = false,
                        .further_ignored_code = kScanAltLeft, .escape_ignored = false, .command_line = true};
  std::string why;
  if (!make_restore_directory(path, why)) {
    add_exit_note(why + "; nothing was changed");
    end_program(kExitPathError);
  }
  return run_dialog(d, path, drive, size);
}

Step confirm_restore(std::string& path, std::string& drive, std::string& size) {
  static const Dialog d{.image = &restore_confirm_screen, .handler = interactive_error_handler, .job = run_restore_job,
                        .path_row = 16, .drive_row = 12, .size_line = false,
                        .further_ignored_code = kScanAltLeft, .escape_ignored = true, .command_line = false};
  return run_dialog(d, path, drive, size);
}
