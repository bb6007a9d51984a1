#include "control/state.h"
#include "jobs/batch_file.h"
#include "jobs/jobs.h"
#include "jobs/log_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/durability.h"
#include "platform/exit_notes.h"
#include "platform/files.h"
#include "platform/interpreter.h"
#include "platform/leftovers.h"
#include "platform/text.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
const size_t kLogTailBytes = 1024;  // holds the last lines of any record

// Nothing is shown as done before it is on the disk: the volumes on the
// target, the index in the root of the host drive, the log so far and the
// restored files. A write the disk did not take makes success a disk error.
JobOutcome once_on_the_disk(JobOutcome outcome) {
  std::string why;
  if (make_drives_durable({host_path, host_drive + "\\", target_drive + ":\\"}, why)) return outcome;
  add_exit_note(why + "; what the job wrote may be lost");
  return outcome == JobOutcome::ALLOK ? JobOutcome::DSKFULL : outcome;
}

Step run_job(JobKind kind) {
  bool backup = kind == JobKind::backup;
  color(7, 0);
  cls();
  show_screen(working_screen, 0);

  std::string log_tail;
  read_file_tail(host_path + "\\KEEPSAKE.LOG", kLogTailBytes, log_tail);
  open_file(host_path + "\\KEEPSAKE.LOG", 2, FileMode::append);
  // A record a killed job left open is closed first, saying so.
  for (const std::string& line : log_lines_closing_open_record(log_tail, time_text(), date_text())) write_text(2, line);
  for (const std::string& line : log_header_lines(kind, time_text(), date_text())) write_text(2, line);

  // The archiver must never run anywhere but in the host directory.
  bool in_host_dir = run_command(host_drive) == RunStatus::done;
  in_host_dir = run_command("CD\\" + host_dir) == RunStatus::done && in_host_dir;

  bool started = false;
  std::string word, why;
  // What a killed job left here goes first. (The staging directories of a
  // killed restore, and the previous set held aside on the target, are
  // tidied beside this call.)
  bool ready = in_host_dir && tidy_after_killed_job(why);
  if (in_host_dir && !ready) add_exit_note(why + "; nothing was run");
  if (ready) {
    if (backup) delete_file("TEST.TMP");
    open_file("TEMPWORK.BAT", 3, FileMode::output);
    for (const std::string& line : batch_file_lines(kind)) write_text(3, line);
    close_file(3);
    locate(18, 1);
    color(7, 0);
    started = run_command(backup ? "TEMPWORK" : "TEMPWORK.BAT") != RunStatus::not_started;
    // The host directory may have gone while the batch file ran (removed or
    // moved away): the record is completed all the same, as FATAL.
    if (resolve_dos_path("TEMPWORK.BAT").error) {
      add_exit_note("the host directory " + host_drive + "\\" + host_dir + " went away while the job ran");
    } else {
      delete_file("TEMPWORK.BAT");
      open_file("TEMP.$$$", 4, FileMode::input);
      read_line(4, word);
      close_file(4);
      delete_file("TEMP.$$$");
    }
  } else if (!in_host_dir) {
    add_exit_note("the host directory " + host_drive + "\\" + host_dir + " could not be made current; nothing was run");
  }
  run_command(start_drive);
  run_command("CD\\" + start_dir);

  word = ucase(trim(word));
  JobOutcome outcome = classify_result_word(word);
  // A failure is never reported as success: no archiver, or no word from it.
  if (!ready || !started || word.empty()) {
    if (ready && started) add_exit_note("the batch file left no result word in TEMP.$$$");
    outcome = JobOutcome::FATAL;
  }
  report_outcome(once_on_the_disk(outcome));
}
}  // namespace

Step run_backup_job() { return run_job(JobKind::backup); }
Step run_restore_job() { return run_job(JobKind::restore); }
