// Messages for the person that the screen cannot keep: printed on standard
// error once the terminal is restored.
#pragma once
#include <string>

void add_exit_note(const std::string& text);
void print_exit_notes();
void clear_exit_notes();
const std::string& exit_notes();
