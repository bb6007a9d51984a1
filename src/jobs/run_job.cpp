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
bool batch_word(const std::string& word) { return is_result_word(word); }

// After a backup's batch file: the new set, written and tested in a
// directory of its own beside the root, is put in place only when arj
// wrote it whole; otherwise it is removed and the root is as it was.
JobOutcome settle_the_new_set(char drive, size_t previous_volumes, const ChildResult& arj, JobOutcome outcome) {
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

const size_t kLogTailBytes = 4096;  // holds a record and the closings of later jobs

// Nothing is shown as done before it is on the disk: the volumes on the
// target, the index in the root of the host drive, the log so far and the
// restored files. A write the disk did not take makes success a disk error.
// A restore wrote only its files (noted as they went into place, with
// their directories) and the log, which is flushed whole as its record
// closes, before the screen says anything; nothing on the drive it read,
// nor the index. Each flush is a wait for the disk, so no more are asked.
JobOutcome once_on_the_disk(JobKind kind, JobOutcome outcome) {
  std::string why;
  bool flushed = kind == JobKind::restore
                     ? make_drives_durable({host_path}, {}, why)
                     : make_drives_durable({host_path, host_drive + "\\", target_drive + ":\\"},
                                           {host_path + "\\KEEPSAKE.LOG", host_drive + "\\keepsake.idx"}, why);
  if (flushed) return outcome;
  add_exit_note(why + "; what the job wrote may be lost");
  return outcome == JobOutcome::ALLOK ? JobOutcome::DSKFULL : outcome;
}

// The record of this job in the log: a record a killed job left open is
// closed first, saying so, then this job's header is written.
void open_the_record(JobKind kind) {
  std::string log_tail;
  read_file_tail(host_path + "\\KEEPSAKE.LOG", kLogTailBytes, log_tail);
  open_file(host_path + "\\KEEPSAKE.LOG", 2, FileMode::append);
  for (const std::string& line : log_lines_closing_open_record(log_tail, time_text(), date_text())) write_text(2, line);
  for (const std::string& line : log_header_lines(kind, time_text(), date_text())) write_text(2, line);
}

// The archiver must never run anywhere but in the host directory. True
// when it is the current directory; a backup's TEST.TMP is gone then.
bool enter_the_host_directory(JobKind kind) {
  bool in_host_dir = run_command(host_drive) == RunStatus::done;
  in_host_dir = run_command("CD\\" + host_dir) == RunStatus::done && in_host_dir;
  if (kind == JobKind::backup && in_host_dir) delete_file("TEST.TMP");
  return in_host_dir;
}

// What a killed job left is put right first: on the drive the set it was
// replacing (a restore reads, and a backup replaces, the last whole set),
// and, in the host directory, its scratch files. True when the batch file
// may be written and run.
bool tidy(char drive, bool in_host_dir) {
  std::string tidied, why;
  bool set_tidy = !drive || tidy_killed_backup(drive, tidied);
  if (!tidied.empty()) add_exit_note(tidied);
  if (!in_host_dir || !set_tidy) return false;
  if (tidy_after_killed_job(why)) return true;
  add_exit_note(why + "; nothing was run");
  return false;
}

void write_the_batch_file(JobKind kind) {
  open_file("TEMPWORK.BAT", 3, FileMode::output);
  for (const std::string& line : batch_file_lines(kind)) write_text(3, line);
  close_file(3);
}

// A backup's new set is built aside, in a directory of its own beside the
// root: the previous set stays at the root until the new one is whole.
struct NewSet {
  bool held = false;            // begun: it is settled after the run
  size_t previous_volumes = 0;  // what the root held before
};
bool build_the_new_set_aside(char drive, NewSet& set) {
  std::string why;
  set.held = begin_new_set(drive, set.previous_volumes, why);
  if (!set.held) add_exit_note(why + "; nothing was run");
  return set.held;
}

// The batch file's run: whether it ran, and the result word it wrote.
struct BatchRun {
  bool ran = false;  // run, and arj (or the interpreter) started on it
  std::string word;  // in capitals, trimmed; "" when there is none
};

BatchRun run_the_batch_file(JobKind kind) {
  BatchRun batch;
  std::string why;
  locate(18, 1);
  color(7, 0);
  batch.ran = run_command(kind == JobKind::backup ? "TEMPWORK" : "TEMPWORK.BAT") != RunStatus::not_started;
  // The host directory may have gone while the batch file ran (removed or
  // moved away): the record is completed all the same, as FATAL.
  if (resolve_dos_path("TEMPWORK.BAT").error) {
    add_exit_note("the host directory " + host_drive + "\\" + host_dir + " went away while the job ran");
  } else {
    delete_file("TEMPWORK.BAT");
    // only the word this job's batch file wrote counts
    if (batch.ran && !read_own_output("TEMP.$$$", batch.word, why)) add_exit_note("no result word: " + why);
    std::string ignored;
    remove_leftover("TEMP.$$$", ignored);
  }
  batch.word = ucase(trim(batch.word));
  return batch;
}

// Nothing was run: why, or the batch file written and never run removed.
BatchRun not_run(bool in_host_dir) {
  if (!in_host_dir) {
    add_exit_note("the host directory " + host_drive + "\\" + host_dir + " could not be made current; nothing was run");
  } else {
    std::string ignored;
    remove_leftover("TEMPWORK.BAT", ignored);
  }
  return BatchRun{};
}

// A restore's files wait in staging until the set was extracted whole and
// the batch file ended in success; then they go into place, as the
// overwrite questions were answered. The outcome that this adds to arj's.
JobOutcome put_restored_files_in_place(const ArjRun& arj, const BatchRun& batch) {
  if (!arj.staged) return JobOutcome::ALLOK;
  // arj's warning that it had nothing to extract is no failure here
  JobOutcome word = batch.ran && batch_word(batch.word) ? classify_result_word(batch.word) : JobOutcome::FATAL;
  bool go_ahead = arj.extracted_whole &&
                  (word == JobOutcome::ALLOK || (arj.nothing_selected && word == JobOutcome::WARNING));
  switch (finish_staged_restore(go_ahead)) {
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

void leave_the_host_directory() {
  run_command(start_drive);
  run_command("CD\\" + start_dir);
}

// The outcome the batch file's word names; FATAL when it wrote none, or
// one that is not its word.
JobOutcome outcome_of(const BatchRun& batch) {
  if (!batch.ran || batch.word.empty()) return JobOutcome::FATAL;
  if (batch_word(batch.word)) return classify_result_word(batch.word);
  add_exit_note("the result word \"" + batch.word + "\" is not one the batch file writes");
  return JobOutcome::FATAL;
}

// While it lives, "ARJ" runs for this job and its result lands in arj.
struct JobArj {
  ArjRun arj;
  JobArj() { register_arj_runner(arj); }
  ~JobArj() { unregister_arj_runner(); }
  JobArj(const JobArj&) = delete;
  JobArj& operator=(const JobArj&) = delete;
};

// One job: open the record, enter the host directory, tidy, write the
// batch file, hold (a backup: build aside) the set, run, settle (a restore:
// put the staged files in place; a backup: place the new set), finish.
// Stages a drive of FAT media for the job (nothing for a directory): the
// volume size is then what the media take.
bool media_stage_for_job(char drive, bool backup, std::string& why) {
  // in the root of the host drive, unless the job's tree is that root
  // (the staging directory is then no part of it)
  std::string root = trim(host_dir).empty() ? media_inspection_root() : drive_root(host_drive.empty() ? 'C' : host_drive[0]);
  if (!media_stage(drive, backup ? MediaUse::backup : MediaUse::restore, root, why)) return false;
  std::string size;
  if (backup && !media_volume_size(drive, volume_size, size, why)) {
    media_unstage(drive);
    return false;
  }
  if (backup) volume_size = size;
  return true;
}

Step run_job(JobKind kind) {
  bool backup = kind == JobKind::backup;
  char drive = ucase(target_drive).empty() ? 0 : ucase(target_drive)[0];
  color(7, 0);
  cls();
  show_screen(working_screen, 0);

  durability_job_begins();
  open_the_record(kind);
  JobArj job;
  bool in_host_dir = enter_the_host_directory(kind);
  // A drive of FAT media: the job runs in a staging directory standing in for it.
  std::string job_size = volume_size, why;
  bool staged = !in_host_dir || media_stage_for_job(drive, backup, why);
  if (!staged) add_exit_note(why + "; nothing was run");
  bool ready = staged && tidy(drive, in_host_dir);
  if (ready) write_the_batch_file(kind);
  NewSet set;
  if (ready && backup) ready = build_the_new_set_aside(drive, set);
  BatchRun batch = ready ? run_the_batch_file(kind) : not_run(in_host_dir);

  JobOutcome placed = backup ? JobOutcome::ALLOK : put_restored_files_in_place(job.arj, batch);
  leave_the_host_directory();
  JobOutcome outcome = outcome_of(batch);
  if (set.held) outcome = settle_the_new_set(drive, set.previous_volumes, job.arj.arj, outcome);
  if (outcome == JobOutcome::ALLOK) outcome = placed;
  if (outcome == JobOutcome::ALLOK && job.arj.unmatched) outcome = JobOutcome::WARNING;
  outcome = once_on_the_disk(kind, outcome);
  // only a set written whole and tested goes onto the media
  if (set.held && (outcome == JobOutcome::ALLOK || outcome == JobOutcome::WARNING) && !media_write_set(drive, why)) {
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
