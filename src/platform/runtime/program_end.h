// Ending the program: thrown through everything up to main, which closes
// the files, restores the terminal and exits with the status.
#pragma once

struct ProgramEnd {
  int status;
};

// Exit statuses of the program.
enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 2,
  kExitPathError = 3,      // ended by the command-line error handler
  kExitInputEnded = 4,     // piped input ran out at a prompt that needs an answer
  kExitBusy = 5,           // another job holds the host directory or the drive
  kExitTargetInTree = 6,   // the target's root is the host directory or inside its tree
  kExitNotOurs = 7,        // a bookkeeping name on the target is not the program's own
  kExitExclusionList = 8,  // EXCLUDE.LST is there but cannot be used (a backup refused before its confirmation)
  kExitBadMedia = 9,       // the target's FAT media cannot be used (refused before the confirmation)
  kExitWarning = 10,
  kExitFatal = 11,
  kExitDiskFull = 12,
  kExitBadCommand = 13,
  kExitNoMemory = 14,
  kExitRecordIncomplete = 15,  // a job without errors whose log record could not be written whole
  kExitNoSet = 20,         // --list, --check: no set on the drive
  kExitSetDamaged = 21,    // --list, --check: arj found the set damaged, or a volume is not a file
  kExitVolumeMissing = 22, // --list, --check: a volume of the set is not there
};

// What must be done before the program ends, whichever way (the numbered
// files close): fn runs at each end_program, once, in the order asked.
void at_program_end(void (*fn)());
[[noreturn]] void end_program(int status = kExitOk);
// Ends the program after a termination signal was passed on to a program
// it ran: the terminal is restored, then the signal ends the process.
[[noreturn]] void end_program_by_signal(int sig);
// Once a termination signal is held (platform/host/held_signal.h), ends
// the program by it; otherwise returns.
void end_program_if_signal_held();
