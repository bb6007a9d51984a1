// arj's exclusion matching on any list and path: the wildcard match agrees
// with a plain table-filling matcher of the same rules, and the list and
// path functions take any bytes. The input is a pattern, a zero byte, a
// text (the text is also taken as a path, the pattern as a list file).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sets/tree_check.h"

namespace {
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The set at p[i] == '[' against c: its end (after ']') or npos when unclosed.
size_t set_end(const std::string& p, size_t i, char c, bool& hit) {
  size_t j = i + 1;
  bool neg = j < p.size() && p[j] == '!';
  if (neg) ++j;
  bool in = false;
  for (size_t k = j; k < p.size(); ++k) {
    if (p[k] == ']' && k > j) {
      hit = in != neg;
      return k + 1;
    }
    char lo = p[k], hi = p[k];
    if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
      hi = p[k + 2];
      k += 2;
    }
    for (char x : {c, up(c), static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c)})
      if (static_cast<unsigned char>(x) >= static_cast<unsigned char>(lo) &&
          static_cast<unsigned char>(x) <= static_cast<unsigned char>(hi))
        in = true;
  }
  return std::string::npos;
}

// m[i][j]: p from i matches t from j.
bool reference(const std::string& p, const std::string& t) {
  for (size_t i = 0; i < p.size();) {  // an unclosed set matches nothing
    bool hit;
    i = p[i] == '[' ? set_end(p, i, 'a', hit) : i + 1;
    if (i == std::string::npos) return false;
  }
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[p.size()][t.size()] = 1;
  for (size_t i = p.size(); i-- > 0;) {
    for (size_t j = t.size() + 1; j-- > 0;) {
      if (p[i] == '*') {
        m[i][j] = m[i + 1][j] || (j < t.size() && m[i][j + 1]);
      } else if (j < t.size()) {
        bool hit = false;
        size_t next = i + 1;
        if (p[i] == '?') hit = true;
        else if (p[i] == '[') next = set_end(p, i, t[j], hit);
        else hit = up(p[i]) == up(t[j]);
        m[i][j] = hit && m[next][j + 1];
      }
    }
  }
  return m[0][0];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  std::string p = in.substr(0, zero);
  std::string t = zero == std::string::npos ? "" : in.substr(zero + 1);
  if (p.size() > 200 || t.size() > 200) return 0;
  if (arj_wildcard_match(p, t) != reference(p, t)) std::abort();
  std::vector<std::string> list = arj_list_patterns(p);
  arj_excludes(list, t);
  return 0;
}
