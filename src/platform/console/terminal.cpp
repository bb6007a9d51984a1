#include "platform/console/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/glyphs.h"
#include "platform/console/render.h"
#include "platform/console/terminfo.h"
#include "platform/host/child.h"
#include "platform/host/host_io.h"
#include "platform/host/probe_files.h"
#include "platform/runtime/exit_notes.h"

namespace {
// drawing, saved and have_saved are set by terminal_start before it
// installs the signal handlers, which only read them.
struct TerminalState {
  bool drawing = false;
  termios saved{};  // the terminal's modes as they were
  bool have_saved = false;
  RenderState screen;  // what the terminal shows
  bool small = false;  // only the notice asking to enlarge it is up
  int rows = 0, cols = 0;
  Terminfo info;       // standard output's terminal
  TerminfoForm cup, csr;  // its cursor move and scrolling region, ready to fill in
  int info_read = 0;   // 0 not yet, 1 TERM's entry, -1 TERM has none
  // What puts the terminal back, made ready for the signal handlers: the
  // modes (scrolling region, attributes, autowrap, cursor), and the cursor
  // moved to the start of the bottom row of the screen.
  char reset[256] = {};
  char to_bottom[64] = {};
};
TerminalState g_terminal;
// Set by the signal handlers.
volatile sig_atomic_t g_resized = 1;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_finished = 0;
volatile sig_atomic_t g_handed_over = 0;  // a started program owns the terminal

void write_out(const char* p, size_t n) { write_all(STDOUT_FILENO, p, n); }
void write_str(const std::string& s) { write_out(s.data(), s.size()); }

// TERM's terminfo entry, read once.
void read_entry() {
  if (g_terminal.info_read) return;
  const char* term = std::getenv("TERM");
  g_terminal.info_read = term && *term && read_terminfo(term, STDOUT_FILENO, g_terminal.info) ? 1 : -1;
}

// A move to row, col of the terminal itself.
std::string cup(int row, int col) {
  std::string s;
  terminfo_fill(s, g_terminal.cup, row - 1, col - 1);
  return s;
}
// A move to row, col of the screen, wherever it sits on the terminal; the
// first column of the terminal stays its first.
std::string screen_cup(int row, int col) { return cup(row + render_top(), col == 1 ? 1 : col + render_left()); }
// The line drawing set off, where glyphs are drawn from it.
std::string acs_off() { return render_line_drawing() ? g_terminal.info.rmacs : ""; }
// ... and made ready, for a terminal that needs it.
std::string acs_ready() { return render_line_drawing() ? g_terminal.info.enacs : ""; }
// The scrolling region: from row top to row bottom.
std::string region(int top, int bottom) {
  std::string s;
  if (!g_terminal.csr.cap.empty()) terminfo_fill(s, g_terminal.csr, top - 1, bottom - 1);
  return s;
}
std::string whole_region() { return region(1, g_terminal.rows > 0 ? g_terminal.rows : kScreenRows); }
// Autowrap, the cursor's shape and visibility as the terminal's user had them.
std::string user_modes() {
  const Terminfo& t = g_terminal.info;
  return (t.rmam.empty() ? "" : t.smam) + (t.Ss.empty() ? "" : t.Se) + t.cnorm;
}

void copy_to(char (&buf)[256], const std::string& s) {
  size_t n = s.size() < sizeof buf - 1 ? s.size() : 0;  // one too long for the buffer is left out whole
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
}

// Makes the restoring sequences ready (again after a resize), with the
// signals that use them held back meanwhile.
void prepare_restore() {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const Terminfo& t = g_terminal.info;
  copy_to(g_terminal.reset, whole_region() + t.sgr0 + acs_off() + user_modes());
  std::string bottom = screen_cup(kScreenRows, 1);
  size_t n = bottom.size() < sizeof g_terminal.to_bottom ? bottom.size() : 0;
  std::memcpy(g_terminal.to_bottom, bottom.data(), n);
  g_terminal.to_bottom[n] = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void raw_mode() {
  if (!g_terminal.have_saved) return;
  termios raw = g_terminal.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

// Everything back as it was; the cursor moved by the bytes of move, then
// (newline) to the start of the next row. Only async-signal-safe calls.
void restore(const char* move, bool newline) {
  if (g_terminal.have_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_terminal.saved);
  if (!g_terminal.drawing) return;
  write_out(g_terminal.reset, std::strlen(g_terminal.reset));
  write_out(move, std::strlen(move));
  if (newline) write_out("\r\n", 2);
}

void unblock(int sig) {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

// Every handler (and the default put back) goes in this way, also from
// inside a handler: sigaction is async-signal-safe.
void install(int sig, void (*fn)(int)) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: poll wakes up on a resize or a resume
  sigaction(sig, &sa, nullptr);
}

void on_fatal_signal(int sig) {
  if (!g_finished) restore(g_terminal.to_bottom, true);
  remove_probe_files();
  g_finished = 1;
  install(sig, SIG_DFL);
  unblock(sig);
  raise(sig);
}

void on_stop(int) {
  if (!g_handed_over) restore(g_terminal.to_bottom, true);
  install(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  raise(SIGTSTP);
  // running again; while a started program runs, the terminal stays its own
  install(SIGTSTP, on_stop);
  if (!g_handed_over) raw_mode();
  g_redraw = 1;
}

void on_continue(int) {
  if (!g_handed_over) raw_mode();
  g_redraw = 1;
}

void on_resize(int) { g_resized = 1; }

void at_exit() { terminal_finish(); }

void on_terminate() {
  terminal_finish();
  std::abort();
}

void read_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) {
    g_terminal.rows = ws.ws_row;
    g_terminal.cols = ws.ws_col;
  } else {
    g_terminal.rows = kScreenRows;
    g_terminal.cols = kScreenCols;
  }
  render_place(g_terminal.rows, g_terminal.cols);
}
}  // namespace

bool terminal_start() {
  set_terminal_handover({.hand_over = terminal_hand_over, .take_back = terminal_take_back});
  if (!isatty(STDOUT_FILENO)) return false;
  read_entry();
  if (g_terminal.info_read < 0 || !terminfo_can_draw(g_terminal.info)) {
    const char* term = std::getenv("TERM");
    if (g_terminal.info_read < 0 && term && *term)
      add_exit_note(std::string("TERM=") + term + ": no terminfo entry; drawn as for xterm");
    g_terminal.info = xterm_terminfo();
  }
  render_use(g_terminal.info);
  g_terminal.cup = terminfo_form(g_terminal.info.cup);
  g_terminal.csr = terminfo_form(g_terminal.info.csr);
  read_size();
  prepare_restore();
  g_terminal.drawing = true;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_terminal.saved) == 0) g_terminal.have_saved = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) install(sig, on_fatal_signal);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
  std::atexit(at_exit);
  std::set_terminate(on_terminate);
  raw_mode();
  write_str(g_terminal.info.rmam + acs_ready());
  g_terminal.screen.known = false;
  return true;
}

