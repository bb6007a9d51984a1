// The PC speaker, played as the terminal bell.
#pragma once
#include <vector>

struct Tone {
  int hz;
  int ticks;  // of the 18.2-per-second system clock
};

// Plays a tone; tones play one after the other, each for its time.
void tone(int hz, int ticks);
void speaker_reset();  // tones played, none recorded
// Tests: record tones instead of playing them.
void speaker_record(bool on);
const std::vector<Tone>& recorded_tones();
void clear_recorded_tones();
