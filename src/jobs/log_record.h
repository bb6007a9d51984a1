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
// The lines that close a record left open (a job killed before its outcome
// was recorded, or whose log could not be written), judged by the log's
// last bytes: none when the log is empty or its last record is closed. A
// last line cut short is ended first (the first line is then empty).
std::vector<std::string> log_lines_closing_open_record(const std::string& log_tail, const std::string& time,
                                                        const std::string& date);
