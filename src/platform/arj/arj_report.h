// What arj prints while it lists (`arj v`) or tests (`arj t`) a
// multi-volume set, read back into entries, volumes and the first failure.
// The text is arj's standard output as it came, in any state: cut short,
// damaged volumes, a prompt at the end. Nothing here runs anything.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/arj/arj_headers.h"
#include "platform/arj/arj_rules.h"  // is_arj_prompt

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
  // arj v read with the volumes' names: the first entry whose name was not
  // found whole where arj printed it (its headers could not be read, or
  // say otherwise), as far as it was read, and its volume. A name may hold
  // line breaks and lines like arj's own: such an entry may not be what
  // it seems. Empty when every name was found.
  std::string unsure_name;
  std::string unsure_volume;
};

// A date and time as arj writes them with -2k1 (its unambiguous form):
// "YY-MM-DD" for 1970 to 2069 (70..99 are 1970..1999, 00..69 2000..2069),
// "YYY-MM-DD" for 2070 to 2199 (070..199, 2000 + YYY; arj's dates end in
// 2107); "YYYY-MM-DD HH:MM:SS", or "" when they are not of that form.
std::string arj_date_time(std::string_view date, std::string_view time);
// volumes: the names of each volume arj announced (`arj v`), found by
// where the announcing line begins in out; with them each name is taken
// whole, whatever lines it seems to hold, and the line after it is arj's.
ArjReport read_arj_report(std::string_view out, const std::vector<AnnouncedVolume>* volumes = nullptr);
