// The interactive start: title screen, main menu and option C's first step.
#pragma once
#include <string>

#include "control/dispatcher.h"

Step show_title();
Step show_main_menu(const std::string& path);
// The step that shows the main menu with path (as it is now) on it.
Step back_to_menu(const std::string& path);
Step continue_with_backup();
