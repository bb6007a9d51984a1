// Running the ARJ archiver from a DOS command line: DOS paths become host
// paths, names match without regard to case as they did on DOS, the
// exclusion list is handed over in the host's form.
#pragma once
#include <string>
#include <vector>

#include "platform/child.h"

// args are the DOS arguments after the program name. Prints on the console
// and reports not started when arj cannot be run on them.
ChildResult run_arj(const std::vector<std::string>& dos_args);
// How the last arj run ended, as arj itself told it (not started when the
// last run_arj did not start it).
const ChildResult& last_arj_run();
// The host arguments for the DOS ones; false (with a reason) when a path
// names an unmapped drive. list_dir receives converted list files.
bool arj_host_arguments(const std::vector<std::string>& dos_args, const std::string& list_dir,
                        std::vector<std::string>& host_args, std::string& why);
// The first top-level entry of dir whose name begins with '.', or "".
std::string top_level_dot_name(const std::string& dir);
