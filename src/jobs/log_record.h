// The record of a job in KEEPSAKE.LOG: four header lines when it starts,
// the trailer for its outcome when it ends.
#pragma once
#include <string>
#include <vector>

#include "jobs/batch_file.h"
#include "jobs/job_outcome.h"

std::string box_line();  // 78 characters of code 196
std::vector<std::string> log_header_lines(JobKind kind, const std::string& time, const std::string& date);
std::vector<std::string> log_trailer_lines(JobOutcome outcome, const std::string& time, const std::string& date);
std::string screen_message(JobOutcome outcome);
// The lines to write before a new record, judged by the log's last bytes.
// A record this program began (its header lines) and left without its
// trailer (a job killed before its outcome was recorded, or whose log
// could not be written) is closed, saying so. Anything else the log ends
// with (a closed record, a user's line, another program's text) stays as
// it is: nothing is written. Either way a last line without its line end
// is ended first (the first line is then empty).
std::vector<std::string> log_lines_closing_open_record(const std::string& log_tail, const std::string& time,
                                                        const std::string& date);
