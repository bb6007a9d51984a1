// The keyboard: key texts from the terminal, from piped standard input,
// or from a script (tests).
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

enum class KeySource { terminal, pipe, script };

void keyboard_reset();  // the script source with no keys; no observers, the usual timings
void keyboard_use(KeySource source);                   // terminal and pipe read standard input
// Queues keys for the script source; an empty text is a poll that finds no key.
void keyboard_script(const std::vector<std::string>& keys);
void keyboard_set_escape_timeout_ms(int ms);
// Tests: called just before each key is handed out (to look at the screen
// as the program waits for that key).
void keyboard_on_key(std::function<void(const std::string& key)> observer);
// Measuring tools: called wherever the program waits for input (where the
// terminal is brought up to date), once each time.
void keyboard_on_wait(std::function<void()> observer);

// The next key text, or empty when none is waiting. When nothing is there
// it waits in poll(2) until a key comes, the input ends or a signal (a
// resize, a resume) calls for a redraw; right after an animation step it
// only looks.
// When the input has ended (a pipe or script ran out) there will never be
// an answer: the program ends with a message on standard error.
std::string poll_keyboard();
// For a wait for any key: takes a waiting key (into *key when given) and
// answers true, or true when the input has ended; false while nothing came.
bool poll_any_key(std::string* key = nullptr);
bool keyboard_input_ended();
// Whether the keys come from a person at a terminal (not a pipe, not a script).
bool keyboard_reads_terminal();
// Waits until a key comes (or the input ends); the key is discarded.
void wait_any_key();

// The program is busy (a tone plays) for time. Keys that come meanwhile
// wait, at most 15 of them, as in the PC's BIOS buffer; the ones beyond are
// dropped. Bytes waiting on piped input count as typed ahead: once more
// than 15 wait, those beyond are dropped too, so a flood is dealt with in
// a few tones.
void keyboard_busy_for(std::chrono::microseconds time);

// The pause of the animated key bars: returns early when a key arrives.
void animation_pause();
void set_animation_pause_ms(int ms);                   // 0: instant (tests)
