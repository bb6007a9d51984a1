#include "platform/runtime/exit_notes.h"

#include <cstdio>

namespace {
struct ExitNotesState {
  std::string notes;
};
ExitNotesState g_exit_notes;
}  // namespace

void add_exit_note(const std::string& text) { g_exit_notes.notes += "keepsake: " + text + "\n"; }
void print_exit_notes() {
  std::fputs(g_exit_notes.notes.c_str(), stderr);
  clear_exit_notes();
}
void clear_exit_notes() { g_exit_notes = ExitNotesState{}; }
const std::string& exit_notes() { return g_exit_notes.notes; }
