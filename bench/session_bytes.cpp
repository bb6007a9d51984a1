// Terminal bytes of a scripted session (the title for four frames of its
// key bar, about a second; any key, the menu, P, seven keys, Enter, E):
// what the renderer sends each time the program waits for input and the
// screen has changed (a frame), and at the end, against a naive full
// repaint of every one of those frames. Also the bytes of one echoed key
// and of one cursor move.
// The renderer uses the terminfo entry named on the command line (xterm's
// sequences without one), in the character set named after it (ascii:
// an ASCII locale, where an entry's line drawing set draws the lines;
// UTF-8 without one); the naive repaint is the same for every entry.
// With SESSION_BYTES_DUMP=DIR each frame's bytes go to DIR/frameN.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/glyphs.h"
#include "platform/console/keyboard.h"
#include "platform/console/render.h"
#include "platform/console/terminfo.h"

namespace {
RenderState g_state;
std::vector<size_t> g_real;   // bytes per frame, the renderer
std::vector<size_t> g_naive;  // bytes per frame, a full repaint
std::vector<std::string> g_after;  // the last key read before each frame
std::string g_last_key;
uint8_t g_last_cells[kVideoBytes];
int g_last_cursor[5] = {-1};

// An attribute in one ANSI colour sequence, as a plain renderer sends it.
std::string naive_sgr(uint8_t attr) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0;" + std::to_string(fg < 8 ? 30 + ansi[fg] : 90 + ansi[fg - 8]);
  s += ";" + std::to_string(40 + ansi[bg]);
  if (attr & 0x80) s += ";5";
  return s + "m";
}

// Every cell of every row from its first column, the colour sent only when
// it changes, then the cursor: what a renderer without memory sends.
std::string naive_frame(const Frame& f) {
  std::string out = "\x1b[H";
  int attr = -1;
  for (int r = 1; r <= kScreenRows; ++r) {
    out += "\x1b[" + std::to_string(r) + ";1H";
    for (int c = 1; c <= kScreenCols; ++c) {
      int i = cell_offset(r, c);
      if (f.cells[i + 1] != attr) {
        attr = f.cells[i + 1];
        out += naive_sgr(static_cast<uint8_t>(attr));
      }
      append_utf8(out, cp437_to_unicode(f.cells[i]));
    }
  }
  out += "\x1b[" + std::to_string(f.cursor_row) + ";" + std::to_string(f.cursor_col) + "H";
  out += f.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

void take_frame() {
  Frame f = current_frame();
  int cursor[5] = {f.cursor_row, f.cursor_col, f.cursor_visible, f.cursor_start, f.cursor_stop};
  if (std::memcmp(g_last_cells, f.cells, kVideoBytes) == 0 && std::memcmp(g_last_cursor, cursor, sizeof cursor) == 0)
    return;  // a still screen is no frame
  std::memcpy(g_last_cells, f.cells, kVideoBytes);
  std::memcpy(g_last_cursor, cursor, sizeof cursor);
  g_after.push_back(g_last_key);
  std::string out = render_frame(g_state, f);
  if (const char* dir = std::getenv("SESSION_BYTES_DUMP")) {  // each frame's bytes into a file, to study
    std::string name = std::string(dir) + "/frame" + std::to_string(g_real.size());
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
      std::fwrite(out.data(), 1, out.size(), file);
      std::fclose(file);
    }
  }
  g_real.push_back(out.size());
  g_naive.push_back(naive_frame(f).size());
}

size_t sum(const std::vector<size_t>& v) {
  size_t s = 0;
  for (size_t n : v) s += n;
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    Terminfo t;
    if (!read_terminfo(argv[1], -1, t) || !terminfo_can_draw(t)) {
      std::fprintf(stderr, "session_bytes: no usable terminfo entry for %s\n", argv[1]);
      return 1;
    }
    render_use(t);
  }
  bench_drives();
  bench_reset();
  if (argc > 2 && std::strcmp(argv[2], "ascii") == 0) set_charset(Charset::ascii);
  keyboard_on_key([](const std::string& key) { g_last_key = key; });
  keyboard_on_wait(take_frame);
  // Each "" is a poll that finds no key: one more step of the key bar. The
  // path field holds C:\CV30: "C" types over the same character (the
  // cursor moves, no cell changes), "T" over a different one.
  int status = bench_run({"", "", "", "x", "P", "C", ":", "\\", "T", "E", "M", "P", "\r", "E"});
  take_frame();  // the farewell, as the program ends
  size_t move = 0, echo = 0;
  for (size_t i = 0; i < g_real.size(); ++i) {
    if (g_after[i] == "C") move = g_real[i];
    if (g_after[i] == "T") echo = g_real[i];
  }
  if (status != 0 || g_real.size() != 15) {
    std::fprintf(stderr, "session_bytes: the session went astray (status %d, %zu frames)\n", status, g_real.size());
    return 1;
  }
  std::printf("session %zu %zu %zu\n", sum(g_real), sum(g_naive), g_real.size());
  std::printf("cursor_move %zu\n", move);
  std::printf("echo %zu\n", echo);
  std::printf("line_drawing %d\n", render_line_drawing() ? 1 : 0);
  for (size_t i = 0; i < g_real.size(); ++i)
    std::printf("frame %zu %zu %zu after %s\n", i, g_real[i], g_naive[i], g_after[i].c_str());
  return 0;
}
