/*
 * Gathers messages while the program runs and writes them to standard error in one go, then
 * empties the store, so a second print adds nothing.
 */
#include "platform/runtime/exit_notes.h"

#include <cstdio>
#include <vector>

#include "platform/host/printable.h"

namespace {
struct ExitNotesState {
  std::string notes;              // as added, each line "keepsake: TEXT"
  std::vector<std::string> texts;  // each note's own text
};
ExitNotesState g_exit_notes;
}  // namespace

void add_exit_note(const std::string& text) {
  g_exit_notes.notes += "keepsake: " + text + "\n";
  g_exit_notes.texts.push_back(text);
}
void print_exit_notes() {
  std::string out;
  // Made printable only here; exit_notes() still returns the raw text.
  for (const std::string& t : g_exit_notes.texts) out += "keepsake: " + printable(t) + "\n";
  std::fputs(out.c_str(), stderr);
  clear_exit_notes();
}
void clear_exit_notes() { g_exit_notes = ExitNotesState{}; }
const std::string& exit_notes() { return g_exit_notes.notes; }
