/*
 * Turns text into a form a terminal can show. printable_in walks it one character at a time,
 * copies what the target character set has, and gathers the rest as escapes in a pending run,
 * which is written as one $'...' before the next shown character or at the end. Helpers decode
 * UTF-8, pick out acting characters, escape bytes and convert through iconv. printable supplies
 * the locale's character set.
 */
#include "platform/host/printable.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>


std::string normalized_codeset(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '-' || c == '_' || c == ' ') continue;
    // Capitals come from ASCII arithmetic, so the result does not depend on a locale.
    r += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return r;
}

std::string locale_codeset() {
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* c = nl_langinfo_l(CODESET, loc);
    std::string codeset = c ? c : "";
    freelocale(loc);
    return codeset;
  }
  // a locale that is named but not installed (en_US.UTF-8 in a bare
  // container): its name still tells the terminal's character set
  std::string name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  size_t dot = name.find('.');
  // In en_US.UTF-8@euro the dot is at 5 and the @ at 11, so 11 - 5 - 1 = 5 characters are taken:
  // UTF-8. Without an @ the length wraps to a huge number and substr stops at the name's end.
  return dot == std::string::npos ? "" : name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

namespace {
// The length of the UTF-8 sequence at s[i] and its code point, or 0 when
// the bytes there are no whole, shortest, valid sequence.
size_t utf8_at(std::string_view s, size_t i, uint32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xf0 && c < 0xf5 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20ac.
    cp = cp << 6 | (b & 0x3f);
  }
  // Refuses code points spelled with more bytes than they need, those above 0x10ffff, and the
  // surrogates.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp < 0xe000))
    return 0;
  return len;
}

// Characters that act or hide rather than show.
bool acts(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp < 0xa0) || (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
         (cp >= 0x2060 && cp <= 0x2069) || cp == 0xfeff;
}

void escape_byte(std::string& out, unsigned char b) {
  static const char kLetters[] = "abtnvfr";  // 7 to 13
  out += '\\';
  if (b >= 7 && b <= 13) {
    out += kLetters[b - 7];
    return;
  }
  // Two, three and three bits make the octal digits: ESC (27) gives 0, 3, 3, so \033.
  out += static_cast<char>('0' + (b >> 6));
  out += static_cast<char>('0' + ((b >> 3) & 7));
  out += static_cast<char>('0' + (b & 7));
}

// One converter per character set, opened once and closed at exit.
struct Converters {
  std::map<std::string, iconv_t> open;
  ~Converters() {
    for (auto& [codeset, cd] : open)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

iconv_t converter(const std::string& codeset) {
  static Converters converters;
  auto it = converters.open.find(codeset);
  // A failed iconv_open is kept too, as -1, so an unknown set is tried once and convert then
  // refuses each character.
  if (it == converters.open.end()) it = converters.open.emplace(codeset, iconv_open(codeset.c_str(), "UTF-8")).first;
  return it->second;
}

// The character in the locale's set, or false when it has none.
bool convert(iconv_t cd, std::string_view utf8, std::string& out) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char in_buf[4], out_buf[16];
  // Needs utf8 to be one character of at most 4 bytes, as utf8_at measures it.
  std::memcpy(in_buf, utf8.data(), utf8.size());
  char* in_p = in_buf;
  char* out_p = out_buf;
  size_t in_left = utf8.size(), out_left = sizeof out_buf;
  // The converter is shared between calls: this puts it back in its initial state, whatever the
  // last conversion left.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || out_p == out_buf) return false;
  out.append(out_buf, static_cast<size_t>(out_p - out_buf));
  return true;
}

bool is_utf8(const std::string& codeset) { return normalized_codeset(codeset) == "UTF8"; }
}  // namespace

std::string printable_in(std::string_view text, const std::string& codeset) {
  bool utf8 = is_utf8(codeset);
  std::string out, quoted;  // quoted: the run of escapes not yet written
  auto flush = [&] {
    if (quoted.empty()) return;
    out += "$'" + quoted + "'";
    quoted.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
      quoted += "$\\'";
      i += 2;
      continue;
    }
    uint32_t cp = c;
    size_t len = c < 0x80 ? 1 : utf8_at(text, i, cp);
    if (len == 0 || acts(cp)) {
      // An invalid byte (len 0) is escaped alone and the walk resumes at the next one; a valid
      // acting character has all its bytes escaped.
      for (size_t k = 0; k < (len ? len : 1); ++k) escape_byte(quoted, static_cast<unsigned char>(text[i + k]));
      i += len ? len : 1;
      continue;
    }
    std::string shown;
    if (len == 1 || utf8) {
      shown = std::string(text.substr(i, len));
    } else if (!convert(converter(codeset), text.substr(i, len), shown)) {
      // The set lacks the character, so its UTF-8 bytes are written: é, C3 A9, becomes \303\251.
      for (size_t k = 0; k < len; ++k) escape_byte(quoted, static_cast<unsigned char>(text[i + k]));
      i += len;
      continue;
    }
    // The pending escapes came earlier in the text, so they must go out first.
    flush();
    out += shown;
    i += len;
  }
  flush();
  return out;
}

std::string printable(std::string_view text) {
  static const std::string codeset = locale_codeset();
  return printable_in(text, codeset);
}
