#include "control/dispatcher.h"

#include <string>
#include <utility>

#include "platform/dos/files.h"
#include "platform/host/child.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"

namespace {
// The last restart: its error, the number of steps run since the restart
// before it, and whether the main menu was reached since.
struct LastRestart {
  bool known = false;
  int error = 0;
  long step = 0;
};
LastRestart g_last;
bool g_progress = false;
}  // namespace

void note_restart_progress() { g_progress = true; }

void run_steps(Step (*start)()) {
  Step next{start};
  long steps = 0;  // since the last restart
  g_last = LastRestart{};
  while (next.run) {
    try {
      Step current = std::move(next);
      ++steps;
      next = current.run();
    } catch (const ProgramRestart& restart) {
      close_all_files();
      end_program_if_signal_held();
      // The same error at the same step again, with no menu in between:
      // starting over would only repeat it.
      if (g_last.known && !g_progress && g_last.error == restart.error && g_last.step == steps) {
        add_exit_note("ended: error " + std::to_string(restart.error) +
                      " came back at the same step after a restart");
        end_program(kExitPathError);
      }
      g_last = LastRestart{.known = true, .error = restart.error, .step = steps};
      g_progress = false;
      steps = 0;
      next = Step{start};
    }
  }
}
