// What a job that was killed (SIGKILL, a power cut) left behind, removed by
// the next job on that host directory.
#pragma once
#include <string>

#include "platform/sets/job_names.h"


// In the current directory, which is the host directory: a restore's
// staging directory (only when it is provably this program's), the batch
// file TEMPWORK.BAT and the result file TEMP.$$$ (a link itself, never its
// target). The set a killed backup was replacing is the drive's, put right
// by tidy_killed_backup. The exclusion list the adapter hands to arj lives
// in memory and dies with the job, so nothing of it is ever left. True
// when nothing is left; false with the reason otherwise.
bool tidy_after_killed_job(std::string& why);
