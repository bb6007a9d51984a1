// The record of a job in KEEPSAKE.LOG: which records the next job closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/job_outcome.h"
#include "jobs/log_record.h"
#include "test_support.h"

// Which records the next job closes, and how: by the log's last bytes.
// Only a record this program began and left without its trailer is
// closed; a tail of any other kind stays as it is, and the next record
// follows it (on a line of its own).
TEST(LogRecord, OnlyARecordThisProgramLeftOpenIsClosed) {
  std::string box = box_line() + "\r\n";
  auto text = [](const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
  };
  std::string header = text(log_header_lines(JobKind::backup, "10:00:00", "12-25-2026"));
  std::string restore_header = text(log_header_lines(JobKind::restore, "10:00:00", "12-25-2026"));
  std::string closed = text(log_trailer_lines(JobOutcome::ALLOK, "10:01:00", "12-25-2026"));
  std::string closed_badcomn = text(log_trailer_lines(JobOutcome::BADCOMN, "10:01:00", "12-25-2026"));
  std::string closing = text(log_lines_closing_open_record(header, "11:00:00", "12-25-2026"));
  std::string cut_closing = text(log_lines_closing_open_record(header + "Log file clo", "11:00:00", "12-25-2026"));
  // a record of another program's (an older version's): its own title,
  // and a trailer this program never writes
  std::string older =
      box + "   ******** Corvanta Backup version 4.2 by Tallisk/Marrowen ********\r\n"
            "   Backup operation was started at 09:00:00 on 03-04-1994\r\n   ARJ invoked.\r\n" +
      box + "Backup operation successfully completed!\r\n\r\nLog closed.\r\n";
  struct Row {
    const char* what;
    std::string tail;
    bool closes;
    bool ends_line_first;  // the tail's last line is ended first
  };
  const Row rows[] = {
      {"an empty log", "", false, false},
      {"a complete record", header + closed, false, false},
      {"a complete record of three detail lines", restore_header + closed_badcomn, false, false},
      {"a record closed by a later job", header + closing, false, false},
      {"a record cut in a line, closed by a later job", header + "Log file clo" + cut_closing, false, false},
      {"a header alone (killed)", header, true, false},
      {"a restore's header alone (killed)", closed + restore_header, true, false},
      {"a header cut after its second line", header.substr(0, header.find("   Backup operation")), true, false},
      {"a trailer cut short", header + box + "Backup operation successfully completed!\r\n", true, false},
      {"a trailer without its last box line", header + closed.substr(0, closed.size() - box.size()), true, false},
      {"a line cut in the middle", header + "Log file clo", true, true},
      {"a box line without its line end", header + closed.substr(0, closed.size() - 2), true, true},
      {"a later job's closing cut short", header + closing.substr(0, closing.size() - box.size()), true, false},
      // tails this program did not leave
      {"a user's line after a complete record", header + closed + "Tape 3 went to the safe.\r\n", false, false},
      {"a user's line without its line end", header + closed + "checked", false, true},
      {"a user's line after a killed record", header + "the power failed here\r\n", false, false},
      {"a user's empty line after a complete record", header + closed + "\r\n", false, false},
      {"an older program's log", older, false, false},
      {"a complete record, then DOS's end-of-file mark", header + closed + "\x1a", false, true},
      {"foreign text", "Nothing to do with any backup.\n", false, false},
      {"foreign bytes", std::string("PK\x03\x04\x14\0\0\0", 8), false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto lines = log_lines_closing_open_record(row.tail, "11:00:00", "12-25-2026");
    bool closes = std::find(lines.begin(), lines.end(), "Backup operation ended with no outcome recorded.") != lines.end();
    EXPECT_EQ(closes, row.closes) << testing::PrintToString(lines);
    if (closes != row.closes) continue;
    if (!row.closes) {
      // nothing, or the line end that puts the next record on a line of its own
      EXPECT_EQ(lines, row.ends_line_first ? std::vector<std::string>{""} : std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(lines.front().empty(), row.ends_line_first);
    EXPECT_EQ(lines.back(), box_line());
    EXPECT_EQ(lines[row.ends_line_first ? 2 : 1], "Backup operation ended with no outcome recorded.");
    EXPECT_EQ(lines[lines.size() - 2], "Record closed at 11:00:00 on 12-25-2026 by the next job.");
  }
}
