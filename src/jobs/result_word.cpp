/*
 * One fixed table ties each result word to its outcome and exit status, and the three lookups
 * below scan it, so a changed row reaches them all.
 */
#include <string>

#include "jobs/job_outcome.h"
#include "platform/runtime/program_end.h"

const ResultWord (&result_words())[6] {
  static const ResultWord kWords[6] = {{"ALLOK", JobOutcome::ALLOK, kExitOk},
                                       {"WARNING", JobOutcome::WARNING, kExitWarning},
                                       {"FATAL", JobOutcome::FATAL, kExitFatal},
                                       {"DSKFULL", JobOutcome::DSKFULL, kExitDiskFull},
                                       {"BADCOMN", JobOutcome::BADCOMN, kExitBadCommand},
                                       {"NOMEM", JobOutcome::NOMEM, kExitNoMemory}};
  return kWords;
}

// The match is exact, capitals included; run_job.cpp trims and capitalises the word before asking.
bool is_result_word(const std::string& word) {
  for (const ResultWord& w : result_words())
    if (word == w.word) return true;
  return false;
}

// Check is_result_word first where an unknown word must not pass as success, as outcome_of does.
JobOutcome classify_result_word(const std::string& word) {
  for (const ResultWord& w : result_words())
    if (word == w.word) return w.outcome;
  return JobOutcome::ALLOK;
}

// An outcome without a row falls back to the fatal status.
int exit_status_for(JobOutcome outcome) {
  for (const ResultWord& w : result_words())
    if (w.outcome == outcome) return w.exit_status;
  return kExitFatal;
}
