#include "jobs/log_record.h"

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
