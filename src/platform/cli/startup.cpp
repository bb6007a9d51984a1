/*
 * Brackets a run of the program. Start-up layers the drive letters from configuration, environment
 * and --drive before the console, the terminal and the keyboard come up. Shutdown closes files
 * first, then deals with the screen, then prints the exit notes, and last lets a held termination
 * signal end the process. The stat helpers sort host paths for drive mapping and option reading.
 */
#include "platform/cli/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/glyphs.h"
#include "platform/console/keyboard.h"
#include "platform/console/monochrome.h"
#include "platform/console/terminal.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/host/child.h"
#include "platform/host/held_signal.h"
#include "platform/host/command_tail.h"
#include "platform/host/probe_files.h"
#include "platform/runtime/exit_notes.h"

extern char** environ;

bool keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);  // the lowest free number: this one
    if (null < 0) return false;
    // Lower numbers are filled by now, so open normally returns fd itself; any other number is
    // moved there and the spare closed.
    if (null != fd) {
      bool moved = dup2(null, fd) == fd;
      close(null);
      if (!moved) return false;
    }
  }
  return true;
}

char host_drive_kind(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISBLK(st.st_mode) ? 'b' : 0;
}

bool host_directory_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool host_file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void platform_map_drives(const std::vector<ConfDrive>& conf_drives,
                         const std::vector<std::pair<char, std::string>>& drives) {
  drives_reset();
  for (const ConfDrive& d : conf_drives) drive_map(d.letter, d.dir, d.origin);
  drives_from_environment();
  // --drive A=b1.img --drive A=b2.img: the images of one drive, in order
  std::string given(26, 0);
  for (const auto& [letter, path] : drives) {
    char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // With the example above, the first A finds given[0] still 0, so drive_map replaces what
    // configuration or environment put there; the second adds b2.img. The letter must be A to Z in
    // either case, as read_options checks, since it indexes given.
    bool more = given[l - 'A'] && drive_kind(l) == DriveKind::images && host_drive_kind(path) == 'f';
    if (more) {
      drive_add_image(l, path);
    } else {
      drive_map(l, path, "--drive");
    }
    given[l - 'A'] = 1;
  }
}


bool drives_in_environment() {
  for (char** e = environ; e && *e; ++e) {
    const char* v = *e;
    // The prefix is 15 characters, so v[15] is the letter; v[16] is read only once v[15] is known
    // not to be the terminator.
    if (std::strncmp(v, "KEEPSAKE_DRIVE_", 15) == 0 && v[15] >= 'A' && v[15] <= 'Z' && v[16] == '=') return true;
  }
  return false;
}

void platform_start(const std::vector<ConfDrive>& conf_drives,
                    const std::vector<std::pair<char, std::string>>& drives, const std::string& tail) {
  hold_broken_pipe();
  platform_map_drives(conf_drives, drives);
  drives_start_from_working_directory();
  set_command_tail(tail);
  console_reset();
  use_locale_charset();
  use_no_color_environment();
  terminal_start();
  remove_probe_files_on_signals();  // where the terminal's handlers are not there to do it
  keyboard_use(isatty(STDIN_FILENO) ? KeySource::terminal : KeySource::pipe);
  if (std::getenv("SSH_CONNECTION") || std::getenv("SSH_TTY")) keyboard_set_escape_timeout_ms(100);
}

void platform_finish() {
  close_all_files();
  remove_probe_files();
  // Read before the screen goes out, so that a signal first seen during output gets the note below
  // and one already held does not.
  int held = termination_signal();
  if (terminal_drawing())
    terminal_finish();
  else
    print_final_screen_text();
  if (!held && termination_signal())
    add_exit_note("ended by signal " + std::to_string(termination_signal()) +
                  ": standard output was closed before the last screen was printed");
  print_exit_notes();
  // a termination passed on to arj ends this process by the same signal
  if (int sig = termination_signal()) {
    // The default action must be back in place, or raise could run a handler instead of ending the
    // process.
    signal(sig, SIG_DFL);
    raise(sig);
  }
}
