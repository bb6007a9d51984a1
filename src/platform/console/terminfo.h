// The terminal's own description, its terminfo entry read through libtinfo:
// the sequences the renderer and the terminal layer send, and what the
// terminal does with them. Nothing else of curses is used.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct Terminfo {
  std::string name;     // TERM
  int colors = -1;      // colors#; -1 when the entry has none
  bool bce = false;     // erasing fills with the current background colour
  bool am = false;      // writing the last column wraps to the next row
  bool xenl = false;    // ... only once the next character comes
  // The strings as the entry has them, parameters not filled in, padding
  // ($<..>) left out; empty where the entry lacks the capability.
  std::string clear, cup, home, cr, el;
  std::string cuu1, cud1, cuf1, cub1, cuu, cud, cuf, cub, hpa;
  std::string civis, cnorm, cvvis, Ss, Se;
  std::string sgr0, sgr, bold, blink, rev, setaf, setab;
  std::string smam, rmam, csr;
  // The line drawing set: acsc pairs a VT100 line drawing letter with the
  // character that shows it while smacs is on (enacs makes it ready).
  std::string acsc, smacs, rmacs, enacs;
  std::string bel;  // (the speaker's tone, where a terminal sounds one)
  std::string sc, rc;  // the cursor (and its colours) saved, and put back
};

// Reads TERM's entry (setupterm, with fd for the terminal's size and
// speed). False when the entry, or the whole database, is missing; an
// entry of a hardcopy terminal reads as one without any capability.
bool read_terminfo(const char* term, int fd, Terminfo& out);
// What a TERM without an entry is drawn with: xterm's sequences.
const Terminfo& xterm_terminfo();
// The screen needs absolute cursor moves and a way to clear it.
bool terminfo_can_draw(const Terminfo& t);

// A string with up to nine parameters filled in (tiparm); "" for an empty one.
std::string terminfo_expand(const std::string& cap, const std::vector<int>& params = {});

// A parameterised string made ready to fill in often: one of literal text,
// %i, %p1%d, %p2%d and %% (the form of the cursor moves of the usual
// entries) is filled in here without an interpreter; any other by tiparm.
struct TerminfoForm {
  std::string cap;  // as the entry has it; empty: absent
  bool plain = false;
  bool increment = false;  // %i: parameters count from 1
  // literal text and the parameters between: text[0] p[0] text[1] p[1] ... text[n]
  std::vector<std::string> text;
  std::vector<int> param;  // 0 or 1: which parameter
};
TerminfoForm terminfo_form(const std::string& cap);
void terminfo_fill(std::string& out, const TerminfoForm& form, int p1, int p2 = 0);
size_t terminfo_filled_size(const TerminfoForm& form, int p1, int p2 = 0);
