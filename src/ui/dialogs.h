// The confirmation dialogs before every job, and the host directory probe.
#pragma once
#include <string>

#include "control/dispatcher.h"

Step confirm_backup(std::string& path, std::string& drive, std::string& size);
Step confirm_command_line_backup(std::string& path, std::string& drive, std::string& size);
Step confirm_restore(std::string& path, std::string& drive, std::string& size);
// Creates host_drive\host_dir\TEST.TMP as file 7 and closes it; a failure
// goes to the armed error handler.
void probe_host_dir();
// "Enter the CORRECT format of the PATH..." on row 23, a key, a cleared screen.
void report_path_format();
