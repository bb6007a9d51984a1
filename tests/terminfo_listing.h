// Every sequence a terminfo entry lists, filled in over every parameter an
// 80x25 screen (on a terminal of the given rows) can need, with what each
// does: for the tests that hold the program's bytes against the entry.
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include "platform/console/terminfo.h"

enum { kBold = 1, kBlink = 2, kReverse = 4 };

struct Effect {
  enum Kind { cup, home, cr, up, down, right, left, column, el, clear, sgr0, fg, bg, attrs, on, cursor, shape,
              acs_on, acs_off, other };
  Kind kind = other;
  int a = 0, b = 0;
  std::string name;
};

std::map<std::string, Effect> listed_sequences(const Terminfo& t, int rows);
// Where out first holds a part that is neither text (bytes from 20h up,
// but 7Fh) nor one of the listed sequences; npos when there is none.
size_t first_unlisted(const std::string& out, const std::map<std::string, Effect>& listed);
