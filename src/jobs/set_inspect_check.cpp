// keepsake --check: whether the set on a drive is whole.
#include "jobs/set_inspect.h"
#include "jobs/set_inspect_output.h"
#include "jobs/set_inspect_prepare.h"
#include "jobs/set_inspect_verdict.h"
#include "platform/arj/arj_capture.h"
#include "platform/arj/arj_report.h"
#include "platform/host/held_signal.h"
#include "platform/host/standard_descriptors.h"

int check_set(char drive) {
  keep_standard_descriptors();
  Prepared p = prepare_inspection(drive);
  if (!p.ready) {
    // Not getting the lock says nothing about the set, so that goes to standard error; the other
    // refusals are themselves the answer to the check and go where the verdict would.
    if (p.refused.status == kExitBusy) {
      say_on_stderr(p.refused.text);
    } else {
      print_line(p.refused.text);
    }
    return finish_output(p.refused.status);
  }
  ArjRun run = run_arj(inspection_arj_args("t", p.set), false);
  ArjReport r = read_arj_report(run.out);
  // Returned before judging, so a run cut short by a signal prints no verdict.
  if (termination_signal()) return 128 + termination_signal();
  Verdict v = judge(drive, p.set, run, r, true);
  if (!run.child.started || !run.captured) {
    say_on_stderr(v.text);
    return v.status;
  }
  print_line(v.text);
  return finish_output(v.status);
}
