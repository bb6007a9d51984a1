#include "platform/key_decoder.h"

#include <cstdlib>

namespace {
enum Mod { kNone, kShift, kCtrl, kAlt };

// Scan codes of the cursor block by modifier: none, Shift, Ctrl, Alt.
struct BlockKey {
  char final;
  int codes[4];
};
const BlockKey kBlock[] = {
    {'A', {72, 72, 141, 152}}, {'B', {80, 80, 145, 160}}, {'C', {77, 77, 116, 157}},
    {'D', {75, 75, 115, 155}}, {'H', {71, 71, 119, 151}}, {'F', {79, 79, 117, 159}},
    {'E', {76, 76, 143, 76}},  {'G', {76, 76, 143, 76}},
};
// The "ESC [ n ~" keys.
struct TildeKey {
  int n;
  int codes[4];
};
const TildeKey kTilde[] = {
    {1, {71, 71, 119, 151}},   {2, {82, 82, 146, 162}},   {3, {83, 83, 147, 163}},   {4, {79, 79, 117, 159}},
    {5, {73, 73, 132, 153}},   {6, {81, 81, 118, 161}},   {7, {71, 71, 119, 151}},   {8, {79, 79, 117, 159}},
    {11, {59, 84, 94, 104}},   {12, {60, 85, 95, 105}},   {13, {61, 86, 96, 106}},   {14, {62, 87, 97, 107}},
    {15, {63, 88, 98, 108}},   {17, {64, 89, 99, 109}},   {18, {65, 90, 100, 110}},  {19, {66, 91, 101, 111}},
    {20, {67, 92, 102, 112}},  {21, {68, 93, 103, 113}},  {23, {133, 135, 137, 139}}, {24, {134, 136, 138, 140}},
};
// Alt with a letter or digit.
int alt_code(uint8_t b) {
  static const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const int kFirst[] = {16, 30, 44};
  if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == b) return kFirst[r] + i;
  if (b >= '1' && b <= '9') return 120 + (b - '1');
  if (b == '0') return 129;
  if (b == '-') return 130;
  if (b == '=') return 131;
  return 0;
}

// Numbers in sequences stop growing here, past every key's number and modifier.
constexpr int kNumberLimit = 10000;

Mod xterm_mod(int m) {  // 1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta
  if (m <= 1 || m > 16) return kNone;
  int bits = m - 1;
  if (bits & 2) return kAlt;
  if (bits & 4) return kCtrl;
  if (bits & 1) return kShift;
  return kNone;
}

int block_code(char final, Mod mod) {
  for (const BlockKey& k : kBlock)
    if (k.final == final) return k.codes[mod];
  return 0;
}

int tilde_code(int n, Mod mod) {
  for (const TildeKey& k : kTilde)
    if (k.n == n) return k.codes[mod];
  return 0;
}

int fkey_code(char final, Mod mod) {  // P Q R S: F1-F4
  static const int kBase[4] = {59, 84, 94, 104};
  return kBase[mod] + (final - 'P');
}

// A complete "ESC [ ..." or "ESC O ..." sequence to a scan code; 0 unknown, -1 Enter.
int decode(const std::string& s) {
  char intro = s[1];
  char final = s.back();
  std::string params = s.substr(2, s.size() - 3);
  if (intro == '[' && !params.empty() && params[0] == '[') {  // Linux console F1-F5
    if (params.size() == 1 && final >= 'A' && final <= 'E') return 59 + (final - 'A');
    return 0;
  }
  int p[2] = {0, 0};
  int np = 0;
  {
    size_t i = 0;
    while (i < params.size() && np < 2) {
      if (params[i] < '0' || params[i] > '9') {
        if (params[i] != ';') return 0;
        ++np;
        ++i;
        continue;
      }
      if (p[np] < kNumberLimit) p[np] = p[np] * 10 + (params[i] - '0');
      ++i;
    }
    if (!params.empty()) ++np;
  }
  Mod mod = np >= 2 ? xterm_mod(p[1]) : kNone;
  if (intro == 'O') {
    if (np == 1) mod = xterm_mod(p[0]);  // "ESC O 5 P" of some terminals
    if (final >= 'P' && final <= 'S') return fkey_code(final, mod);
    if (final >= 'a' && final <= 'd') return block_code(static_cast<char>(final - 'a' + 'A'), kCtrl);  // rxvt Ctrl+arrows
    if (final == 'M') return -1;
    return block_code(final, mod);
  }
  switch (final) {
    case '~': return tilde_code(p[0], mod);
    case '^': return tilde_code(p[0], kCtrl);   // rxvt
    case '$': return tilde_code(p[0], kShift);  // rxvt
    case '@': return tilde_code(p[0], kCtrl);   // rxvt Ctrl+Shift
    case 'Z': return 15;                        // Shift+Tab
    case 'P': case 'Q': case 'R': case 'S':  // (not a cursor position report)
      return p[0] <= 1 ? fkey_code(final, mod) : 0;
    case 'a': case 'b': case 'c': case 'd': return block_code(static_cast<char>(final - 'a' + 'A'), kShift);  // rxvt
    default: return block_code(final, mod);
  }
}
}  // namespace

std::string extended_key(int scan_code) {
  std::string k(1, '\0');
  k += static_cast<char>(scan_code);
  return k;
}

void KeyDecoder::finish(std::vector<std::string>& out) {
  int code = decode(buf_);
  buf_.clear();
  if (code == -1)
    out.push_back("\r");
  else if (code > 0)
    out.push_back(extended_key(code));
}

void KeyDecoder::feed(uint8_t b, std::vector<std::string>& out) {
  if (discarding_) {  // the rest of an over-long sequence, up to its final byte
    if (b == 0x1B) {
      discarding_ = false;
      buf_ = "\x1b";
    } else if (b >= 0x40 && b <= 0x7E) {
      discarding_ = false;
    }
    return;
  }
  if (buf_.empty()) {
    if (b == 0x1B)
      buf_ = "\x1b";
    else if (b == 0x7F)
      out.push_back("\x08");  // the Backspace key of most terminals
    else
      out.push_back(std::string(1, static_cast<char>(b)));
    return;
  }
  if (buf_.size() == 1) {  // after a lone Escape
    if (b == '[' || b == 'O') {
      buf_ += static_cast<char>(b);
      return;
    }
    buf_.clear();
    if (int code = alt_code(b)) {
      out.push_back(extended_key(code));
      return;
    }
    out.push_back("\x1b");
    feed(b, out);
    return;
  }
  bool linux_fkey = buf_.size() == 3 && buf_[2] == '[';
  if (buf_.size() == 2 && buf_[1] == '[' && b == '[') {
    buf_ += '[';
    return;
  }
  if (b == 0x1B) {  // a new sequence interrupts an unfinished one, which is dropped
    buf_ = "\x1b";
    return;
  }
  if (b < 0x20 || b > 0x7E) {  // garbage: drop the sequence and this byte
    buf_.clear();
    return;
  }
  if (buf_.size() > 16) {
    buf_.clear();
    discarding_ = !(b >= 0x40 && b <= 0x7E);
    return;
  }
  buf_ += static_cast<char>(b);
  bool is_final = linux_fkey || (b >= 0x40 && b <= 0x7E) || (b == '$' && buf_.size() > 3);
  if (buf_[1] == 'O' && b >= '0' && b <= '9') is_final = false;
  if (b == ';') is_final = false;
  if (is_final) finish(out);
}

void KeyDecoder::timeout(std::vector<std::string>& out) {
  if (buf_ == "\x1b") out.push_back("\x1b");
  buf_.clear();
  discarding_ = false;
}
