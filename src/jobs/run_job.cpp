#include <cstddef>
#include <string>
#include <vector>

#include "control/dispatcher.h"
#include "control/state.h"
#include "jobs/arj_run.h"
#include "jobs/batch_file.h"
#include "jobs/job_outcome.h"
#include "jobs/jobs.h"
#include "jobs/log_record.h"
#include "platform/arj/arj_adapter.h"
#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/host/child.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/sets/durability.h"
#include "platform/sets/leftovers.h"
#include "platform/sets/staging.h"
#include "platform/sets/volume_set.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
// The six words the batch file writes; anything else is not its word.
bool batch_word(const std::string& word) {
  for (const char* w : {"ALLOK", "WARNING", "FATAL", "DSKFULL", "BADCOMN", "NOMEM"})
    if (word == w) return true;
  return false;
}

// After a backup's batch file: the new set, written and tested in a
// directory of its own beside the root, is put in place only when arj
// wrote it whole; otherwise it is removed and the root is as it was.
JobOutcome settle_set(char drive, size_t previous_volumes, JobOutcome outcome) {
  const ChildResult& arj = last_arj_run();
  std::string d = std::string(1, drive) + ":";
  std::string why;
  // a job that failed (the result word lost, a name of its own planted in
  // the tree) never keeps the set it wrote
  bool whole = arj.started && arj.exit_code == 0 && !arj.signal &&
               (outcome == JobOutcome::ALLOK || outcome == JobOutcome::WARNING);
  std::string before = "the set that was on " + d + " before this backup is what it holds now";
  if (whole) {
    switch (place_new_set(why)) {
      case PlacedSet::placed:
        return outcome;
      case PlacedSet::not_flushed:
        add_exit_note(why + "; the new set is in place, but may not be on the disk");
        return JobOutcome::DSKFULL;
      case PlacedSet::nothing:
        add_exit_note("arj archived nothing: no volume was written on " + d);
        if (previous_volumes > 0) add_exit_note(before);
        return outcome == JobOutcome::ALLOK ? JobOutcome::WARNING : outcome;
      case PlacedSet::not_marked:
        add_exit_note(why);
        if (previous_volumes > 0) add_exit_note(before);
        return JobOutcome::DSKFULL;  // the disk did not take what was written
      case PlacedSet::stopped:
        add_exit_note(why);
        return outcome == JobOutcome::ALLOK ? JobOutcome::FATAL : outcome;
    }
  }
  bool room_short = false;
  if (!drop_new_set(room_short, why)) add_exit_note("the unfinished new set on " + d + " could not be removed: " + why);
  if (room_short) {
    add_exit_note("there was no room on " + d + " for the new set beside the previous one");
    if (outcome != JobOutcome::ALLOK) outcome = JobOutcome::DSKFULL;
  }
  if (previous_volumes > 0) add_exit_note(before);
  return outcome;
}

// Stages a drive of FAT media for the job (nothing for a directory): the
// volume size is then what the media take.
bool media_stage_for_job(char drive, bool backup, std::string& why) {
  if (!media_stage(drive, backup ? MediaUse::backup : MediaUse::restore, drive_root(host_drive.empty() ? 'C' : host_drive[0]), why))
    return false;
  std::string size;
  if (backup && !media_volume_size(drive, volume_size, size, why)) {
    media_unstage(drive);
    return false;
  }
  if (backup) volume_size = size;
  return true;
}

const size_t kLogTailBytes = 4096;  // holds a record and the closings of later jobs

