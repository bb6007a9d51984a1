#include "control/dispatcher.h"

#include "platform/files.h"

void run_steps(Step first, Step (*restart_step)()) {
  Step next = std::move(first);
  while (next.run) {
    try {
      Step current = std::move(next);
      next = current.run();
    } catch (const ProgramRestart&) {
      close_all_files();
      next = Step{restart_step};
    }
  }
}
