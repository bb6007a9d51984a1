// keepsake: backup and restore of the Corvanta directory tree with ARJ.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "control/dispatcher.h"
#include "control/state.h"
#include "jobs/set_inspect.h"
#include "platform/cli/dosbox_conf.h"
#include "platform/cli/options.h"
#include "platform/cli/startup.h"
#include "platform/console/terminal.h"
#include "platform/dos/drives.h"
#include "platform/host/printable.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"
#include "platform/sets/restore_choice.h"
#include "steps/program_start.h"

namespace {
// Plain text that nothing ties to the code: the statuses, defaults and option names repeated here
// have to be changed by hand when the constants or the option reading change.
const char kUsage[] =
    "Usage: keepsake [--dosbox-conf FILE] [--drive L=DIR|IMAGE|DEVICE]...\n"
    "                [--overwrite=RULE] [--yes] [--] [HOST-PATH TARGET-DRIVE SIZE]\n"
    "       keepsake [--dosbox-conf FILE] [--drive L=DIR|IMAGE|DEVICE]...\n"
    "                [--overwrite=RULE] [--yes] --restore DRIVE [--]\n"
    "                [HOST-PATH [PATTERN]...]\n"
    "       keepsake [--dosbox-conf FILE] [--drive L=DIR|IMAGE|DEVICE]... --list DRIVE\n"
    "                [PATTERN]...\n"
    "       keepsake [--dosbox-conf FILE] [--drive L=DIR|IMAGE|DEVICE]... --check DRIVE\n"
    "       keepsake -h | --help | -V | --version\n"
    "\n"
    "Backs up the Corvanta directory tree into the multi-volume ARJ archive\n"
    "keepsake.000 in the root of a target drive, or restores it from there.\n"
    "Without arguments it shows the title screen and the main menu. With\n"
    "arguments it asks once for Y or N and runs the backup, for example:\n"
    "\n"
    "    keepsake 'C:\\CV30' A 1440\n"
    "\n"
    "(quote the DOS path: the shell takes an unquoted backslash away).\n"
    "SIZE is 360, 720, 1200, 1440 or AUTO. The screen needs a terminal of\n"
    "80 columns and 25 rows.\n"
    "\n"
    "--list and --check look at the set on DRIVE without restoring it, as\n"
    "plain text on standard output, with no screen and no job: nothing is\n"
    "written and KEEPSAKE.LOG is not touched. --list prints one line per\n"
    "entry (date and time as arj stored them, size or <DIR>, the DOS path\n"
    "relative to the host directory), then the count, total size, number of\n"
    "volumes and newest date. --check has arj test every volume and every\n"
    "entry's CRC and prints one line: whether the set is whole, and if not,\n"
    "arj's reason and the volume or entry that failed. With only\n"
    "keepsake.000 on the drive (one disk at a time), arj asks for each next\n"
    "volume; its question is shown on standard error and answered on\n"
    "standard input, as in a restore. Both are refused (status 5) while a\n"
    "job uses the drive.\n"
    "\n"
    "--restore restores the set on DRIVE into HOST-PATH (default C:\\CV30; a\n"
    "missing directory is made) after the restore's confirmation, as option R\n"
    "of the menu does. PATTERNs (DOS paths relative to the set's root, with\n"
    "arj's wildcards in the last part, any case) restore only what they select,\n"
    "with the directories that lead to it; --list DRIVE PATTERN... lists the\n"
    "same selection. A pattern that selects nothing is named: WARNING.\n"
    "--yes answers the one confirmation Y when standard input is not a\n"
    "terminal (for cron or a systemd timer; volume prompts still read their\n"
    "answers from standard input). --overwrite decides, for any restore, what\n"
    "becomes of a file already there: ask (arj's question, the default), older\n"
    "(replace only one older than the set's copy), never, always; the reason\n"
    "lines count the files restored, left as they were, and refused.\n"
    "\n"
    "Options (before the arguments; an argument that begins with '-' is an\n"
    "error unless '--' comes before it):\n"
    "  --check DRIVE       test the set on DRIVE and say whether it is whole\n"
    "  --dosbox-conf FILE  map the drive letters of the mount lines (and the\n"
    "                      imgmount -t floppy lines) in the [autoexec] section\n"
    "                      of a DOSBox configuration\n"
    "  --drive L=DIR       map drive letter L to the host directory DIR, to a\n"
    "                      floppy image (a regular file; repeated: one image\n"
    "                      per volume, in order) or to a disk (a block device),\n"
    "                      the last two read and written through mtools\n"
    "  --drives            list each mapped drive letter, its host directory\n"
    "                      and where the mapping came from, then exit\n"
    "  -h, --help          show this help and exit\n"
    "  --list DRIVE        list what the set on DRIVE holds (or PATTERNs select)\n"
    "  --overwrite=RULE    for a restore: ask, older, never or always\n"
    "  --restore DRIVE     restore from the set on DRIVE\n"
    "  -V, --version       show the version and exit\n"
    "  --yes               answer the confirmation Y (input not a terminal)\n"
    "  --                  end of options\n"
    "\n"
    "Drives: KEEPSAKE_DRIVE_A ... KEEPSAKE_DRIVE_Z map drive letters to host\n"
    "directories; they override --dosbox-conf, and --drive overrides them.\n"
    "C: is the home directory unless set. With none of these, the mount lines\n"
    "of DOSBox's own configuration (~/.dosbox/dosbox-0.74-3.conf) are read.\n"
    "A drive that is not mapped, or whose directory is missing, is refused at\n"
    "the drive prompts and on the command line. arj asks for each next volume\n"
    "(and, with AUTO, about free space) only when the backup's target or the\n"
    "restore's source is removable media or its letter is in\n"
    "KEEPSAKE_REMOVABLE (\"A\", \"AB\"); elsewhere\n"
    "there is no disk to change and the program answers. The archiver is Debian's arj, found\n"
    "on the PATH. NO_COLOR (set, not empty) draws the screens without colour.\n"
    "\n"
    "Files: KEEPSAKE.LOG in the host directory (one record appended per job,\n"
    "code page 437 with CR LF: read it with iconv -f CP437 KEEPSAKE.LOG);\n"
    "TEMPWORK.BAT, TEMP.$$$ and TEST.TMP in the host directory and TEMP.@@@ in\n"
    "the start directory, all short-lived; EXCLUDE.LST and keepsake.idx in the\n"
    "root of the host drive are handed to arj, which works in ARJTEMP.$00\n"
    "there; the volumes keepsake.000, keepsake.001, ... on the target drive.\n"
    "\n"
    "A backup writes a fresh set into KEEPSAKE.NEW beside the target's root;\n"
    "the set at the root stays until arj has written and tested the whole new\n"
    "one, which then replaces it in one short step (KEEPSAKE.HLD, KEEPSAKE.OLD)\n"
    "that the next job finishes if it was cut short. While a job runs, its\n"
    "host directory and drive are locked: a second keepsake that would use\n"
    "either is refused before it changes anything (status 5).\n"
    "\n"
    "Exit status:\n"
    "   0  normal end (farewell, or a job that completed with no errors;\n"
    "      --list, --check: the set is whole)\n"
    "   1  the help or version text could not be written\n"
    "   2  a usage error (also: a terminal that cannot show the screen)\n"
    "   3  ended on an invalid directory or file in a command-line run\n"
    "   4  standard input ended while a prompt waited for an answer\n"
    "   5  another keepsake job was using the host directory or the drive\n"
    "   6  the target's root is the host directory or inside its tree\n"
    "   7  a KEEPSAKE.NEW, .HLD, .OLD or .DEL on the target is not keepsake's own\n"
    "   8  EXCLUDE.LST is there but cannot be used as the exclusion list (a\n"
    "      directory, a FIFO, unreadable, over 16 MiB): the backup was refused\n"
    "  10  WARNING: the job was cancelled or arj missed needed files, a restore\n"
    "      pattern selected nothing, or a restored file was refused\n"
    "      (--list, --check: stopped at arj's volume prompt or by Ctrl+C)\n"
    "  11  FATAL: arj reported a fatal error, or could not be run\n"
    "  12  DSKFULL: disk full or disk write error (also: a failed flush)\n"
    "  13  BADCOMN: invalid command-line parameter\n"
    "  14  NOMEM: not enough memory\n"
    "  15  no errors, but the record in KEEPSAKE.LOG could not be written whole\n"
    "  20  --list, --check: no set on the drive\n"
    "  21  --list, --check: the set is damaged (arj's reason is given), or a\n"
    "      volume name holds a link, FIFO or anything but a regular file\n"
    "  22  --list, --check: a volume of the set is missing\n"
    " 128+N  ended by signal N: SIGTERM, SIGHUP or SIGPIPE are passed on to arj,\n"
    "        the job's record completed (143, 129, 141); any other at once\n"
    "A reason line on standard error gives arj's own exit code and meaning.\n";

// As the GNU coding standards give it; the copyright and licence are those
// of LICENSE.
const char kVersion[] =
    "keepsake " KEEPSAKE_VERSION "\n"
    "Copyright (C) 2026 The keepsake authors\n"
    "License MIT: the MIT License <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// --help and --version: their text on standard output, checked as GNU
// tools check it (keepsake --help >/dev/full fails).
int print_info(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // fputs may do no more than fill the buffer, so a full disk can show up only at the flush;
  // ferror also catches an error from an earlier write that the flush itself would not report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "keepsake: write error: %s\n", std::strerror(errno));
    // The usage text promises 1 for help or version text that could not be written, which is why
    // this is not one of the kExit statuses used elsewhere.
    return 1;
  }
  return kExitOk;
}

