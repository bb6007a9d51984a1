#include <string>

#include "jobs/job_outcome.h"
#include "platform/runtime/program_end.h"

JobOutcome classify_result_word(const std::string& word) {
  static const struct {
    const char* word;
    JobOutcome outcome;
  } kWords[] = {{"FATAL", JobOutcome::FATAL},
                {"NOMEM", JobOutcome::NOMEM},
                {"WARNING", JobOutcome::WARNING},
                {"DSKFULL", JobOutcome::DSKFULL},
                {"BADCOMN", JobOutcome::BADCOMN}};
  for (const auto& w : kWords)
    if (word == w.word) return w.outcome;
  return JobOutcome::ALLOK;
}

int exit_status_for(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::ALLOK: return kExitOk;
    case JobOutcome::WARNING: return kExitWarning;
    case JobOutcome::FATAL: return kExitFatal;
    case JobOutcome::DSKFULL: return kExitDiskFull;
    case JobOutcome::BADCOMN: return kExitBadCommand;
    case JobOutcome::NOMEM: return kExitNoMemory;
  }
  return kExitFatal;
}
