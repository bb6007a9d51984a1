// The batch interpreter on a generated TEMPWORK.BAT in C:\CV30, run as the
// backup job runs it, with a stand-in arj on PATH. The first byte is the
// stand-in's exit code; each further line is raw, or, when its first byte
// is below 0x10, a template of the job's own lines with the rest of the
// line put in: the archive line's size or drive, the extract line's path,
// an IF, a GOTO, a label, an ECHO, a CD, a drive change, a whole job batch.
// Batch files may loop for ever, as on DOS: a run stops after kMaxSteps
// commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/state.h"
#include "fuzz_support.h"
#include "jobs/batch_file.h"
#include "platform/dos/interpreter.h"
#include "platform/runtime/exit_notes.h"
#include "test_support.h"

namespace {
constexpr int kMaxSteps = 400;
struct StepLimit {};
int g_steps;

std::string archive_line(const std::string& drive, const std::string& size) {
  return "arj a " + drive + ":\\keepsake.000 -r -vv" + size +
         " -a1 -b2 -i1 -js -jt -xkeepsake.log -x!C:\\exclude.lst -jiC:\\keepsake.idx -wC:\\ -jm";
}

void add_template(std::vector<std::string>& lines, unsigned t, const std::string& p) {
  switch (t) {
    case 0: lines.push_back(archive_line("A", p)); break;
    case 1: lines.push_back("arj x -& -i1 -jycn -vv A:\\keepsake.000 " + p + "\\"); break;
    case 2: lines.push_back(archive_line(p, "1440")); break;
    case 3: lines.push_back("IF ERRORLEVEL " + p); break;
    case 4: lines.push_back("IF NOT ERRORLEVEL " + p); break;
    case 5: lines.push_back("GOTO " + p); break;
    case 6: lines.push_back(":" + p); break;
    case 7: lines.push_back("ECHO " + p + " > TEMP.$$$"); break;
    case 8: lines.push_back("CD " + p); break;
    case 9: lines.push_back(p + ":"); break;
    case 10: lines.push_back("ECHO " + p); break;
    case 11: lines.push_back("CD > " + p); break;
    default: {
      target_drive = "A";
      volume_size = p.substr(0, 4);
      host_drive = "C:";
      host_path = "C:\\CV30";
      for (const std::string& l : batch_file_lines(t % 2 ? JobKind::backup : JobKind::restore)) lines.push_back(l);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_fresh_start();
  fuzz_drives();
  unsigned code = data[0] % 14;
  setenv("KEEPSAKE_FAKE_ARJ_EXIT", code == 13 ? "signal" : std::to_string(code).c_str(), 1);
  std::vector<std::string> lines;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (size_t i = 0; i <= text.size();) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    i = j + 1;
    if (!line.empty() && static_cast<unsigned char>(line[0]) < 0x10)
      add_template(lines, static_cast<unsigned char>(line[0]), line.substr(1));
    else
      lines.push_back(line);
  }
  run_command("CD\\CV30");
  write_job_batch(lines);  // as a job writes it: no other batch file runs
  g_steps = 0;
  set_command_observer([](const std::string&) {
    if (++g_steps > kMaxSteps) throw StepLimit{};
  });
  try {
    run_command("TEMPWORK");
  } catch (const StepLimit&) {
  }
  set_command_observer(nullptr);
  clear_exit_notes();
  fuzz_leave();
  return 0;
}