void terminal_redraw() {
  if (!terminal_drawing() || g_handed_over) return;
  g_terminal.screen.known = false;
  present_screen();
}

bool terminal_drawing() { return g_terminal.drawing && !g_finished; }

bool terminal_visible() { return !terminal_drawing() || g_handed_over || !g_terminal.small; }

std::string terminal_refusal() {
  if (!isatty(STDOUT_FILENO)) return "";
  const char* term = std::getenv("TERM");
  std::string why;
  if (!term || !*term) {
    why = "TERM unset";
  } else if (std::strcmp(term, "dumb") == 0) {
    why = "TERM=dumb";
  } else {
    // an entry without absolute cursor moves, or without a way to clear the screen
    read_entry();
    if (g_terminal.info_read > 0 && !terminfo_can_draw(g_terminal.info)) why = std::string("TERM=") + term;
  }
  if (!why.empty()) return why + ": cannot draw the screen (set TERM, or redirect output)";
  return "";
}

void present_screen() {
  if (!terminal_drawing()) return;
  if (g_redraw) {
    g_redraw = 0;
    write_str(g_terminal.info.rmam + acs_ready());
    g_terminal.screen = RenderState();
  }
  if (g_resized) {
    g_resized = 0;
    int rows = g_terminal.rows, cols = g_terminal.cols;
    read_size();
    // the screen moves to the middle of the new size: all of it again
    if (rows != g_terminal.rows || cols != g_terminal.cols) g_terminal.screen = RenderState();
    prepare_restore();
    bool small = g_terminal.rows < kScreenRows || g_terminal.cols < kScreenCols;
    if (small) {
      const Terminfo& t = g_terminal.info;
      std::string note = t.sgr0 + acs_off() + t.clear + t.civis + "keepsake needs 80x25;\r\nthis terminal is " +
                         std::to_string(g_terminal.cols) + "x" + std::to_string(g_terminal.rows) +
                         ".\r\nPlease enlarge it.";
      write_out(note.data(), note.size());
    }
    if (small || g_terminal.small) g_terminal.screen = RenderState();
    g_terminal.small = small;
  }
  if (g_terminal.small) return;
  std::string out = render_frame(g_terminal.screen, current_frame());
  if (!out.empty()) write_out(out.data(), out.size());
}

