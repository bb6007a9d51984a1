/*
 * Turns an entry's capabilities into a map from the exact bytes sent to the effect they have, then
 * tells whether a run of output can be cut wholly into such bytes and plain text. The map from
 * listed_sequences is what first_unlisted takes as its second argument, and neither keeps anything
 * between calls. Where two capabilities give the same bytes the one added first is kept, so the
 * order of the add calls matters.
 */
#include "terminfo_listing.h"

#include <vector>

#include "platform/console/console.h"

std::map<std::string, Effect> listed_sequences(const Terminfo& t, int rows) {
  std::map<std::string, Effect> m;
  auto add = [&](const std::string& cap, const char* name, Effect::Kind kind, std::vector<int> params = {}, int a = 0,
                 int b = 0) {
    // An absent capability, or one that expands to nothing, is left out, so the empty string is
    // never a key.
    if (cap.empty()) return;
    std::string s = params.empty() ? terminfo_expand(cap) : terminfo_expand(cap, params);
    if (!s.empty()) m.emplace(s, Effect{kind, a, b, name});
  };
  add(t.clear, "clear", Effect::clear);
  add(t.home, "home", Effect::home);
  add(t.cr, "cr", Effect::cr);
  add(t.el, "el", Effect::el);
  add(t.cuu1, "cuu1", Effect::up, {}, 1);
  add(t.cud1, "cud1", Effect::down, {}, 1);
  add(t.cuf1, "cuf1", Effect::right, {}, 1);
  add(t.cub1, "cub1", Effect::left, {}, 1);
  for (int n = 1; n <= kScreenCols; ++n) {
    add(t.cuu, "cuu", Effect::up, {n}, n);
    add(t.cud, "cud", Effect::down, {n}, n);
    add(t.cuf, "cuf", Effect::right, {n}, n);
    add(t.cub, "cub", Effect::left, {n}, n);
    // hpa counts columns from 0 and the effect from 1: n = 80 sends 79 and records column 80.
    add(t.hpa, "hpa", Effect::column, {n - 1}, n);
  }
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) add(t.cup, "cup", Effect::cup, {r - 1, c - 1}, r, c);
  add(t.sgr0, "sgr0", Effect::sgr0);
  // f runs through the eight mixes of the flags; f = 5 (bold and reverse) gives sgr
  // 0,0,1,0,0,1,0,0,0.
  for (int f = 0; f < 8; ++f)
    add(t.sgr, "sgr", Effect::attrs, {0, 0, (f & kReverse) ? 1 : 0, (f & kBlink) ? 1 : 0, 0, (f & kBold) ? 1 : 0, 0, 0, 0}, f);
  add(t.bold, "bold", Effect::on, {}, kBold);
  add(t.blink, "blink", Effect::on, {}, kBlink);
  add(t.rev, "rev", Effect::on, {}, kReverse);
  for (int n = 0; n < 16 && n < t.colors; ++n) {
    add(t.setaf, "setaf", Effect::fg, {n}, n);
    add(t.setab, "setab", Effect::bg, {n}, n);
  }
  add(t.civis, "civis", Effect::cursor, {}, 0);
  add(t.cnorm, "cnorm", Effect::cursor, {}, 1);
  add(t.cvvis, "cvvis", Effect::cursor, {}, 2);
  for (int n = 0; n <= 6; ++n) add(t.Ss, "Ss", Effect::shape, {n}, n);
  // the terminal layer's own: autowrap, the cursor's shape put back, the
  // scrolling region, the cursor saved and put back
  add(t.smam, "smam", Effect::other);
  add(t.rmam, "rmam", Effect::other);
  add(t.Se, "Se", Effect::other);
  add(t.bel, "bel", Effect::other);
  // the line drawing set
  add(t.smacs, "smacs", Effect::acs_on);
  add(t.rmacs, "rmacs", Effect::acs_off);
  add(t.enacs, "enacs", Effect::other);
  // around the progress line drawn while a program has the terminal
  add(t.sc, "sc", Effect::other);
  add(t.rc, "rc", Effect::other);
  // A region needs top <= bottom; 25 rows give 325 pairs.
  for (int top = 0; top < rows; ++top)
    for (int bottom = top; bottom < rows; ++bottom) add(t.csr, "csr", Effect::other, {top, bottom});
  return m;
}

size_t first_unlisted(const std::string& out, const std::map<std::string, Effect>& listed) {
  size_t longest = 0;
  for (const auto& [s, e] : listed) longest = s.size() > longest ? s.size() : longest;
  // which positions a split from the start reaches
  std::vector<char> reached(out.size() + 1, 0);
  // reached[i] says the first i bytes split up; all splits are followed at once, so a sequence
  // that begins another does no harm.
  reached[0] = 1;
  size_t furthest = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!reached[i]) continue;
    furthest = i;
    unsigned char b = static_cast<unsigned char>(out[i]);
    if (b >= 0x20 && b != 0x7f) reached[i + 1] = 1;
    for (size_t n = 1; n <= longest && i + n <= out.size(); ++n)
      if (listed.count(out.substr(i, n))) reached[i + n] = 1;
  }
  // For "ab" and then an unlisted 01h, positions 0 to 2 are reached and the answer is 2. Empty
  // output gives npos.
  return reached[out.size()] ? std::string::npos : furthest;
}
