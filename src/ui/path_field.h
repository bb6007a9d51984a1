// The path field: a one-line editor of a value in a field of the screen.
// It knows nothing of what the value is for; the step that shows it does.
#pragma once
#include <string>

struct PathField {
  int row = 0, col = 0;  // where the field begins (1-based, as locate)
  int width = 0;         // columns the value may fill
  int fg = 7, bg = 0;    // its colours
};

enum class FieldEnd { enter, escape };

struct FieldResult {
  std::string value;  // what the field holds as editing ends
  FieldEnd end = FieldEnd::enter;
};

// Shows initial in the field (padded to its width) and edits
// trim(ucase(initial)) with the keys: Left, Right, Home, End, Del,
// Backspace, Ins (overwrite or insert, shown by the cursor's shape), the
// printable characters from ' ' to '}'; Enter or Escape ends editing; any
// other key, or one the field cannot take, beeps.
FieldResult edit_path_field(const PathField& field, const std::string& initial);
