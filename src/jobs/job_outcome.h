// The outcome of a job, named by the result word its batch file leaves.
#pragma once
#include <string>

enum class JobOutcome { ALLOK, WARNING, FATAL, DSKFULL, BADCOMN, NOMEM };

// Exact comparison with FATAL, NOMEM, WARNING, DSKFULL and BADCOMN, in that
// order; any other word (ALLOK, empty, unlisted) gives ALLOK.
JobOutcome classify_result_word(const std::string& word);
int exit_status_for(JobOutcome outcome);
