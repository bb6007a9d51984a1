#include "jobs/log_record.h"

#include <cstddef>
#include <string_view>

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

namespace {
const char kDigitTime[] = "##:##:##";
const char kDigitDate[] = "##-##-####";

// Whether a line of the log is the line of pattern ('#' stands for any
// digit): all of it, or (a line cut short) its beginning.
bool fits(std::string_view line, std::string_view pattern, bool whole) {
  if (line.size() > pattern.size() || (whole && line.size() != pattern.size())) return false;
  for (size_t i = 0; i < line.size(); ++i)
    if (pattern[i] == '#' ? line[i] < '0' || line[i] > '9' : line[i] != pattern[i]) return false;
  return true;
}

// The lines of the closing a later job writes, without the empty line
// that ends a line cut short.
std::vector<std::string> closing_lines(const std::string& time, const std::string& date) {
  return {box_line(),
          "Backup operation ended with no outcome recorded.",
          "",
          "The program was ended, or this log could not be written, before",
          "the outcome was recorded. What ARJ did is not known.",
          "",
          "Record closed at " + time + " on " + date + " by the next job.",
          box_line()};
}

struct LogLines {
  std::vector<std::string> lines;
  bool last_cut = false;  // the last line has no line end
};

enum class Walk { done, ran_out, cut, mismatch };
struct Walked {
  Walk how;
  size_t at;  // the line it stopped at, or the one after the last when done
};

// The log's lines from i against the lines a record has, in order: all of
// them there (done), the log ending among them (ran_out: a record left
// open), a line ended before its end (cut: a later job ended it), or
// another line.
Walked walk(const LogLines& log, size_t i, const std::vector<std::string>& pattern) {
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (i == log.lines.size()) return {Walk::ran_out, i};
    const std::string& line = log.lines[i];
    if (log.last_cut && i + 1 == log.lines.size()) {
      // the log ends in the middle of one of the record's lines
      for (size_t later = k; later < pattern.size(); ++later)
        if (fits(line, pattern[later], false)) return {Walk::ran_out, i};
      return {Walk::mismatch, i};
    }
    if (!fits(line, pattern[k], true))
      return {!line.empty() && fits(line, pattern[k], false) ? Walk::cut : Walk::mismatch, i};
    ++i;
  }
  return {Walk::done, i};
}

enum class Tail { closed, open, foreign };

// From line i on, what later jobs wrote to close the record (each of
// them perhaps killed in turn before its closing was whole).
Tail closings_from(const LogLines& log, size_t i) {
  std::vector<std::string> closing = closing_lines(kDigitTime, kDigitDate);
  while (i < log.lines.size()) {
    Walked w = walk(log, i, closing);
    switch (w.how) {
      case Walk::done:
        return w.at == log.lines.size() ? Tail::closed : Tail::foreign;
      case Walk::ran_out:
        return Tail::open;
      case Walk::cut:
        i = w.at + 1;
        break;
      case Walk::mismatch:
        if (w.at == i) return Tail::foreign;
        i = w.at;
        break;
    }
  }
  return Tail::open;
}

// What the log's last record is: closed, left open by this program, or
// not this program's at all.
Tail judge_tail(const LogLines& log) {
  const std::vector<std::string>& l = log.lines;
  size_t n = l.size();
  std::string title = log_header_lines(JobKind::backup, "", "")[1];
  auto is = [&](size_t i, const std::string& p) { return fits(l[i], p, !(log.last_cut && i + 1 == n)); };
  auto closed_line = [&](size_t i) {
    return is(i, std::string("Log file closed at ") + kDigitTime + " on " + kDigitDate + ".") ||
           is(i, closing_lines(kDigitTime, kDigitDate)[6]);
  };
  // where the last record begins: a box line, the title after it (or the
  // end of the log); a record's closing box line is no beginning
  size_t start = n;
  for (size_t i = n; i-- > 0;) {
    if (!is(i, box_line())) continue;
    if (i + 1 < n ? is(i + 1, title) : !(i > 0 && !log.last_cut && closed_line(i - 1))) {
      start = i;
      break;
    }
  }
  if (start == n) return Tail::foreign;
  Tail best = Tail::foreign;
  for (JobKind kind : {JobKind::backup, JobKind::restore}) {
    for (JobOutcome outcome : {JobOutcome::ALLOK, JobOutcome::WARNING, JobOutcome::FATAL, JobOutcome::DSKFULL,
                               JobOutcome::BADCOMN, JobOutcome::NOMEM}) {
      std::vector<std::string> record = log_header_lines(kind, kDigitTime, kDigitDate);
      for (const std::string& t : log_trailer_lines(outcome, kDigitTime, kDigitDate)) record.push_back(t);
      Walked w = walk(log, start, record);
      Tail t = Tail::foreign;
      switch (w.how) {
        case Walk::done:
          t = w.at == n ? Tail::closed : Tail::foreign;
          break;
        case Walk::ran_out:
          t = Tail::open;
          break;
        case Walk::cut:
          t = closings_from(log, w.at + 1);
          break;
        case Walk::mismatch:
          // a later job's closing from here, or from the box line before
          // (taken for the trailer's first line)
          t = w.at > start ? closings_from(log, w.at) : Tail::foreign;
          if (t != Tail::closed && w.at > start + 1 && is(w.at - 1, box_line())) {
            Tail from_box = closings_from(log, w.at - 1);
            if (from_box != Tail::foreign) t = from_box;
          }
          break;
      }
      if (t == Tail::closed) return t;
      if (t == Tail::open) best = t;
    }
  }
  return best;
}
}  // namespace

std::vector<std::string> log_lines_closing_open_record(const std::string& log_tail, const std::string& time,
                                                        const std::string& date) {
  if (log_tail.empty()) return {};
  LogLines log;
  std::string line;
  for (char c : log_tail) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    log.lines.push_back(line);
    line.clear();
  }
  log.last_cut = log_tail.back() != '\n';
  if (log.last_cut) log.lines.push_back(line);
  Tail tail = judge_tail(log);
  std::vector<std::string> out;
  if (log.last_cut) out.push_back("");  // the next lines begin a line of their own
  if (tail != Tail::open) return out;
  for (const std::string& l : closing_lines(time, date)) out.push_back(l);
  return out;
}
