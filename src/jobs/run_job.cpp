#include "control/state.h"
#include "jobs/batch_file.h"
#include "jobs/jobs.h"
#include "jobs/log_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_names.h"
#include "platform/exit_notes.h"
#include "platform/files.h"
#include "platform/interpreter.h"
#include "platform/staging.h"
#include "platform/text.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
// A restore's files wait in staging until the set was extracted whole;
// then they go into place, as the overwrite questions were answered. The
// outcome that this adds to arj's.
JobOutcome put_restored_files_in_place(bool extracted_whole) {
  switch (finish_staged_restore(extracted_whole)) {
    case StagedRestore::none:
    case StagedRestore::in_place:
      return JobOutcome::ALLOK;
    case StagedRestore::some_left:
    case StagedRestore::stopped:
      return JobOutcome::WARNING;
    case StagedRestore::no_room:
      return JobOutcome::DSKFULL;
    case StagedRestore::input_ended:
    case StagedRestore::not_whole:
    case StagedRestore::failed:
      break;
  }
  return JobOutcome::FATAL;
}

Step run_job(JobKind kind) {
  bool backup = kind == JobKind::backup;
  color(7, 0);
  cls();
  show_screen(working_screen, 0);

  open_file(host_path + "\\KEEPSAKE.LOG", 2, FileMode::append);
  for (const std::string& line : log_header_lines(kind, time_text(), date_text())) write_text(2, line);

  // The archiver must never run anywhere but in the host directory.
  bool in_host_dir = run_command(host_drive) == RunStatus::done;
  in_host_dir = run_command("CD\\" + host_dir) == RunStatus::done && in_host_dir;

  bool started = false;
  std::string word, why;
  // A word left over from an earlier run, or a file planted in its place,
  // must never stand for this run's outcome.
  bool ready = in_host_dir && remove_leftover_staging(why) && remove_leftover("TEMP.$$$", why) &&
               remove_leftover("TEMPWORK.BAT", why);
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
  word = ucase(trim(word));
  JobOutcome placed = JobOutcome::ALLOK;
  if (!backup)
    placed = put_restored_files_in_place(ready && started && !word.empty() &&
                                         classify_result_word(word) == JobOutcome::ALLOK);
  run_command(start_drive);
  run_command("CD\\" + start_dir);

  // A failure is never reported as success: no archiver, or no word from it.
  if (!ready || !started || word.empty()) {
    if (ready && started) add_exit_note("the batch file left no result word in TEMP.$$$");
    report_outcome(JobOutcome::FATAL);
  }
  JobOutcome outcome = classify_result_word(word);
  report_outcome(outcome == JobOutcome::ALLOK ? placed : outcome);
}
}  // namespace

Step run_backup_job() { return run_job(JobKind::backup); }
Step run_restore_job() { return run_job(JobKind::restore); }