int last_text_row() {
  for (int r = kScreenRows; r >= 1; --r)
    for (int c = 1; c <= kScreenCols; ++c) {
      uint8_t ch = cell_char(r, c);
      if (ch != ' ' && ch != 0 && ch != 0xFF) return r;  // all three show as blanks
    }
  return 0;
}

void terminal_finish() {
  if (g_finished) return;
  if (g_terminal.drawing) present_screen();
  g_finished = 1;
  // what comes next (the shell prompt, the notes on standard error) starts
  // on a row of its own, below the last text of the screen
  int row = cursor_row(), col = cursor_column();
  int last = last_text_row();
  if (g_terminal.small) {
    row = 4;  // below the three lines of the notice
    col = 1;
  } else if (col != 1 || row <= last) {
    row = last + 1;
    col = 1;
  }
  if (row > kScreenRows)
    restore(g_terminal.to_bottom, true);
  else
    restore(screen_cup(row, col).c_str(), false);
}

void print_final_screen_text() {
  std::string out;
  int last = last_text_row();
  for (int r = 1; r <= last; ++r) {
    std::string line;
    for (int c = 1; c <= kScreenCols; ++c) append_glyph(line, cell_char(r, c));  // in the locale's character set
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
    out += line + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

std::string terminal_line_start() {
  int left = render_left();
  if (!terminal_drawing() || left <= 0) return "";
  const Terminfo& t = g_terminal.info;
  if (!t.cuf.empty()) return terminfo_expand(t.cuf, {left});
  std::string s;
  for (int i = 0; i < left; ++i) s += t.cuf1;
  return s;
}

void terminal_hand_over() {
  if (!terminal_drawing()) {
    std::fflush(stdout);
    return;
  }
  present_screen();
  std::string s = region(cursor_row() + render_top(), kScreenRows + render_top());
  s += cup(cursor_row() + render_top(), cursor_column() + render_left());  // its lines start in the screen's columns
  s += sgr_for(current_attribute()) + acs_off() + user_modes();
  write_out(s.data(), s.size());
  g_handed_over = 1;
  if (g_terminal.have_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_terminal.saved);
}

void terminal_show_rows(int first, int last) {
  const Terminfo& t = g_terminal.info;
  if (!terminal_drawing() || !g_handed_over || g_terminal.small || !g_terminal.screen.known || t.sc.empty() ||
      t.rc.empty())
    return;
  std::string rows = render_rows(g_terminal.screen, video_memory(), first, last);
  if (rows.empty()) return;
  std::string s = t.sc + rows + t.rc;
  write_out(s.data(), s.size());
}

void terminal_take_back() {
  if (!terminal_drawing()) return;
  g_handed_over = 0;
  raw_mode();
  write_str(whole_region() + g_terminal.info.rmam + acs_ready());
  g_terminal.screen = RenderState();
  g_resized = 1;
}
