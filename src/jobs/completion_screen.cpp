#include <string>
#include <vector>

#include "jobs/job_outcome.h"
#include "jobs/jobs.h"
#include "jobs/log_record.h"
#include "platform/console/console.h"
#include "platform/dos/files.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "ui/key_bar.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

void report_outcome(JobOutcome outcome) {
  for (const std::string& line : log_trailer_lines(outcome, time_text(), date_text())) write_text(2, line);
  commit_file(2);  // the record is on the disk before the screen says anything
  close_file(2);
  int status = exit_status_for(outcome);
  // The screen still shows what ARJ did; the record that should keep it
  // is not whole, and the status never says all is well.
  if (const std::string& why = file_trouble(2); !why.empty()) {
    add_exit_note("the record in KEEPSAKE.LOG is incomplete: " + why);
    if (status == kExitOk) status = kExitRecordIncomplete;
  }
  show_completion_screen(screen_message(outcome), status);
}

void show_completion_screen(const std::string& message, int exit_status) {
  color(7, 0);
  cls();
  show_screen(completion_screen, 482);
  locate(12, centred_column(static_cast<int>(message.size())));
  color(15, 3);
  print_text(message, true);
  run_key_bar(15, 3, 1);
  color(7, 0);
  locate(21, 1);
  end_program(exit_status);
}
