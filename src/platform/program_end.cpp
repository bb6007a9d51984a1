#include "platform/program_end.h"

#include "platform/files.h"

void end_program(int status) {
  close_all_files();
  throw ProgramEnd{status};
}
