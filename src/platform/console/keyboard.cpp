#include "platform/console/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <utility>

#include "platform/console/key_decoder.h"
#include "platform/console/terminal.h"
#include "platform/host/child.h"
#include "platform/host/stdin_line.h"
#include "platform/runtime/exit_notes.h"
#include "platform/runtime/program_end.h"

namespace {
struct KeyboardState {
  KeySource source = KeySource::script;
  std::deque<std::string> queue;  // keys read or scripted, not yet handed out
  KeyDecoder decoder;
  bool ended = false;  // the input ended (the queue may still hold keys)
  int escape_ms = 25;
  int pause_ms = 220;
  bool no_wait = false;  // an animation step just waited: the next poll only looks
  std::function<void(const std::string&)> observer;
  std::function<void()> wait_observer;
  // The signals after which the screen is drawn again (a resize, a resume):
  // held back while the screen is brought up to date, let through only
  // inside the wait (mask points to waiting_mask then), so that one
  // arriving in between still ends the wait.
  sigset_t waiting_mask{};
  const sigset_t* mask = nullptr;
};
KeyboardState g_keyboard;

// As many keys as the PC's BIOS buffer held while a program was busy; it
// dropped the ones that came beyond.
constexpr size_t kWaitingKeys = 15;

// Waits up to ms (-1: for as long as it takes) for standard input; true
// when something can be read. A signal ends the wait early.
bool wait_input(int ms, const sigset_t* mask) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  int r = ppoll(&p, 1, ms < 0 ? nullptr : &ts, mask);
  return r > 0;
}

// Nothing animates: block until a key, the end of the input or a signal
// comes (no wake-ups at a still screen); after an animation step, only look.
int idle_wait() {
  int ms = g_keyboard.no_wait ? 0 : -1;
  g_keyboard.no_wait = false;
  return ms;
}

void present() {
  present_screen();
  if (g_keyboard.wait_observer) g_keyboard.wait_observer();
}

void fill_from_terminal() {
  int wait = g_keyboard.decoder.pending() ? g_keyboard.escape_ms : idle_wait();
  if (!wait_input(wait, g_keyboard.mask)) {
    if (g_keyboard.decoder.pending()) {
      std::vector<std::string> out;
      g_keyboard.decoder.timeout(out);
      for (auto& k : out) g_keyboard.queue.push_back(k);
    }
    return;
  }
  unsigned char buf[64];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n == 0) {
    g_keyboard.ended = true;
    return;
  }
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) g_keyboard.ended = true;
    return;
  }
  std::vector<std::string> out;
  for (ssize_t i = 0; i < n; ++i) g_keyboard.decoder.feed(buf[i], out);
  for (auto& k : out) {
    if (k == "\x0c") {  // Ctrl-L redraws, as in dialog, less and mc, and is no key
      terminal_redraw();
      continue;
    }
    g_keyboard.queue.push_back(k);
  }
}

// One byte at a time, so that a program started later reads the rest.
void fill_from_pipe() {
  if (!wait_input(idle_wait(), g_keyboard.mask)) return;
  char c;
  StdinByte got = read_stdin_byte(c);
  if (got == StdinByte::ended || got == StdinByte::failed) {
    g_keyboard.ended = true;
    return;
  }
  if (got == StdinByte::got) g_keyboard.queue.push_back(std::string(1, c));
}

// Keys of the terminal that came during a busy spell: decoded into the
// queue while it has room, dropped beyond.
void take_terminal_keys() {
  unsigned char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n <= 0) {
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) g_keyboard.ended = true;
    return;
  }
  std::vector<std::string> out;
  for (ssize_t i = 0; i < n; ++i) g_keyboard.decoder.feed(buf[i], out);
  for (auto& k : out)
    if (g_keyboard.queue.size() < kWaitingKeys) g_keyboard.queue.push_back(k);
}

// The bytes waiting in a pipe (or a file) are keys typed ahead. While they
// fit beside the queue they stay where they are, for a program started
// later; beyond that the first ones that fit are taken, and the rest of
// what is there now is dropped. Constant memory, whatever is waiting.
void drop_pipe_overflow() {
  int avail = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &avail) != 0 || avail <= 0) return;
  size_t room = kWaitingKeys - std::min(kWaitingKeys, g_keyboard.queue.size());
  if (static_cast<size_t>(avail) <= room) return;
  size_t left = static_cast<size_t>(avail);
  char buf[4096];
  while (left > 0) {
    // a file's rest is skipped in one step once the keys that fit are in
    struct stat st {};
    if (room == 0 && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
      lseek(STDIN_FILENO, static_cast<off_t>(left), SEEK_CUR);
      return;
    }
    ssize_t n = read(STDIN_FILENO, buf, std::min(left, room > 0 ? room : sizeof buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && room > 0; ++i, --room) g_keyboard.queue.push_back(std::string(1, buf[i]));
    left -= static_cast<size_t>(n);
  }
}

