/*
 * Sounds a tone by ringing the terminal bell and keeping the keyboard busy for its length, or just
 * records it while recording is on.
 */
#include "platform/console/speaker.h"

#include <unistd.h>

#include <chrono>

#include "platform/console/keyboard.h"
#include "platform/console/terminal.h"
#include "platform/host/host_io.h"

namespace {
struct SpeakerState {
  bool record = false;  // tests: tones are recorded, not played
  std::vector<Tone> tones;
};
SpeakerState g_speaker;
}  // namespace

void tone(int hz, int ticks) {
  if (g_speaker.record) {
    g_speaker.tones.push_back({hz, ticks});
    return;
  }
  if (terminal_drawing()) {
    // The screen is brought up to date first, so the bell rings over the current picture.
    present_screen();
    write_all(STDOUT_FILENO, "\a", 1);
  }
  // Ticks become microseconds: 9 ticks give 9 * 1000000 / 18.2, about 494505.
  keyboard_busy_for(std::chrono::microseconds(static_cast<long>(ticks * 1000000.0 / 18.2)));
}

void speaker_reset() { g_speaker = SpeakerState{}; }
void speaker_record(bool on) { g_speaker.record = on; }
const std::vector<Tone>& recorded_tones() { return g_speaker.tones; }
void clear_recorded_tones() { g_speaker.tones.clear(); }
