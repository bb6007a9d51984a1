// Terminal bytes of a scripted session (title, any key, menu, P, seven
// keys, Enter, E): what the renderer sends for the screen as it stands at
// each key and at the end, against a naive full repaint of every one of
// those frames. Also the bytes of one echoed key and of one cursor move.
// With SESSION_BYTES_DUMP=DIR each frame's bytes go to DIR/frameN.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "headless.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/render.h"

namespace {
RenderState g_state;
std::vector<size_t> g_real;   // bytes per frame, the renderer
std::vector<size_t> g_naive;  // bytes per frame, a full repaint

// Every cell of every row from its first column, the colour sent only when
// it changes, then the cursor: what a renderer without memory sends.
std::string naive_frame(const Frame& f) {
  std::string out = "\x1b[H";
  int attr = -1;
  for (int r = 1; r <= kScreenRows; ++r) {
    out += "\x1b[" + std::to_string(r) + ";1H";
    for (int c = 1; c <= kScreenCols; ++c) {
      int i = ((r - 1) * kScreenCols + (c - 1)) * 2;
      if (f.cells[i + 1] != attr) {
        attr = f.cells[i + 1];
        out += sgr_for(static_cast<uint8_t>(attr));
      }
      append_utf8(out, cp437_to_unicode(f.cells[i]));
    }
  }
  out += "\x1b[" + std::to_string(f.cursor_row) + ";" + std::to_string(f.cursor_col) + "H";
  out += f.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}

void take_frame(const std::string&) {
  Frame f = current_frame();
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

int main() {
  bench_drives();
  bench_reset();
  keyboard_on_key(take_frame);
  // The path field holds C:\CV30: "C:\" types over the same characters
  // (the cursor moves, no cell changes), "TEMP" over different ones.
  int status = bench_run({"x", "P", "C", ":", "\\", "T", "E", "M", "P", "\r", "E"});
  take_frame("");  // the farewell, as the program ends
  if (status != 0 || g_real.size() != 12) {
    std::fprintf(stderr, "session_bytes: the session went astray (status %d, %zu frames)\n", status, g_real.size());
    return 1;
  }
  // frame 3 waits for ':' after "C" typed over "C"; frame 6 waits for "E"
  // after "T" typed over "C"
  std::printf("session %zu %zu %zu\n", sum(g_real), sum(g_naive), g_real.size());
  std::printf("cursor_move %zu\n", g_real[3]);
  std::printf("echo %zu\n", g_real[6]);
  for (size_t i = 0; i < g_real.size(); ++i) std::printf("frame %zu %zu %zu\n", i, g_real[i], g_naive[i]);
  return 0;
}
