// The names a job keeps at the top of the host directory, which are never
// the user's.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The staging directory's name in the host directory. It begins with no
// '.', so that a backup's arj never hangs on it (and a backup never finds
// it: it is removed before each job's archiver runs).
inline constexpr const char* kStagingName = "KEEPSAKE.STG";

// The job's own names at the top of the host directory: its scratch files
// (TEMP.$$$, TEMPWORK.BAT, TEST.TMP, TEMP.@@@) and its bookkeeping
// (KEEPSAKE.LOG, the staging directory). Whatever stands at one of them,
// file or directory, and whoever put it there, never goes into a set and
// is never restored; the same names in a subdirectory are the user's.
const std::vector<std::string>& job_scratch_names();
// name is one of them (in any case, as DOS finds them).
bool job_scratch_name(std::string_view name);
