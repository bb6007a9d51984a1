/*
 * String operations on plain bytes, independent of the locale. Positions count from 1 and are
 * shifted to 0-based where std::string is called. left() goes through mid(), so both share the one
 * check that raises error 5.
 */
#include "platform/runtime/text.h"

#include <cstddef>

#include "platform/runtime/errors.h"

std::string ucase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool same_in_any_case(std::string_view a, std::string_view b) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

std::string trim(const std::string& s, const char* blanks) {
  size_t b = s.find_first_not_of(blanks);
  // Nothing but blanks, or an empty s: substr would throw on npos.
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

std::string spaces(int n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

void mid(std::string& dest, const std::string& s, int start, int len) {
  if (len < 0 || start < 1) {
    raise_error(kErrIllegalCall);
    return;
  }
  // A start past the end is no error, but substr could throw there. From "ABC", start 4 gives "",
  // and start 3 with len 5 gives "C".
  if (static_cast<size_t>(start) > s.size()) {
    dest.clear();
    return;
  }
  dest = s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len));
}

std::string left(const std::string& s, int len) {
  std::string r;
  mid(r, s, 1, len);
  return r;
}

int instr(int start, const std::string& s, const std::string& needle) {
  if (start < 1) start = 1;
  // One past the end is still allowed, as an empty needle matches there: in "AB", start 3 gives 3,
  // start 4 gives 0.
  if (static_cast<size_t>(start) > s.size() + 1) return 0;
  size_t p = s.find(needle, static_cast<size_t>(start - 1));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int compare_bytes(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Where char is signed, bytes from 0x80 up would otherwise sort before the letters.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string chr(int code) { return std::string(1, static_cast<char>(code & 0xFF)); }