// Nothing is shown as done before it is on the disk: the volumes on the
// target, the index in the root of the host drive, the log so far and the
// restored files. A write the disk did not take makes success a disk error.
JobOutcome once_on_the_disk(JobOutcome outcome) {
  std::string why;
  if (make_drives_durable({host_path, host_drive + "\\", target_drive + ":\\"}, why)) return outcome;
  add_exit_note(why + "; what the job wrote may be lost");
  return outcome == JobOutcome::ALLOK ? JobOutcome::DSKFULL : outcome;
}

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
  char drive = ucase(target_drive).empty() ? 0 : ucase(target_drive)[0];
  color(7, 0);
  cls();
  show_screen(working_screen, 0);

  std::string log_tail;
  read_file_tail(host_path + "\\KEEPSAKE.LOG", kLogTailBytes, log_tail);
  open_file(host_path + "\\KEEPSAKE.LOG", 2, FileMode::append);
  // A record a killed job left open is closed first, saying so.
  for (const std::string& line : log_lines_closing_open_record(log_tail, time_text(), date_text())) write_text(2, line);
  for (const std::string& line : log_header_lines(kind, time_text(), date_text())) write_text(2, line);

  register_arj_runner();
  // The archiver must never run anywhere but in the host directory.
  bool in_host_dir = run_command(host_drive) == RunStatus::done;
  in_host_dir = run_command("CD\\" + host_dir) == RunStatus::done && in_host_dir;
  if (backup && in_host_dir) delete_file("TEST.TMP");

  bool started = false, held = false;
  size_t previous_volumes = 0;
  std::string word, why;
  // What a killed job left is put right first: its scratch files here,
  // and on the drive the set it was replacing (a restore reads, and a
  // backup replaces, the last whole set).
  // A drive of FAT media: the job runs in a staging directory standing in for it.
  std::string job_size = volume_size;
  bool staged = !in_host_dir || media_stage_for_job(drive, backup, why);
  if (!staged) add_exit_note(why + "; nothing was run");
  std::string tidied;
  bool tidy = staged && (!drive || tidy_killed_backup(drive, tidied));
  if (!tidied.empty()) add_exit_note(tidied);
  bool ready = in_host_dir && tidy && tidy_after_killed_job(why);
  if (in_host_dir && tidy && !ready) add_exit_note(why + "; nothing was run");
  if (ready) {
    open_file("TEMPWORK.BAT", 3, FileMode::output);
    for (const std::string& line : batch_file_lines(kind)) write_text(3, line);
    close_file(3);
    // the previous set stays at the root until the new one is whole
    if (backup) {
      held = begin_new_set(drive, previous_volumes, why);
      if (!held) add_exit_note(why + "; nothing was run");
      ready = held;
    }
  }
  if (ready) {
    locate(18, 1);
    color(7, 0);
    started = run_command(backup ? "TEMPWORK" : "TEMPWORK.BAT") != RunStatus::not_started;
    // The host directory may have gone while the batch file ran (removed or
    // moved away): the record is completed all the same, as FATAL.
    if (resolve_dos_path("TEMPWORK.BAT").error) {
      add_exit_note("the host directory " + host_drive + "\\" + host_dir + " went away while the job ran");
    } else {
      delete_file("TEMPWORK.BAT");
      // only the word this job's batch file wrote counts
      if (started && !read_own_output("TEMP.$$$", word, why)) add_exit_note("no result word: " + why);
      std::string ignored;
      remove_leftover("TEMP.$$$", ignored);
    }
  } else if (!in_host_dir) {
    add_exit_note("the host directory " + host_drive + "\\" + host_dir + " could not be made current; nothing was run");
  } else {
    std::string ignored;
    remove_leftover("TEMPWORK.BAT", ignored);  // written, never run
  }
  word = ucase(trim(word));
  JobOutcome placed = JobOutcome::ALLOK;
  if (!backup)
    placed = put_restored_files_in_place(ready && started && batch_word(word) &&
                                         classify_result_word(word) == JobOutcome::ALLOK);
  run_command(start_drive);
  run_command("CD\\" + start_dir);

  JobOutcome outcome = JobOutcome::FATAL;
  if (ready && started && !word.empty() && !batch_word(word)) {
    add_exit_note("the result word \"" + word + "\" is not one the batch file writes");
  } else if (ready && started && !word.empty()) {
    outcome = classify_result_word(word);
  }
  if (held) outcome = settle_set(drive, previous_volumes, outcome);
  if (outcome == JobOutcome::ALLOK) outcome = placed;
  outcome = once_on_the_disk(outcome);
  if (held && (outcome == JobOutcome::ALLOK || outcome == JobOutcome::WARNING) && !media_write_set(drive, why)) {
    add_exit_note(why);
    outcome = JobOutcome::FATAL;
  }
  media_unstage(drive);
  volume_size = job_size;
  report_outcome(outcome);
}
}  // namespace

Step run_backup_job() { return run_job(JobKind::backup); }
Step run_restore_job() { return run_job(JobKind::restore); }
