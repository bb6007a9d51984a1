#include "jobs/arj_run.h"

#include "platform/arj/arj_adapter.h"
#include "platform/dos/interpreter.h"

void register_arj_runner() { set_outside_program("ARJ", run_arj); }
