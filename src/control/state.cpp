/*
 * Holds the program-wide variables as plain globals that start empty or false; clear_state puts
 * them back to those starting values.
 */
#include "control/state.h"

std::string host_path, host_drive, host_dir, target_drive, volume_size, start_drive, start_dir;
const char* const kDefaultHostPath = "C:\\CV30";
bool command_line_restore = false, confirmation_preset = false;

void clear_state() {
  host_path.clear();
  host_drive.clear();
  host_dir.clear();
  target_drive.clear();
  volume_size.clear();
  start_drive.clear();
  start_dir.clear();
  command_line_restore = confirmation_preset = false;
}
