/*
 * Ends the program by an exception thrown after its files are closed; signal 15 gives status 143.
 */
#include "platform/program_end.h"

#include <string>

#include "platform/exit_notes.h"
#include "platform/files.h"

void end_program(int status) {
  close_all_files();
  throw ProgramEnd{status};
}

void end_program_by_signal(int sig) {
  add_exit_note("ended by signal " + std::to_string(sig));
  end_program(128 + sig);
}
