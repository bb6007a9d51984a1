#include "platform/console/glyphs.h"

#include <langinfo.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>

#include "platform/console/cp437.h"
#include "platform/host/printable.h"

namespace {
struct GlyphsState {
  Charset charset = Charset::utf8;
  GlyphBytes bytes[256] = {};  // each filled in when first asked for (size 0: not yet)
};
GlyphsState g_glyphs;

// Box lines as + - = |, shades as . : #, blocks as #, arrows as < > ^ v,
// letters without their accents.
const char kAscii[257] =
    " oo****o#o#*****"       // 00-0F
    "><|!PS-|^v><L-^v"       // 10-1F
    " !\"#$%&'()*+,-./"      // 20-2F
    "0123456789:;<=>?"       // 30-3F
    "@ABCDEFGHIJKLMNO"       // 40-4F
    "PQRSTUVWXYZ[\\]^_"      // 50-5F
    "`abcdefghijklmno"       // 60-6F
    "pqrstuvwxyz{|}~^"       // 70-7F
    "CueaaaaceeeiiiAA"       // 80-8F
    "EaAooouuyOUcLYPf"       // 90-9F
    "aiounNao?--%%!<>"       // A0-AF
    ".:#|++++++|+++++"       // B0-BF
    "++++-++++++++=++"       // C0-CF
    "+++++++++++#####"       // D0-DF
    "aBGpSsutFTOd8fen"       // E0-EF
    "=+><()/~o..vn2* ";      // F0-FF
static_assert(sizeof kAscii == 257);

// The VT100 line drawing letters of the glyphs that have one.
struct LineLetter {
  uint8_t glyph;
  char letter;
};
constexpr LineLetter kLineLetters[] = {
    // single lines
    {0xC4, 'q'}, {0xB3, 'x'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'},
    {0xC3, 't'}, {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'}, {0xC5, 'n'},
    // double lines, and lines double one way, as single lines
    {0xCD, 'q'}, {0xBA, 'x'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xCC, 't'}, {0xC6, 't'},
    {0xC7, 't'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xCA, 'v'},
    {0xCF, 'v'}, {0xD0, 'v'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},
    // the medium shade, the full block, symbols
    {0xB1, 'a'}, {0xDB, '0'}, {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'},
    {0xE3, '{'}, {0x9C, '}'}, {0xFA, '~'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
};

}  // namespace

Charset charset_for_codeset(const std::string& codeset) {
  std::string n = normalized_codeset(codeset);
  if (n == "UTF8") return Charset::utf8;
  if (n == "IBM437" || n == "CP437" || n == "437" || n == "CSPC8CODEPAGE437") return Charset::cp437;
  return Charset::ascii;
}

// DOS names are compared byte by byte, whatever the user's locale folds:
// the program's own text handling stays in the "C" locale.
void use_locale_charset() { set_charset(charset_for_codeset(locale_codeset())); }

void set_charset(Charset charset) {
  g_glyphs.charset = charset;
  for (GlyphBytes& b : g_glyphs.bytes) b.size = 0;
}
Charset charset() { return g_glyphs.charset; }

char ascii_glyph(uint8_t byte) { return kAscii[byte]; }

char line_drawing_letter(uint8_t byte) {
  for (const LineLetter& l : kLineLetters)
    if (l.glyph == byte) return l.letter;
  return 0;
}

void append_glyph(std::string& out, uint8_t byte) {
  switch (g_glyphs.charset) {
    case Charset::utf8: append_utf8(out, cp437_to_unicode(byte)); return;
    case Charset::cp437:
      // the control range (and 9Bh, a CSI on the Linux console) would act
      // instead of showing: those get their ASCII look-alikes
      if (byte < 0x20 || byte == 0x7F || byte == 0x9B)
        out += kAscii[byte];
      else
        out += static_cast<char>(byte);
      return;
    case Charset::ascii: out += kAscii[byte]; return;
  }
}

void fill_glyph_bytes(uint8_t byte) {
  GlyphBytes& b = g_glyphs.bytes[byte];
  std::string s;
  append_glyph(s, byte);
  b.size = static_cast<uint8_t>(s.size() < sizeof b.bytes ? s.size() : sizeof b.bytes);
  for (size_t i = 0; i < b.size; ++i) b.bytes[i] = s[i];
}

GlyphBytes* glyph_bytes_table() { return g_glyphs.bytes; }

const GlyphBytes& glyph_bytes(uint8_t byte) {
  if (g_glyphs.bytes[byte].size == 0) fill_glyph_bytes(byte);
  return g_glyphs.bytes[byte];
}
