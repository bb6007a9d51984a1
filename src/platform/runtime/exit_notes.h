// Messages for the person that the screen cannot keep: printed on standard
// error once the terminal is restored, each "keepsake: TEXT" on a line of
// its own, the text in the form printable() gives (a name in it cannot
// break the line or act on the terminal).
#pragma once
#include <string>

void add_exit_note(const std::string& text);
void print_exit_notes();
void clear_exit_notes();
const std::string& exit_notes();  // the notes as added, not yet made printable
