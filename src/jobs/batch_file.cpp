#include "jobs/batch_file.h"

#include "control/state.h"
#include "platform/arj/arj_rules.h"

std::string archive_command_line() {
  return arj_line(ArjLine::archive, {target_drive, host_drive, volume_size, ""});
}

std::string extract_command_line() {
  // A host path that ends in a blank (from a trailing backslash) would put
  // a blank before the separator and split the target off the line.
  std::string path = host_path;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return arj_line(ArjLine::extract, {target_drive, host_drive, volume_size, path});
}

std::vector<std::string> batch_file_lines(JobKind kind) {
  bool backup = kind == JobKind::backup;
  std::vector<std::string> lines = {"@ECHO OFF", backup ? archive_command_line() : extract_command_line()};
  // the ladder, highest code first; the labels, lowest first, OK leading
  const std::vector<ArjExitWord>& exits = arj_exit_words();
  for (auto e = exits.rbegin(); e != exits.rend(); ++e)
    lines.push_back("IF ERRORLEVEL " + std::to_string(e->code) + " GOTO " + e->label);
  lines.push_back(backup ? "GOTO FATAL" : "GOTO END");
  for (const ArjExitWord& e : exits) {
    lines.push_back(std::string(":") + e.label);
    lines.push_back(std::string("ECHO ") + e.word + " > TEMP.$$$");
    lines.push_back("GOTO END");
  }
  lines.push_back(":END");
  return lines;
}
