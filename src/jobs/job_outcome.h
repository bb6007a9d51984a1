// The outcome of a job, named by the result word its batch file leaves.
#pragma once
#include <string>

enum class JobOutcome { ALLOK, WARNING, FATAL, DSKFULL, BADCOMN, NOMEM };

// The six result words, each with its outcome and the program's exit status.
struct ResultWord {
  const char* word;
  JobOutcome outcome;
  int exit_status;
};
const ResultWord (&result_words())[6];

// Whether word is one of the six the batch file writes.
bool is_result_word(const std::string& word);
// The outcome a word names; any other word (empty, unlisted) gives ALLOK.
JobOutcome classify_result_word(const std::string& word);
int exit_status_for(JobOutcome outcome);
