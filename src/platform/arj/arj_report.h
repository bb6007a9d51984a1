// What arj prints while it lists (`arj v`) or tests (`arj t`) a
// multi-volume set, read back into entries, volumes and the first failure.
// The text is arj's standard output as it came, in any state: cut short,
// damaged volumes, a prompt at the end. Nothing here runs anything.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One entry of the set: a file or directory, its pieces on every volume it
// spans added up.
struct ArjEntry {
  std::string path;          // as arj stored it ('/' between the parts)
  bool directory = false;
  unsigned long long size = 0;
  std::string date;          // "YYYY-MM-DD HH:MM:SS", as arj stored it
  bool cut_short = false;    // its last piece read continues on a volume not read
};

struct ArjReport {
  std::vector<ArjEntry> entries;      // arj v: in the set's order
  std::vector<std::string> volumes;   // every volume arj began, as it named it
  int tested_ok = 0;                  // arj t: entries that tested OK (each once)
  // The first failure: arj's own words ("CRC error!", "Bad header",
  // "Can't open /x/keepsake.002"), the entry it was on (may be empty) and
  // the volume it was reading (may be empty).
  std::string failure;
  std::string failed_entry;
  std::string failed_volume;
  // The volume arj could not open ("Can't open NAME"): a missing volume.
  std::string missing_volume;
  // The text ended on one of arj's questions (a volume prompt) with no
  // answer after it: standard input ended there.
  bool ended_at_prompt = false;
};

// arj's two-digit year read as a DOS date: 80..99 are 1980..1999, 00..79
// are 2000..2079. "" when date and time are not arj's "YY-MM-DD" "HH:MM:SS".
std::string arj_date_time(std::string_view date, std::string_view time);
// Whether text (a line not yet ended) is one of arj's questions.
bool is_arj_prompt(std::string_view text);
ArjReport read_arj_report(std::string_view out);
