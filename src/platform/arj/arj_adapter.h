// Running the ARJ archiver from a DOS command line: DOS paths become host
// paths, names match without regard to case as they did on DOS, the
// exclusion list is handed over in the host's form.
#pragma once
#include <string>
#include <vector>

#include "platform/host/child.h"

// args are the DOS arguments after the program name. Prints on the console
// and reports not started when arj cannot be run on them.
ChildResult run_arj(const std::vector<std::string>& dos_args);
// How the last arj run ended, as arj itself told it (not started when the
// last run_arj did not start it).
const ChildResult& last_arj_run();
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
