// The interactive steps, from the title to the confirmation dialogs. Each
// step hands over to the next by returning it (control/dispatcher.h);
// this one header names them all, so that the steps reach each other
// through it and never through one another's files.
#pragma once
#include <string>

#include "control/dispatcher.h"

// The title screen and the main menu.
Step show_title();
Step show_main_menu(const std::string& path);
// The step that shows the main menu with path (as it is now) on it.
Step back_to_menu(const std::string& path);
// Option C's first step: the host directory from the menu's path, probed.
Step continue_with_backup();

// The one-key drive and size prompts.
Step prompt_target_drive();
Step prompt_volume_size();
Step prompt_source_drive();

// The path-entry screens (option P, and the restore's host directory).
Step enter_host_path();
Step enter_restore_path();

// The confirmation dialogs before every job.
Step confirm_backup(std::string& path, std::string& drive, std::string& size);
Step confirm_command_line_backup(std::string& path, std::string& drive, std::string& size);
Step confirm_restore(std::string& path, std::string& drive, std::string& size);
// keepsake --restore: the host directory made when it is missing (its
// parent there), then the restore's confirmation, ending as the
// command-line backup's does.
Step confirm_command_line_restore(std::string& path, std::string& drive, std::string& size);

// Creates host_drive\host_dir\TEST.TMP as file 7 and closes it; a failure
// goes to the armed error handler.
void probe_host_dir();
// "Enter the CORRECT format of the PATH..." on row 23, a key, a cleared screen.
void report_path_format();
