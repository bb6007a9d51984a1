// The ARJ archiver's translator: a DOS command line becomes arj's on the
// host (DOS paths become host paths, names match without regard to case as
// they did on DOS, the exclusion list is handed over in the host's form),
// and how arj ended becomes what DOS ARJ's exit codes and words say. What
// a job does around arj (staging, the tree check, the set) is the job's.
#pragma once
#include <string>
#include <vector>

#include "platform/host/child.h"

// The list files converted for arj. Each lives in memory only and is
// handed over as /proc/self/fd/N, the descriptor arj inherits: it goes with
// the descriptor (closed with this object, or with the process however it
// ends), so that no converted copy is ever left to tidy.
struct ConvertedLists {
  std::vector<int> fds;
  std::vector<std::string> texts;  // what each holds, as arj reads it
  ConvertedLists() = default;
  ~ConvertedLists();
  ConvertedLists(const ConvertedLists&) = delete;
  ConvertedLists& operator=(const ConvertedLists&) = delete;
};
// The host arguments for the DOS ones; false (with a reason) when a path
// names an unmapped drive. lists receives the converted list files.
bool arj_host_arguments(const std::vector<std::string>& dos_args, ConvertedLists& lists,
                        std::vector<std::string>& host_args, std::string& why);
// The first top-level entry of dir whose name begins with '.', or "".
std::string top_level_dot_name(const std::string& dir);
// Runs arj on host arguments; a reason line tells how it ended when that
// was not success. With stage_fd (not -1) an extract goes into that
// directory, never into its target: arj starts there, given as a
// descriptor that no rename or link can redirect, and extracts into "./".
// Its questions get one piped line each, in a backup as in a restore: arj
// never takes the answers meant for later. names go after the target: the
// entries an extract takes (all without them). Its output passes through
// watch when one is given.
ChildResult run_archiver(std::vector<std::string> host_args, int stage_fd, const std::vector<std::string>& names = {},
                         const OutputWatch* watch = nullptr);
// arj's result as DOS ARJ's: its ladder reads 9 and up as "not enough
// memory"; Debian's arj means other things by 9, 11 and 12 (not an ARJ
// archive, a user break, too many chapters), all of them fatal to the job.
ChildResult as_dos_arj(ChildResult r);
// The names the command line (its -x patterns and the converted lists)
// keeps out of the set, as patterns of the tree check.
std::vector<std::string> arj_exclusion_patterns(const std::vector<std::string>& host_args, const ConvertedLists& lists);
// Why arj could not be started, in words ("arj cannot be run (...)").
std::string arj_not_started_reason(const ChildResult& r);
