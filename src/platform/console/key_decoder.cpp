#include "platform/console/key_decoder.h"

#include <cstdlib>

#include "platform/console/scan_codes.h"

namespace {
enum Mod { kNone, kShift, kCtrl, kAlt };

// The scan codes of one key by modifier: none, Shift, Ctrl, Alt.
struct Codes {
  int by_mod[4];
};
// A key of the cursor block: Shift leaves it as it is.
constexpr Codes cursor_key(int plain, int ctrl, int alt) { return {{plain, plain, ctrl, alt}}; }
constexpr Codes kHome = cursor_key(kScanHome, kScanCtrlHome, kScanAltHome);
constexpr Codes kEnd = cursor_key(kScanEnd, kScanCtrlEnd, kScanAltEnd);
constexpr Codes kCentre = cursor_key(kScanCentre, kScanCtrlCentre, kScanCentre);  // no Alt code of its own
// F1-F12 (n from 1): F1-F10 run on from their first codes, F11 and F12 too.
constexpr Codes fkey(int n) {
  if (n > 10) return {{kScanF11 + n - 11, kScanShiftF11 + n - 11, kScanCtrlF11 + n - 11, kScanAltF11 + n - 11}};
  return {{kScanF1 + n - 1, kScanShiftF1 + n - 1, kScanCtrlF1 + n - 1, kScanAltF1 + n - 1}};
}

// The cursor block by the final byte of its sequence.
struct BlockKey {
  char final;
  Codes codes;
};
const BlockKey kBlock[] = {
    {'A', cursor_key(kScanUp, kScanCtrlUp, kScanAltUp)},
    {'B', cursor_key(kScanDown, kScanCtrlDown, kScanAltDown)},
    {'C', cursor_key(kScanRight, kScanCtrlRight, kScanAltRight)},
    {'D', cursor_key(kScanLeft, kScanCtrlLeft, kScanAltLeft)},
    {'H', kHome}, {'F', kEnd}, {'E', kCentre}, {'G', kCentre},
};
// The "ESC [ n ~" keys.
struct TildeKey {
  int n;
  Codes codes;
};
const TildeKey kTilde[] = {
    {1, kHome}, {7, kHome}, {4, kEnd}, {8, kEnd},
    {2, cursor_key(kScanIns, kScanCtrlIns, kScanAltIns)},
    {3, cursor_key(kScanDel, kScanCtrlDel, kScanAltDel)},
    {5, cursor_key(kScanPgUp, kScanCtrlPgUp, kScanAltPgUp)},
    {6, cursor_key(kScanPgDn, kScanCtrlPgDn, kScanAltPgDn)},
    {11, fkey(1)}, {12, fkey(2)}, {13, fkey(3)}, {14, fkey(4)},  {15, fkey(5)},  {17, fkey(6)},  {18, fkey(7)},
    {19, fkey(8)}, {20, fkey(9)}, {21, fkey(10)}, {23, fkey(11)}, {24, fkey(12)},
};
// Alt with a letter or digit.
int alt_code(uint8_t b) {
  static const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const int kFirst[] = {kScanAltQ, kScanAltA, kScanAltZ};
  if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == b) return kFirst[r] + i;
  if (b >= '1' && b <= '9') return kScanAlt1 + (b - '1');
  if (b == '0') return kScanAlt0;
  if (b == '-') return kScanAltMinus;
  if (b == '=') return kScanAltEquals;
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
    if (k.final == final) return k.codes.by_mod[mod];
  return 0;
}

int tilde_code(int n, Mod mod) {
  for (const TildeKey& k : kTilde)
    if (k.n == n) return k.codes.by_mod[mod];
  return 0;
}

int fkey_code(char final, Mod mod) {  // P Q R S: F1-F4
  return fkey(1 + (final - 'P')).by_mod[mod];
}

// A complete "ESC [ ..." or "ESC O ..." sequence to a scan code; 0 unknown, -1 Enter.
int decode(const std::string& s) {
  char intro = s[1];
  char final = s.back();
  std::string params = s.substr(2, s.size() - 3);
  if (intro == '[' && !params.empty() && params[0] == '[') {  // Linux console F1-F5
    if (params.size() == 1 && final >= 'A' && final <= 'E') return kScanF1 + (final - 'A');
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
    case 'Z': return kScanShiftTab;
    case 'P': case 'Q': case 'R': case 'S':  // (not a cursor position report)
      return p[0] <= 1 ? fkey_code(final, mod) : 0;
    case 'a': case 'b': case 'c': case 'd': return block_code(static_cast<char>(final - 'a' + 'A'), kShift);  // rxvt
    default: return block_code(final, mod);
  }
}
}  // namespace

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
