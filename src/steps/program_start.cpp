#include "steps/program_start.h"

#include <functional>

#include "control/error_handlers.h"
#include "control/state.h"
#include "platform/dos/files.h"
#include "platform/dos/interpreter.h"
#include "platform/host/command_tail.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "platform/sets/job_lock.h"
#include "steps/steps.h"

std::string command_tail;

namespace {
std::string g_start_line;  // the line read back; kept when a later capture fails
}

Step program_start() {
  arm_error_handler(interactive_error_handler);
  job_locks_reset();  // a restart holds nothing a dialog took
  capture_start_directory();
  command_tail = ucase(command_tail_text());
  if (command_line_restore) {
    split_host_path(host_path);
    return Step{[] { return confirm_command_line_restore(host_path, target_drive, volume_size); }};
  }
  if (command_tail.empty()) return Step{show_title};
  parse_command_line();
  return Step{[] { return confirm_command_line_backup(host_path, target_drive, volume_size); }};
}

void capture_start_directory() {
  // Whatever stands at TEMP.@@@, start-up goes on: a step that fails keeps
  // the line read before, and never starts the program over.
  PassOverErrors pass_over;
  run_command("CD > TEMP.@@@");
  open_file("TEMP.@@@", 5, FileMode::input);
  read_line(5, g_start_line);
  close_file(5);
  delete_file("TEMP.@@@");
  start_drive = trim(ucase(left(g_start_line, 2)));
  // a line shorter than three characters fails the substring (error 5):
  // the step is passed over and start_dir keeps its value
  mid(start_dir, g_start_line, 4, static_cast<int>(g_start_line.size()) - 3);
  start_dir = trim(ucase(start_dir));
}

void split_host_path(std::string& path) {
  path = trim(ucase(path));
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  std::string token = path;
  if (!token.empty() && token.back() == '\\') token.back() = ' ';
  host_drive = left(token, 2);
  mid(host_dir, token, 4, static_cast<int>(token.size()) - 3);
  host_dir = trim(host_dir);
}

void parse_command_line() {
  const std::string& t = command_tail;
  int first_blank = instr(1, t, " ");
  std::string path_token = trim(ucase(left(t, first_blank)));
  if (!path_token.empty() && path_token.back() == '\\') path_token.back() = ' ';
  host_drive = left(path_token, 2);
  mid(host_dir, path_token, 4, static_cast<int>(path_token.size()) - 3);
  std::string drive;
  mid(drive, t, first_blank + 1, 1);
  target_drive = trim(drive);
  int second_blank = instr(first_blank + 1, t, " ");
  std::string size;
  mid(size, t, second_blank + 1, 4);
  volume_size = trim(size);
  if (volume_size == "AUTO") volume_size = "a";
  host_path = path_token;
  // "C:CV30": an unquoted backslash that the shell took away
  if (host_path.size() >= 3 && host_path[1] == ':' && host_path[2] != '\\') {
    std::string quoted = host_path.substr(0, 2) + "\\" + host_path.substr(2);
    std::string rest = t.size() > path_token.size() ? t.substr(path_token.size()) : "";
    add_exit_note("the path " + host_path + " has no \"\\\" after \"" + host_path.substr(0, 2) +
                  "\": the shell may have removed a backslash; quote the path, as in keepsake '" + quoted + "'" +
                  (rest.empty() ? "" : " " + trim(rest)));
  }
}
