// keepsake: backup and restore of the Corvanta directory tree with ARJ.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "control/dispatcher.h"
#include "control/program_start.h"
#include "platform/program_end.h"
#include "platform/startup.h"

namespace {
// Printed with fputs, not as a format. The exit numbers are written out by hand, so they must be
// kept equal to the kExit constants.
const char* kUsage =
    "Usage: keepsake [--drive L=DIR]... [--] [HOST-PATH TARGET-DRIVE SIZE]\n"
    "       keepsake --help | --version\n"
    "\n"
    "Backs up the Corvanta directory tree into the multi-volume ARJ archive\n"
    "KEEPSAKE.000 in the root of a target drive, or restores it from there.\n"
    "Without arguments it shows the title screen and the main menu. With\n"
    "arguments (for example: keepsake C:\\CV30 A 1440) it asks once for Y or N\n"
    "and runs the backup. SIZE is 360, 720, 1200, 1440 or AUTO.\n"
    "\n"
    "Options:\n"
    "  --drive L=DIR  map drive letter L to the host directory DIR\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of options\n"
    "\n"
    "Drives: KEEPSAKE_DRIVE_A ... KEEPSAKE_DRIVE_Z map drive letters to host\n"
    "directories (--drive overrides them). C: is the home directory unless set.\n"
    "The archiver is Debian's arj, found on the PATH.\n"
    "\n"
    "Files: KEEPSAKE.LOG in the host directory (one record appended per job);\n"
    "TEMPWORK.BAT, TEMP.$$$ and TEST.TMP in the host directory and TEMP.@@@ in\n"
    "the start directory, all short-lived; EXCLUDE.LST and KEEPSAKE.IDX in the\n"
    "root of the host drive are handed to arj.\n"
    "\n"
    "Exit status:\n"
    "   0  normal end (farewell, or a job that completed with no errors)\n"
    "   2  a usage error\n"
    "   3  ended on an invalid directory or file in a command-line run\n"
    "   4  standard input ended while a prompt waited for an answer\n"
    "  10  WARNING: the job was cancelled or arj missed needed files\n"
    "  11  FATAL: arj reported a fatal error, or could not be run\n"
    "  12  DSKFULL: disk full or disk write error\n"
    "  13  BADCOMN: invalid command-line parameter\n"
    "  14  NOMEM: not enough memory\n";

int usage_error(const std::string& what) {
  std::fprintf(stderr, "keepsake: %s\nTry 'keepsake --help' for more information.\n", what.c_str());
  return kExitUsage;
}
}  // namespace

// Options are checked before platform_start, so a usage error, --help or --version leaves nothing
// to finish. What follows the options becomes the command tail, and ProgramEnd brings back the
// run's status.
int main(int argc, char** argv) {
  std::vector<std::pair<char, std::string>> drives;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // Skipped itself, so that a later word beginning with -- goes into the tail instead of being
    // taken as an option.
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--", 0) != 0) break;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--version") {
      std::printf("keepsake %s\n", KEEPSAKE_VERSION);
      return kExitOk;
    }
    std::string spec;
    if (a == "--drive") {
      // The next word is taken as the value whatever it looks like, even another option.
      if (i + 1 >= argc) return usage_error("--drive needs L=DIR");
      spec = argv[++i];
    } else if (a.rfind("--drive=", 0) == 0) {
      spec = a.substr(8);
    } else {
      return usage_error("unknown option " + a);
    }
    char l = spec.empty() ? 0 : spec[0];
    // With a=/mnt/floppy the letter is a, position 1 is '=' and the directory starts at position
    // 2; a= has only two characters and is refused.
    if (spec.size() < 3 || spec[1] != '=' || !((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z')))
      return usage_error("--drive takes a drive letter, '=' and a directory: " + spec);
    if (!host_directory_exists(spec.substr(2))) return usage_error("not a directory: " + spec.substr(2));
    // A letter given twice is not refused here; both pairs are passed on in command-line order.
    drives.push_back({l, spec.substr(2)});
  }
  std::string tail;
  // The arguments C:\CV30, A and 1440 give the tail "C:\CV30 A 1440"; with none it stays empty. A
  // blank inside one argument looks like a separator afterwards.
  for (; i < argc; ++i) tail += (tail.empty() ? "" : " ") + std::string(argv[i]);

  platform_start(drives, tail);
  int status = kExitOk;
  try {
    run_steps(Step{program_start}, program_start);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  // Reached after a caught ProgramEnd as well, which is why the status is held until here.
  platform_finish();
  return status;
}
