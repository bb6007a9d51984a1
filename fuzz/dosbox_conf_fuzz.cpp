// The DOSBox reader on any configuration text: it never refuses for a
// line of [autoexec], maps each letter at most once and never Z:, and
// every note and error names the file and a line that exists; a mount
// line's directory is one that exists (an imgmount line names a file).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cli/dosbox_conf.h"
#include "platform/host/host_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // the first byte picks the directories that exist: none, all, or every other
  const int exists = size ? data[0] % 3 : 1;
  auto is_directory = [exists](const std::string& d) { return exists == 1 || (exists == 2 && d.size() % 2); };
  DosboxConf conf = parse_dosbox_conf(text, "f.conf", "/conf", "/home", is_directory);
  const int lines = static_cast<int>(split_lines(text).size());
  auto names_a_line = [lines](const std::string& s) {
    if (s.rfind("f.conf:", 0) != 0) return false;
    int line = std::atoi(s.c_str() + 7);
    return line >= 1 && line <= lines;
  };
  if (!conf.error.empty()) {
    if (!names_a_line(conf.error) || conf.error.find("a section header without ']'") == std::string::npos) std::abort();
    if (!conf.mounts.empty()) std::abort();
  }
  bool seen[26] = {};
  for (const DosboxMount& m : conf.mounts) {
    if (m.letter < 'A' || m.letter > 'Y' || seen[m.letter - 'A']) std::abort();
    seen[m.letter - 'A'] = true;
    if (m.line < 1 || m.line > lines || m.dir.empty() || (!m.image && !is_directory(m.dir))) std::abort();
  }
  for (const std::string& n : conf.notes)
    if (!names_a_line(n)) std::abort();
  return 0;
}
