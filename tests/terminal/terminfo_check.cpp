// Holds a file of terminal bytes against a terminfo entry: exit 0 when
// every part is text or a sequence the entry lists, else 1, naming where.
// Usage: terminfo_check TERM FILE
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console/console.h"
#include "platform/console/terminfo.h"
#include "terminfo_listing.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: terminfo_check TERM FILE\n");
    return 2;
  }
  Terminfo t;
  if (!read_terminfo(argv[1], -1, t)) {
    std::fprintf(stderr, "terminfo_check: no entry for %s\n", argv[1]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string out = ss.str();
  size_t at = first_unlisted(out, listed_sequences(t, kScreenRows));
  if (at == std::string::npos) return 0;
  std::string shown;
  for (unsigned char c : out.substr(at, 24)) shown += c == 0x1b ? std::string("\\E") : c < 0x20 ? "^" + std::string(1, char(c + 64)) : std::string(1, char(c));
  std::fprintf(stderr, "terminfo_check: %s: not in the entry, at byte %zu: %s\n", argv[1], at, shown.c_str());
  return 1;
}
