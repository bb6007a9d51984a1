#include "program_reset.h"

#include "control/state.h"
#include "jobs/arj_run.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/speaker.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/host/held_signal.h"
#include "platform/media/media_staging.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/sets/job_lock.h"
#include "platform/sets/restore_choice.h"

void reset_program_state() {
  console_reset();
  keyboard_reset();
  speaker_reset();
  files_reset();
  job_locks_reset();
  media_reset();  // before the drives: it unstages its drive
  drives_reset();
  interpreter_reset();
  static ArjRun arj_run;  // fresh for each, as each job's is
  arj_run = ArjRun{};
  register_arj_runner(arj_run);  // as each job does
  errors_reset();
  clear_exit_notes();
  clear_termination_signal();
  set_restore_choice(RestoreChoice{});  // the whole set, arj's questions
  clear_state();
}

void use_headless_settings() {
  set_animation_pause_ms(0);
  speaker_record(true);
  clock_fix(1700000000);
}
