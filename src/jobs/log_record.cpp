#include "jobs/log_record.h"

#include <cstddef>

namespace {
struct Report {
  JobOutcome outcome;
  const char* first;
  std::vector<const char*> details;
  const char* message;
};

const Report& report_for(JobOutcome outcome) {
  static const Report kReports[] = {
      {JobOutcome::ALLOK, "Backup operation successfully completed!", {"No errors were encountered."},
       "Operation successfully completed with no errors."},
      {JobOutcome::WARNING, "Backup operation completed with possible errors.",
       {"The operation was either canceled, or ARJ could not", "find its needed file(s)."},
       "Operation canceled, or needed file(s) was not found."},
      {JobOutcome::FATAL, "Backup operation completed with errors.", {"ARJ reported a FATAL error!"},
       "FATAL error encountered!"},
      {JobOutcome::DSKFULL, "Backup operation completed with errors.",
       {"ARJ reported a disk full and/or disk write error."}, "Disk full and/or disk write error."},
      {JobOutcome::BADCOMN, "Backup operation completed with errors.",
       {"You have supplied an  invalid command line  parameter.",
        "Please look this over, correct any errors then restart", "this program to make a valid backup."},
       "Invalid command line parameters."},
      {JobOutcome::NOMEM, "Backup operation completed with possible errors.", {"Not enough memory for operation."},
       "Not enough memory for operation."},
  };
  for (const Report& r : kReports)
    if (r.outcome == outcome) return r;
  return kReports[2];
}
}  // namespace

std::string box_line() { return std::string(78, static_cast<char>(196)); }

std::vector<std::string> log_header_lines(JobKind kind, const std::string& time, const std::string& date) {
  return {box_line(), "   ******** Corvanta Backup version 4.4 by Tallisk/Marrowen ********",
          std::string(kind == JobKind::backup ? "   Backup" : "   Restore") + " operation was started at " + time +
              " on " + date,
          "   ARJ invoked."};
}

std::vector<std::string> log_trailer_lines(JobOutcome outcome, const std::string& time, const std::string& date) {
  const Report& r = report_for(outcome);
  std::vector<std::string> lines = {box_line(), r.first, ""};
  for (const char* d : r.details) lines.push_back(d);
  lines.push_back("");
  lines.push_back("Log file closed at " + time + " on " + date + ".");
  lines.push_back(box_line());
  return lines;
}

std::string screen_message(JobOutcome outcome) { return report_for(outcome).message; }

std::vector<std::string> log_lines_closing_open_record(const std::string& log_tail, const std::string& time,
                                                        const std::string& date) {
  if (log_tail.empty()) return {};
  std::vector<std::string> lines;
  std::string line;
  for (char c : log_tail) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  bool line_ended = log_tail.back() == '\n';
  // a closed record ends with its closing line and a box line
  size_t n = lines.size();
  if (line_ended && n >= 2 && lines[n - 1] == box_line() &&
      (lines[n - 2].rfind("Log file closed at ", 0) == 0 || lines[n - 2].rfind("Record closed at ", 0) == 0))
    return {};
  std::vector<std::string> out;
  if (!line_ended) out.push_back("");
  out.push_back(box_line());
  out.push_back("Backup operation ended with no outcome recorded.");
  out.push_back("");
  out.push_back("The program was ended, or this log could not be written, before");
  out.push_back("the outcome was recorded. What ARJ did is not known.");
  out.push_back("");
  out.push_back("Record closed at " + time + " on " + date + " by the next job.");
  out.push_back(box_line());
  return out;
}