// Piped keys at the notice: waits for a resize (or another signal); a
// terminal that went away meanwhile ends the input, and with it the
// program, since nothing can be shown any more.
void wait_for_screen() {
  pollfd p{STDOUT_FILENO, 0, 0};  // only its hang-up or error
  if (ppoll(&p, 1, nullptr, g_keyboard.mask) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    g_keyboard.queue.clear();
    g_keyboard.ended = true;
  }
}

bool next_key(std::string& key) {
  // once a termination was passed on to a program, nothing waits for keys
  end_program_if_signal_held();
  sigset_t held, old;
  sigemptyset(&held);
  sigaddset(&held, SIGWINCH);
  sigaddset(&held, SIGCONT);
  sigprocmask(SIG_BLOCK, &held, &old);
  g_keyboard.waiting_mask = old;
  g_keyboard.mask = &g_keyboard.waiting_mask;
  present();
  if (!terminal_visible()) {
    // Only the too-small notice is up: keys typed at it were typed blind,
    // and are dropped; piped keys wait for the screen. A resize ends the
    // wait. The end of the terminal (end of input, EIO, a hang-up) ends the
    // input, whether or not a SIGHUP comes, as it does at the menu.
    if (g_keyboard.source == KeySource::terminal && !g_keyboard.ended) {
      fill_from_terminal();
      g_keyboard.queue.clear();
    } else if (!keyboard_input_ended()) {
      wait_for_screen();
    }
    g_keyboard.mask = nullptr;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return false;
  }
  if (g_keyboard.queue.empty() && !g_keyboard.ended) {
    switch (g_keyboard.source) {
      case KeySource::terminal: fill_from_terminal(); break;
      case KeySource::pipe: fill_from_pipe(); break;
      case KeySource::script: g_keyboard.ended = true; break;
    }
  }
  g_keyboard.mask = nullptr;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (g_keyboard.queue.empty()) return false;
  key = g_keyboard.queue.front();
  g_keyboard.queue.pop_front();
  if (key.empty()) return false;  // a scripted poll that finds nothing
  if (g_keyboard.observer) g_keyboard.observer(key);
  return true;
}
}  // namespace

void keyboard_reset() { g_keyboard = KeyboardState{}; }

void keyboard_busy_for(std::chrono::microseconds time) {
  auto until = std::chrono::steady_clock::now() + time;
  // waiting keys beyond what the buffer holds went the moment it got busy
  if (g_keyboard.source == KeySource::terminal) {
    while (g_keyboard.queue.size() > kWaitingKeys) g_keyboard.queue.pop_back();
  }
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (g_keyboard.source == KeySource::terminal && !g_keyboard.ended) {
      if (wait_input(static_cast<int>(left), nullptr)) take_terminal_keys();
    } else {
      timespec ts{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
      nanosleep(&ts, nullptr);
    }
  }
  if (g_keyboard.source == KeySource::pipe && !g_keyboard.ended) drop_pipe_overflow();
}

void keyboard_use(KeySource source) {
  g_keyboard.source = source;
  g_keyboard.queue.clear();
  g_keyboard.decoder = KeyDecoder();
  g_keyboard.ended = false;
}

void keyboard_script(const std::vector<std::string>& keys) {
  g_keyboard.source = KeySource::script;
  g_keyboard.queue.assign(keys.begin(), keys.end());
  g_keyboard.ended = false;
}

void keyboard_set_escape_timeout_ms(int ms) { g_keyboard.escape_ms = ms; }
void keyboard_on_key(std::function<void(const std::string&)> observer) { g_keyboard.observer = std::move(observer); }
void keyboard_on_wait(std::function<void()> observer) { g_keyboard.wait_observer = std::move(observer); }

std::string poll_keyboard() {
  std::string key;
  if (next_key(key)) return key;
  if (keyboard_input_ended()) {
    add_exit_note("the input ended while a prompt was waiting for an answer");
    throw ProgramEnd{kExitInputEnded};
  }
  return "";
}

bool poll_any_key(std::string* key) {
  std::string k;
  if (next_key(k)) {
    if (key) *key = k;
    return true;
  }
  return keyboard_input_ended();
}

void wait_any_key() {
  while (!poll_any_key()) {
  }
}

bool keyboard_reads_terminal() { return g_keyboard.source == KeySource::terminal; }

bool keyboard_input_ended() { return g_keyboard.ended && g_keyboard.queue.empty(); }

void set_animation_pause_ms(int ms) { g_keyboard.pause_ms = ms; }

void animation_pause() {
  if (g_keyboard.pause_ms <= 0) {
    if (g_keyboard.wait_observer) g_keyboard.wait_observer();
    return;
  }
  present();
  if (!g_keyboard.queue.empty() || g_keyboard.source == KeySource::script) return;
  // the step has had its pause: the key check that follows only looks
  g_keyboard.no_wait = true;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_keyboard.pause_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (wait_input(static_cast<int>(left), nullptr)) return;
  }
}
