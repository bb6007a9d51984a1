// What a job that was killed (SIGKILL, a power cut) left behind, removed by
// the next job on that host directory; and the names the job keeps at the
// top of the host directory, which are never the user's.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The job's own names at the top of the host directory: its scratch files
// (TEMP.$$$, TEMPWORK.BAT, TEST.TMP, TEMP.@@@) and its bookkeeping
// (KEEPSAKE.LOG, the staging directory). Whatever stands at one of them,
// file or directory, and whoever put it there, never goes into a set and
// is never restored; the same names in a subdirectory are the user's.
const std::vector<std::string>& job_scratch_names();
// name is one of them (in any case, as DOS finds them).
bool job_scratch_name(std::string_view name);

// In the current directory, which is the host directory: a restore's
// staging directory (only when it is provably this program's), the batch
// file TEMPWORK.BAT and the result file TEMP.$$$ (a link itself, never its
// target). The set a killed backup was replacing is the drive's, put right
// by tidy_killed_backup. The exclusion list the adapter hands to arj lives
// in memory and dies with the job, so nothing of it is ever left. True
// when nothing is left; false with the reason otherwise.
bool tidy_after_killed_job(std::string& why);
