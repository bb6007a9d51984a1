/*
 * Gathers prefixed lines in one global string until print_exit_notes writes them to stderr and
 * empties it.
 */
#include "platform/exit_notes.h"

#include <cstdio>

namespace {
std::string g_notes;
}

void add_exit_note(const std::string& text) { g_notes += "keepsake: " + text + "\n"; }
void print_exit_notes() {
  std::fputs(g_notes.c_str(), stderr);
  g_notes.clear();
}
void clear_exit_notes() { g_notes.clear(); }
const std::string& exit_notes() { return g_notes; }
