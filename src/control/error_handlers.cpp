#include "control/error_handlers.h"

#include <string>

#include "control/dispatcher.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/runtime/text.h"

namespace {
// Shows the message for a path error; false for a number that is passed over.
bool report_path_error(int code) {
  if (code == kErrPathNotFound) {
    color(7, 0);
    cls();
    locate(13, 11);
    color(12, 0);
    print_text("You've entered an INVALID directory, hit a key to continue.", true);
    print_text("", true);
    print_text("", true);
  } else if (code == kErrAccess) {
    locate(13, 21);
    color(12, 0);
    print_text("INVALID file/directory, hit a key to continue.", true);
  } else {
    return false;
  }
  wait_any_key();
  color(7, 0);
  cls();
  return true;
}

// The DOS name with the host path it stands for beside it.
std::string naming(const char* what) {
  const std::string& subject = last_error_subject();
  return subject.empty() ? what : std::string(what) + ": " + subject + " (" + host_path_for_message(subject) + ")";
}
}  // namespace

void arm_error_handler(ErrorHandler handler) { set_error_handler(handler); }

void interactive_error_handler(int code) {
  if (!report_path_error(code)) return;
  // with the input ended, starting over would only come back here
  if (keyboard_input_ended()) {
    add_exit_note(naming(code == kErrPathNotFound ? "an invalid directory (error 76)"
                                                  : "an invalid file or directory (error 75)") +
                  "; the input ended, so the program did not start over");
    end_program(kExitInputEnded);
  }
  // the screen names only the DOS path; the host path is said at the end
  if (!last_error_subject().empty())
    add_exit_note(naming(code == kErrPathNotFound ? "an invalid directory (error 76)"
                                                  : "an invalid file or directory (error 75)"));
  throw ProgramRestart{code};
}

void command_line_error_handler(int code) {
  if (!report_path_error(code)) return;
  // the screen is cleared by now: say on standard error why the run ended
  add_exit_note(naming(code == kErrPathNotFound ? "ended: an invalid directory (error 76)"
                                                : "ended: an invalid file or directory (error 75)"));
  end_program(kExitPathError);
}

void exit_with_farewell() {
  color(7, 0);
  cls();
  locate(12, 1);
  color(12);
  print_text(spaces(5) + "Thank you for using another fine product from Mendolin Software!", true);
  close_all_files();
  locate(14, 1);
  color(7, 0);
  close_all_files();
  end_program(kExitOk);
}
