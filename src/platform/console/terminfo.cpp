/*
 * Loads a terminal's capabilities into a Terminfo and turns parameterised capability strings into
 * the bytes to send. read_terminfo copies the strings, stripped of padding, out of the library's
 * current entry and then frees that entry, so the result stands on its own; xterm_terminfo
 * supplies a built-in set of the same shape. For strings filled in often, terminfo_form parses
 * once and terminfo_fill and terminfo_filled_size reuse the parse, while a string that is not
 * plain goes to tiparm through terminfo_expand.
 */
#include "platform/console/terminfo.h"

#include <cstring>

// term.h defines a macro for every capability's long name; it comes last
#include <term.h>

namespace {
// Padding ("$<5>", "$<2*/>"): a delay for terminals of long ago, which a
// terminal of today does not need; left out of every string.
size_t padding_length(const char* s) {
  if (s[0] != '$' || s[1] != '<') return 0;
  size_t i = 2;
  bool digits = false;
  while (s[i] >= '0' && s[i] <= '9') ++i, digits = true;
  if (s[i] == '.') {
    ++i;
    while (s[i] >= '0' && s[i] <= '9') ++i;
  }
  while (s[i] == '*' || s[i] == '/') ++i;
  return digits && s[i] == '>' ? i + 1 : 0;
}

std::string without_padding(const char* s) {
  if (!s) return "";
  const char* pad = std::strstr(s, "$<");
  if (!pad) return s;
  std::string out(s, pad);
  // A "$<" that opens no well-formed padding is copied on like other text.
  for (s = pad; *s;) {
    if (size_t n = padding_length(s)) {
      s += n;
      continue;
    }
    out += *s++;
  }
  return out;
}

std::string string_cap(const char* name) {
  char* s = tigetstr(name);
  // tigetstr returns null for a capability the entry lacks and -1 for a name that is no string
  // capability; both become "", which means absent.
  if (!s || s == reinterpret_cast<char*>(-1)) return "";
  return without_padding(s);
}

void append_number(std::string& out, int v) {
  char tmp[12];
  int n = 0;
  // Negating as unsigned keeps the lowest int from overflowing. The digits come out last first,
  // hence the second loop that reverses them.
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (v < 0) out += '-';
  while (n > 0) out += tmp[--n];
}

// Must agree with what append_number writes: -15 counts 3, the sign and two digits.
size_t number_length(int v) {
  size_t n = v < 0 ? 2 : 1;
  for (unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v); u >= 10; u /= 10) ++n;
  return n;
}
}  // namespace

bool read_terminfo(const char* term, int fd, Terminfo& out) {
  int err = 0;
  if (setupterm(term, fd, &err) != 0) {  // ERR
    // After a failure, err is 1 for a hardcopy terminal, 0 for no entry and -1 for no database.
    if (err != 1) return false;
    // an entry there is but that cannot be drawn on (a hardcopy terminal)
    out = Terminfo{};
    out.name = term ? term : "";
    return true;
  }
  out = Terminfo{};
  out.name = term ? term : "";
  // The standard capabilities through term.h's variables (tigetstr would
  // search every name for each); Ss and Se, which are extended, by name.
  out.colors = max_colors >= 0 ? max_colors : -1;
  out.bce = back_color_erase;
  out.am = auto_right_margin;
  out.xenl = eat_newline_glitch;
  struct {
    std::string* field;
    const char* value;
  } strings[] = {
      {&out.clear, clear_screen},      {&out.cup, cursor_address},       {&out.home, cursor_home},
      {&out.cr, carriage_return},      {&out.el, clr_eol},               {&out.cuu1, cursor_up},
      {&out.cud1, cursor_down},        {&out.cuf1, cursor_right},        {&out.cub1, cursor_left},
      {&out.cuu, parm_up_cursor},      {&out.cud, parm_down_cursor},     {&out.cuf, parm_right_cursor},
      {&out.cub, parm_left_cursor},    {&out.hpa, column_address},       {&out.civis, cursor_invisible},
      {&out.cnorm, cursor_normal},     {&out.cvvis, cursor_visible},     {&out.sgr0, exit_attribute_mode},
      {&out.sgr, set_attributes},      {&out.bold, enter_bold_mode},     {&out.blink, enter_blink_mode},
      {&out.rev, enter_reverse_mode},  {&out.setaf, set_a_foreground},   {&out.setab, set_a_background},
      {&out.smam, enter_am_mode},      {&out.rmam, exit_am_mode},        {&out.csr, change_scroll_region},
      {&out.bel, bell},                {&out.acsc, acs_chars},           {&out.smacs, enter_alt_charset_mode},
      {&out.rmacs, exit_alt_charset_mode}, {&out.enacs, ena_acs},
      {&out.sc, save_cursor},          {&out.rc, restore_cursor},
  };
  // The values point into the library's current entry, so they must be copied before del_curterm
  // frees it.
  for (const auto& s : strings) *s.field = without_padding(s.value);
  out.Ss = string_cap("Ss");
  out.Se = string_cap("Se");
  del_curterm(cur_term);
  return true;
}

