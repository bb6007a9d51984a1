// The names an arj volume holds, read from its local file headers (the
// name and comment fields, each ended by a zero byte), not from what arj
// prints: a name may hold any byte but zero, line breaks among them, so
// only the headers tell where one ends. Nothing else of an entry is read
// here; sizes, dates and kinds are what arj itself reports.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct ArjName {
  std::string name;     // as stored ('/' between the parts)
  std::string comment;  // the entry's comment, usually empty
};

// The names of every entry of the volume at path, in the order arj lists
// them, and the archive's own comment (its main header's). False (names
// holds those read so far) when the file cannot be read or is not an arj
// archive to its end header.
bool read_arj_names(const std::string& path, std::string& archive_comment, std::vector<ArjName>& names);

// What the follower of `arj v` read of each volume arj announced: where in
// arj's output the announcing line begins, and that volume's names.
struct AnnouncedVolume {
  size_t line_at = 0;
  bool read = false;
  std::string comment;  // the archive's comment, which arj prints after "Archive created: ..."
  std::vector<ArjName> names;
};
