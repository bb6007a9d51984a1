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
