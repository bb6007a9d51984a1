// The path-entry screens and their one-line field editor.
#pragma once
#include <string>

#include "control/dispatcher.h"

enum class PathSide { menu, restore };

Step enter_host_path();
Step enter_restore_path();
// Edits host_path in the field at row, col; exit_key non-zero allows the
// exit keys, and receives the key that ended editing.
Step edit_path_field(int row, int col, int width, int fg, int bg, int& exit_key, const std::string& initial,
                     PathSide side);
void error_beep();
