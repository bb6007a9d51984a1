// The backup and restore jobs and their outcome report. None of them
// returns: the completion screen ends the program.
#pragma once
#include <string>

#include "control/dispatcher.h"
#include "jobs/job_outcome.h"

Step run_backup_job();
Step run_restore_job();
[[noreturn]] void report_outcome(JobOutcome outcome);
[[noreturn]] void show_completion_screen(const std::string& message, int exit_status);
