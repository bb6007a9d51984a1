// The command-tail parse on any tail: the path, drive and size it takes
// are never longer than the tail gives them room for, and an error it
// raises is one that start-up's handler deals with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "control/state.h"
#include "platform/host/command_tail.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/text.h"
#include "steps/program_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int raised;
  raised = 0;
  set_error_handler([](int number) {
    if (number != kErrIllegalCall) std::abort();
    ++raised;
  });
  set_command_tail(std::string(reinterpret_cast<const char*>(data), size));
  command_tail = ucase(command_tail_text());
  if (command_tail.empty()) return 0;
  clear_state();
  clear_exit_notes();  // a run's notes are the run's own: the program runs once, the fuzzer millions of times
  parse_command_line();
  if (host_drive.size() > 2 || target_drive.size() > 1 || volume_size.size() > 4) std::abort();
  if (host_path.size() > command_tail.size()) std::abort();
  if (host_drive != host_path.substr(0, host_drive.size())) std::abort();
  return 0;
}