// --drives: one line a mapped letter, "A:  DIR  (ORIGIN)", a missing
// directory said as such.
int print_drives() {
  for (char letter : mapped_letters()) {
    // Only a directory drive has a host root to show; for the other kinds drive_media_words
    // supplies the text in that column.
    bool directory = drive_kind(letter) == DriveKind::directory;
    std::string root = directory ? drive_root(letter) : drive_media_words(letter);
    std::string line = std::string(1, letter) + ":  " + printable(root) + "  (" + printable(drive_origin(letter)) + ")";
    // An unusable drive is still listed, with the reason after its origin, and does not change the
    // exit status: the list is there to show such mappings.
    if (std::string why = drive_unusable_reason(letter); !why.empty()) line += "  unusable: " + why;
    std::printf("%s\n", line.c_str());
  }
  // One check after the loop is enough, because a failed printf leaves the stream's error flag set
  // until here.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "keepsake: write error: %s\n", std::strerror(errno));
    return 1;
  }
  // The notes come after the flush, so they follow the whole list when both streams go to the same
  // terminal.
  print_exit_notes();
  return kExitOk;
}

}  // namespace

// Runs in stages, each of which can end the program: the options, the drive mappings they and the
// configurations give, the actions that need no screen, the checks that can refuse a run, and last
// the steps themselves. The mappings are only collected at first; platform_map_drives or
// platform_start puts them to use, so nothing may ask about a drive before one of them has been
// called.
int main(int argc, char** argv) {
  // This comes before any file is opened: a new file takes the lowest free descriptor, so with
  // standard output closed it could become number 1 and receive the program's text.
  if (!keep_standard_descriptors_open()) return kExitUsage;
  Options options = read_options(argc, argv);
  // Help and version return before any configuration is read, so a broken one cannot keep them
  // from being shown. The remaining actions are spelt out instead of using a default, which lets a
  // compiler warn when a new action is not handled here.
  switch (options.action) {
    case OptionsAction::help:
      return print_info(kUsage);
    case OptionsAction::version:
      return print_info(kVersion);
    case OptionsAction::usage_error:
      return kExitUsage;
    case OptionsAction::run:
    case OptionsAction::list:
    case OptionsAction::check:
    case OptionsAction::drives:
    case OptionsAction::restore:
      break;
  }

  std::vector<ConfDrive> conf_drives;
  // A configuration named by the user has to be readable: the first error ends the program before
  // any drive is mapped. Several files add up, their mounts kept in the order of the files and of
  // the mounts within each.
  for (const std::string& file : options.dosbox_confs) {
    DosboxConf conf = read_dosbox_conf(file);
    if (!conf.error.empty()) {
      report_usage_error(conf.error);
      return kExitUsage;
    }
    for (const std::string& note : conf.notes) add_exit_note(note);
    for (const DosboxMount& m : conf.mounts) conf_drives.push_back({m.letter, m.dir, file + ":" + std::to_string(m.line)});
  }
  // DOSBox's own configuration is a last resort, read only when --dosbox-conf, --drive and the
  // environment all give nothing. A single drive set in any of those ways is enough to leave it
  // out.
  if (options.dosbox_confs.empty() && options.drives.empty() && !drives_in_environment()) {
    std::string own = dosbox_own_conf_path();
    // Having no such file is normal and passes without a note.
    if (!own.empty() && host_file_exists(own)) {
      DosboxConf conf = read_dosbox_conf(own);
      // Nobody asked for this file by name, so an error in it becomes a note and the program goes
      // on without its drives, where the same error in a file given with --dosbox-conf is fatal.
      if (conf.error.empty()) {
        for (const std::string& note : conf.notes) add_exit_note(note);
        for (const DosboxMount& m : conf.mounts) conf_drives.push_back({m.letter, m.dir, own + ":" + std::to_string(m.line)});
        // The note is added even when the file holds no mounts, so the person learns which file
        // was consulted.
        add_exit_note("no drive is configured: the drives come from DOSBox's own configuration, " + own);
      } else {
        add_exit_note(conf.error + "; its drives are not used");
      }
    }
  }
  if (options.action == OptionsAction::drives) {
    // The mapping has to be in place before print_drives, which asks for the mapped letters and
    // takes no list of its own.
    platform_map_drives(conf_drives, options.drives);
    return print_drives();
  }
  // Handled ahead of the terminal check, so that both work in a pipe or from cron, where there is
  // no screen to show.
  if (options.action == OptionsAction::list || options.action == OptionsAction::check) {  // no screen, no job
    platform_map_drives(conf_drives, options.drives);
    int status = options.action == OptionsAction::list ? list_set(options.inspect_drive, options.arguments)
                                                       : check_set(options.inspect_drive);
    // Called whatever the status, since it removes the staged volumes and prints the notes. If a
    // signal was passed on to arj it raises that signal again with the default action, so that the
    // caller sees a death by signal; the return below serves the other cases.
    end_inspection();
    return status;
  }
  // From here on a screen is needed, for a command-line backup or restore as well as for the menu,
  // so a terminal that cannot show it is refused before any drive or lock is touched.
  std::string refusal = terminal_refusal();
  if (!refusal.empty()) {
    std::fprintf(stderr, "keepsake: %s\n", printable(refusal).c_str());
    return kExitUsage;
  }

  // The overwrite rule is taken from the options for every run, so it also reaches a restore
  // chosen from the menu; patterns are filled only for --restore.
  RestoreChoice choice{.patterns = {}, .rule = options.overwrite};
  confirmation_preset = options.yes;
  if (options.action == OptionsAction::restore) {
    command_line_restore = true;
    // These variables are shared with the steps, which get no arguments from main, so they must be
    // set before run_steps.
    target_drive = std::string(1, options.inspect_drive);
    // The first argument is the host path and the rest are patterns: "--restore A C:\CV30
    // DOCS\*.*" gives the path C:\CV30 and one pattern. Patterns therefore cannot be given without
    // the path before them.
    host_path = options.arguments.empty() ? kDefaultHostPath : options.arguments[0];
    // The size test keeps begin() + 1 valid, since an empty argument list has no first element to
    // step over.
    if (options.arguments.size() > 1) choice.patterns.assign(options.arguments.begin() + 1, options.arguments.end());
    // The tail describes a backup; emptied, it cannot be taken for one by platform_start.
    options.tail.clear();
  }
  // Done for every run that gets this far, so the choice is in place before any step can start a
  // restore.
  set_restore_choice(choice);
  // a command-line backup's target drive (a restore's source drive) is
  // checked before any screen
  char target = options.action == OptionsAction::restore ? options.inspect_drive : 0;
  // The target is the character after the first blank: in "C:\CV30 A 1440" the blank is at 7 and
  // tail[8] is 'A'. A tail that ends at the blank gives no target, and a restore already has its
  // own.
  if (size_t blank = options.tail.find(' '); !target && blank != std::string::npos && blank + 1 < options.tail.size())
    target = options.tail[blank + 1];
  {
    // Anything but a letter skips this early check, as does a menu run, where target stays 0.
    if ((target >= 'A' && target <= 'Z') || (target >= 'a' && target <= 'z')) {
      // The drives have to be mapped before drive_unusable_reason can judge the letter;
      // platform_start is given the same two lists later.
      platform_map_drives(conf_drives, options.drives);
      std::string reason = drive_unusable_reason(target);
      if (!reason.empty()) {
        report_usage_error((options.action == OptionsAction::restore ? "the source drive " : "the target drive ") + reason);
        // The run ends here without reaching platform_finish, so notes gathered while reading the
        // configurations are printed now.
        print_exit_notes();
        return kExitUsage;
      }
    }
  }
  platform_start(conf_drives, options.drives, options.tail);
  int status = kExitOk;
  // A ProgramEnd thrown at any depth below run_steps unwinds to this point and brings the exit
  // status with it, so destructors on the way still run, which a call to exit would skip for local
  // objects. Steps that simply return leave the status at kExitOk.
  try {
    run_steps(program_start);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  // Placed after the try block so that it runs for both endings, a normal return and a ProgramEnd.
  // It pairs with platform_start, so a new return between the two would have to call it as well.
  platform_finish();
  return status;
}
