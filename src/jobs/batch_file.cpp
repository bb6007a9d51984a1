#include "jobs/batch_file.h"

#include <iterator>

#include "control/state.h"
#include "platform/runtime/text.h"

std::string archive_command_line() {
  return "arj a " + target_drive + ":\\keepsake.000 -r -vv" + volume_size +
         " -a1 -b2 -i1 -js -jt -xkeepsake.log -x!" + host_drive + "\\exclude.lst -ji" + host_drive +
         "\\keepsake.idx -w" + host_drive + "\\ -jm";
}

std::string extract_command_line() {
  // A host path that ends in a blank (from a trailing backslash) would put
  // a blank before the separator and split the target off the line.
  std::string path = host_path;
  while (!path.empty() && path.back() == ' ') path.pop_back();
  return "arj x -& -i1 -jycn -vv " + target_drive + ":\\keepsake.000 " + path + "\\";
}

std::vector<std::string> batch_file_lines(JobKind kind) {
  bool backup = kind == JobKind::backup;
  std::vector<std::string> lines = {"@ECHO OFF", backup ? archive_command_line() : extract_command_line()};
  const char* ladder[] = {"IF ERRORLEVEL 8 GOTO NOMEM",  "IF ERRORLEVEL 7 GOTO BADCOMN", "IF ERRORLEVEL 5 GOTO DSKFULL",
                          "IF ERRORLEVEL 2 GOTO FATAL",  "IF ERRORLEVEL 1 GOTO WARNING", "IF ERRORLEVEL 0 GOTO OK"};
  lines.insert(lines.end(), std::begin(ladder), std::end(ladder));
  lines.push_back(backup ? "GOTO FATAL" : "GOTO END");
  lines.push_back(":OK");
  lines.push_back("ECHO ALLOK > TEMP.$$$");
  lines.push_back("GOTO END");
  for (const char* word : {"WARNING", "FATAL", "DSKFULL", "BADCOMN", "NOMEM"}) {
    lines.push_back(std::string(":") + word);
    lines.push_back(std::string("ECHO ") + word + " > TEMP.$$$");
    lines.push_back("GOTO END");
  }
  lines.push_back(":END");
  return lines;
}
