/*
 * Edits one line of text directly on the screen, one key at a time. The screen cursor is the only
 * record of the editing position, so each handler must leave it where the next key should act. The
 * main loop turns its column into a position in the value and hands the key to one of three
 * handlers, whose false result becomes a beep.
 */
#include "ui/path_field.h"

#include <cstddef>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/scan_codes.h"
#include "platform/console/speaker.h"
#include "platform/runtime/text.h"

namespace {
void error_beep() {
  tone(1000, 1);
  tone(1500, 2);
  tone(500, 1);
}

// Spins until a key comes and never returns an empty string, so the caller may read key[0].
std::string wait_key() {
  for (;;) {
    std::string k = poll_keyboard();
    if (!k.empty()) return k;
  }
}

// The field being edited: its place, its value, the mode.
struct Editing {
  const PathField& f;
  std::string& value;
  bool insert_mode = false;
};

// A key with a scan code (arrows, Home, End, Del, Ins): false when the
// field cannot take it.
bool take_scan_key(Editing& e, int code, int x, int p) {
  const PathField& f = e.f;
  int len = static_cast<int>(e.value.size());
  if (code == kScanRight) {
    // The cursor may stand one place past the last character, where typing appends, but no
    // further.
    if (p > len) return false;
    locate(f.row, x + 1);
  } else if (code == kScanLeft) {
    if (p <= 1) return false;
    locate(f.row, x - 1);
  } else if (code == kScanDel) {
    if (p > len) return false;
    e.value.erase(static_cast<size_t>(p - 1), 1);
    locate(-1, -1, 0);
    // The added blank wipes the cell the shortened tail no longer covers: Del at p 2 of "ABCD"
    // prints "CD ".
    print_text(e.value.substr(static_cast<size_t>(p - 1)) + " ", false);
    locate(f.row, x, 1);
  } else if (code == kScanIns) {
    e.insert_mode = !e.insert_mode;
    if (e.insert_mode) locate(-1, -1, -1, 0, 7); else locate(-1, -1, -1, 7, 7);
  } else if (code == kScanHome) {
    locate(f.row, f.col);
  } else if (code == kScanEnd) {
    locate(f.row, f.col + len);
  } else {
    return false;
  }
  return true;
}

// Backspace: false at the field's first column.
bool take_backspace(Editing& e, int x, int p) {
  const PathField& f = e.f;
  int len = static_cast<int>(e.value.size());
  // This also keeps pop_back below off an empty value, where p is 1.
  if (p == 1) return false;
  if (p == len + 1) {
    e.value.pop_back();
    locate(f.row, x - 1, 0);
    print_text(" ", false);
    locate(f.row, x - 1, 1);
  } else {
    // The character to the left goes: at p 3 of "ABCD" index 1 is erased and "CD " is redrawn one
    // column back.
    e.value.erase(static_cast<size_t>(p - 2), 1);
    locate(f.row, x - 1, 0);
    print_text(e.value.substr(static_cast<size_t>(p - 2)) + " ", false);
    locate(f.row, x - 1, 1);
  }
  return true;
}

// A printable character, typed over or inserted: false when the field is
// full.
bool take_character(Editing& e, const std::string& key, int x, int p) {
  const PathField& f = e.f;
  int len = static_cast<int>(e.value.size());
  if (x > f.col + f.width - 1) return false;
  if (p <= len && !e.insert_mode) {
    e.value[static_cast<size_t>(p - 1)] = key[0];
    print_text(key, false);
  } else if (p <= len) {
    // Inserting lengthens the value, so it needs a spare column; overwriting in a full field does
    // not.
    if (len >= f.width) return false;
    e.value.insert(static_cast<size_t>(p - 1), key);
    locate(-1, -1, 0);
    print_text(e.value.substr(static_cast<size_t>(p - 1)), false);
    locate(f.row, x + 1, 1);
  } else {
    e.value += key;
    print_text(key, false);
  }
  return true;
}
}  // namespace

FieldResult edit_path_field(const PathField& f, const std::string& initial) {
  color(f.fg, f.bg);
  locate(f.row, f.col, 0);
  print_text(initial + spaces(f.width - static_cast<int>(initial.size())), false);
  locate(f.row, f.col, 1);
  FieldResult result;
  result.value = trim(ucase(initial));
  // The handlers change result.value through this reference, so it is current whenever editing
  // ends.
  Editing e{f, result.value};
  bool beep = false;
  for (;;) {
    if (beep) {
      error_beep();
      beep = false;
    }
    std::string key = wait_key();
    int x = cursor_column();
    // Counted from 1, so index p - 1 is the character under the cursor: field column 10 and cursor
    // column 12 give p 3, index 2.
    int p = x - f.col + 1;
    if (int code = scan_code(key)) {
      beep = !take_scan_key(e, code, x, p);
      continue;
    }
    int k = static_cast<unsigned char>(key[0]);
    if (k == '\r') {
      result.end = FieldEnd::enter;
      return result;
    }
    if (k == '\x1b') {
      // The value still carries the edits made so far; only end tells the caller of the escape.
      result.end = FieldEnd::escape;
      return result;
    }
    if (k == '\b') {
      beep = !take_backspace(e, x, p);
    } else if (k >= ' ' && k <= '}') {
      beep = !take_character(e, key, x, p);
    } else {
      beep = true;
    }
  }
}
