/*
 * Keeps one line of progress on the working screen in step with arj's output. progress_watch
 * resets the shared g_line and returns its watch with three callbacks: take feeds output to the
 * arj progress state, settle releases held output and redraws at a limited rate, and ended draws
 * the last figures. For each redraw, figures joins arj's position to the tree check's totals,
 * progress_text words them and draw puts them on the row.
 */
#include "jobs/progress_line.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/arj/arj_progress.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/sets/tree_check.h"
#include "ui/screen_images.h"

namespace {
constexpr int kRow = 16;             // a row of the working screen's image with nothing on it
constexpr long long kEvery = 334;    // ms between two changes of the line, at least
constexpr long long kQuiet = 50;     // ms of silence after which held output is shown
constexpr size_t kWidth = 76;

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct ProgressLine {
  ArjProgress arj;
  OutputWatch watch;
  unsigned long long capacity = 0;  // bytes of a volume; 0 not known
  // last_drawn of -1 means nothing is drawn yet, so the first text does not wait for kEvery.
  long long began = 0, last_drawn = -1, last_output = 0;
  std::string shown_text;
} g_line;

// The scale, not the amount, picks the unit, so both halves of "0.5 of 2.0 MB" agree: 500000 bytes
// on a scale of 2000000 give "0.5".
std::string amount(unsigned long long bytes, unsigned long long scale) {
  char buf[32];
  if (scale < 1000000)
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

// 65 gives "1:05" and 3725 gives "1:02:05".
std::string duration(long s) {
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

ProgressFigures figures() {
  ProgressFigures f;
  const ArjPosition& at = g_line.arj.at;
  TreeTotals t = tree_check_totals();
  f.files = at.files;
  f.bytes = at.bytes;
  f.totals = t.whole;
  f.bytes_counted = t.bytes_counted;
  f.total_files = t.files;
  f.total_bytes = t.bytes;
  f.volume = at.volume;
  if (f.totals && f.bytes_counted && at.volume > 0) {
    // the tree's bytes a volume took so far (before the first is full: its size)
    unsigned long long per = at.volume > 1 ? at.volume_began / static_cast<unsigned>(at.volume - 1) : g_line.capacity;
    if (at.bytes >= t.bytes) {
      f.volumes = at.volume;
    } else if (per > 0) {
      // Rounded up, and never below the volume being written. If volume 3 began at 2800000 bytes,
      // each took 1400000, so a tree of 7000000 needs about 5.
      unsigned long long n = (t.bytes + per - 1) / per;
      f.volumes = static_cast<int>(n < static_cast<unsigned>(at.volume) ? static_cast<unsigned>(at.volume) : n);
    }
    // Assumes the average pace so far holds, and waits three seconds for one to form: 2000000 of
    // 10000000 bytes in 4 s leave about 16 s.
    long long spent = now_ms() - g_line.began;
    if (spent >= 3000 && at.bytes > 0 && at.bytes < t.bytes)
      f.seconds_left = static_cast<long>(static_cast<double>(t.bytes - at.bytes) * static_cast<double>(spent) /
                                         static_cast<double>(at.bytes) / 1000.0 + 0.5);
  }
  return f;
}

// The row as the image has it, the text centred on it in the row's colours.
void draw(const std::string& text) {
  uint8_t* row = video_memory() + cell_offset(kRow, 1);
  // Copying the image's row first wipes a longer text drawn earlier and restores the attribute
  // that row[1] supplies below.
  std::memcpy(row, working_screen.cells() + cell_offset(kRow, 1), kScreenCols * 2);
  std::string cells = " " + text + " ";
  int col = centred_column(static_cast<int>(cells.size()));
  if (col < 1) col = 1;
  uint8_t attr = row[1];
  for (size_t i = 0; i < cells.size() && col + static_cast<int>(i) <= kScreenCols; ++i) {
    row[2 * (col - 1 + static_cast<int>(i))] = static_cast<uint8_t>(cells[i]);
    row[2 * (col - 1 + static_cast<int>(i)) + 1] = attr;
  }
  terminal_show_rows(kRow, kRow);
  g_line.shown_text = text;
}

// Returns the milliseconds until held output is due or the line may change again, whichever is
// sooner, or -1 when neither is pending. A call that did not time out counts as fresh output and
// restarts the quiet period.
int settle(bool timed_out, std::string& shown) {
  long long now = now_ms();
  if (!timed_out) g_line.last_output = now;
  int wait = -1;
  if (arj_progress_holding(g_line.arj)) {
    if (now - g_line.last_output >= kQuiet)
      arj_progress_release(g_line.arj, shown);
    else
      wait = static_cast<int>(g_line.last_output + kQuiet - now);
  }
  std::string text = progress_text(figures(), kWidth);
  if (text != g_line.shown_text) {
    if (g_line.last_drawn < 0 || now - g_line.last_drawn >= kEvery) {
      draw(text);
      g_line.last_drawn = now;
    } else {
      int until = static_cast<int>(g_line.last_drawn + kEvery - now);
      wait = wait < 0 || until < wait ? until : wait;
    }
  }
  return wait;
}

// Ignores kEvery, so the final figures show even just after a redraw.
void ended(std::string& shown) {
  arj_progress_end(g_line.arj, shown);
  std::string text = progress_text(figures(), kWidth);
  if (text != g_line.shown_text) draw(text);
}

// The first argument after the program's own that is neither empty nor a switch; "" when there is
// none.
std::string archive_of(const std::vector<std::string>& host_args) {
  for (size_t i = 1; i < host_args.size(); ++i)
    if (!host_args[i].empty() && host_args[i][0] != '-') return host_args[i];
  return "";
}
}  // namespace

std::string progress_text(const ProgressFigures& f, size_t width) {
  std::vector<std::string> parts;
  bool by_bytes = f.totals && f.bytes_counted && f.total_bytes > 0;
  if (f.totals && (by_bytes || f.total_files > 0)) {
    unsigned long long done = by_bytes ? f.bytes : f.files, all = by_bytes ? f.total_bytes : f.total_files;
    // Rounds down, so 999 of 1000 shows 99% and 100% appears only when done reaches the total.
    unsigned long long pct = done >= all ? 100 : done * 100 / all;
    parts.push_back(std::to_string(pct) + "%");
  }
  parts.push_back(std::to_string(f.files) + (f.totals ? " of " + std::to_string(f.total_files) : "") +
                  ((f.totals ? f.total_files : f.files) == 1 ? " file" : " files"));
  if (by_bytes) {
    const char* unit = f.total_bytes < 1000000 ? " KB" : " MB";
    parts.push_back(amount(f.bytes, f.total_bytes) + " of " + amount(f.total_bytes, f.total_bytes) + unit);
  } else {
    parts.push_back(amount(f.bytes, f.bytes) + (f.bytes < 1000000 ? " KB" : " MB"));
  }
  // Parts from here on may be dropped to fit the width, the last first: the time left goes before
  // the volume. If the essential parts alone are too long, the text is cut.
  size_t essential = parts.size();
  if (f.volume > 0)
    parts.push_back("volume " + std::to_string(f.volume) +
                    (f.volumes > 0 ? " of about " + std::to_string(f.volumes) : ""));
  if (f.seconds_left >= 0) parts.push_back("about " + duration(f.seconds_left) + " left");
  for (;;) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "   ") + p;
    if (text.size() <= width || parts.size() <= essential) return text.substr(0, width);
    parts.pop_back();
  }
}

const OutputWatch& progress_watch(const std::vector<std::string>& host_args, const std::string& tree_dir,
                                  bool announce) {
  // A fresh state keeps the previous job's position, capacity and shown text out of this one. It
  // also overwrites the watch returned earlier.
  g_line = ProgressLine{};
  arj_progress_begin(g_line.arj, tree_dir, archive_of(host_args), announce);
  for (const std::string& a : host_args)
    if (a.rfind("-vv", 0) == 0) g_line.capacity = arj_volume_bytes(a.substr(3));
  g_line.began = g_line.last_output = now_ms();
  g_line.watch.take = [](std::string_view piece, std::string& shown) { arj_progress_take(g_line.arj, piece, shown); };
  g_line.watch.settle = settle;
  g_line.watch.ended = ended;
  return g_line.watch;
}
