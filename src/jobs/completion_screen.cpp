#include "jobs/jobs.h"
#include "jobs/log_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "ui/key_bar.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

void report_outcome(JobOutcome outcome) {
  for (const std::string& line : log_trailer_lines(outcome, time_text(), date_text())) write_text(2, line);
  close_file(2);
  show_completion_screen(screen_message(outcome), exit_status_for(outcome));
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