const Terminfo& xterm_terminfo() {
  static const Terminfo t = [] {
    Terminfo x;
    x.name = "xterm";
    x.colors = 16;
    x.bce = x.am = x.xenl = true;
    x.clear = "\x1b[H\x1b[2J";
    x.cup = "\x1b[%i%p1%d;%p2%dH";
    x.home = "\x1b[H";
    x.cr = "\r";
    x.el = "\x1b[K";
    x.cuu1 = "\x1b[A";
    x.cud1 = "\n";
    x.cuf1 = "\x1b[C";
    x.cub1 = "\b";
    x.cuu = "\x1b[%p1%dA";
    x.cud = "\x1b[%p1%dB";
    x.cuf = "\x1b[%p1%dC";
    x.cub = "\x1b[%p1%dD";
    x.hpa = "\x1b[%i%p1%dG";
    x.civis = "\x1b[?25l";
    x.cnorm = "\x1b[?25h";
    x.Ss = "\x1b[%p1%d q";
    x.Se = "\x1b[0 q";
    x.sgr0 = "\x1b[m";
    // Parameter 6 adds bold, 4 blink, and 1 or 3 reverse, after a 0 that resets: the sixth alone
    // gives ESC[0;1m.
    x.sgr = "\x1b[0%?%p6%t;1%;%?%p4%t;5%;%?%p1%p3%|%t;7%;m";
    x.bold = "\x1b[1m";
    x.blink = "\x1b[5m";
    x.rev = "\x1b[7m";
    // Colours below 8 follow a 3, the others a 9 after taking off 8: 3 gives ESC[33m, 10 gives
    // ESC[92m. setab does likewise with 4 and 10.
    x.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    x.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
    x.smam = "\x1b[?7h";
    x.rmam = "\x1b[?7l";
    x.csr = "\x1b[%i%p1%d;%p2%dr";
    x.bel = "\a";
    // Two literals, because in one the 7 would be read as another hex digit of the escape.
    x.sc = "\x1b" "7";
    x.rc = "\x1b" "8";
    return x;
  }();
  return t;
}

bool terminfo_can_draw(const Terminfo& t) { return !t.cup.empty() && !t.clear.empty(); }

std::string terminfo_expand(const std::string& cap, const std::vector<int>& params) {
  if (cap.empty()) return "";
  int p[9] = {};
  for (size_t i = 0; i < params.size() && i < 9; ++i) p[i] = params[i];
  const char* s = tiparm(cap.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
  return s ? without_padding(s) : "";
}

TerminfoForm terminfo_form(const std::string& cap) {
  TerminfoForm f;
  f.cap = cap;
  f.text.emplace_back();
  const char* s = cap.c_str();
  while (*s) {
    if (*s != '%') {
      f.text.back() += *s++;
      continue;
    }
    if (s[1] == '%') {
      f.text.back() += '%';
      s += 2;
    } else if (s[1] == 'i' && f.param.empty() && !f.increment) {
      // terminfo_fill adds the one to both parameters alike, so %i is taken only once and ahead of
      // the first parameter.
      f.increment = true;
      s += 2;
    } else if (s[1] == 'p' && (s[2] == '1' || s[2] == '2') && s[3] == '%' && s[4] == 'd') {
      f.param.push_back(s[2] - '1');
      // A new piece after each parameter keeps text one longer than param, which terminfo_fill
      // relies on when it reads text[i + 1].
      f.text.emplace_back();
      s += 5;
    } else {
      return f;  // not plain: tiparm fills it in
    }
  }
  f.plain = true;
  return f;
}

// With xterm's cup, 4 and 9 give ESC[5;10H, as %i adds one to each.
void terminfo_fill(std::string& out, const TerminfoForm& f, int p1, int p2) {
  if (!f.plain) {
    out += terminfo_expand(f.cap, {p1, p2});
    return;
  }
  int inc = f.increment ? 1 : 0;
  out += f.text[0];
  for (size_t i = 0; i < f.param.size(); ++i) {
    append_number(out, (f.param[i] == 0 ? p1 : p2) + inc);
    out += f.text[i + 1];
  }
}

// Has to match terminfo_fill: xterm's cup with 4 and 9 counts 7.
size_t terminfo_filled_size(const TerminfoForm& f, int p1, int p2) {
  if (!f.plain) return terminfo_expand(f.cap, {p1, p2}).size();
  int inc = f.increment ? 1 : 0;
  size_t n = f.text[0].size();
  for (size_t i = 0; i < f.param.size(); ++i)
    n += number_length((f.param[i] == 0 ? p1 : p2) + inc) + f.text[i + 1].size();
  return n;
}
