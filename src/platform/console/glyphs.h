// How a code page 437 glyph reaches the terminal: as UTF-8, as the raw
// byte (a terminal whose character set is code page 437), or as one ASCII
// character that looks like it (any other character set). Each glyph takes
// one column in every form, so the 80x25 layout holds.
#pragma once
#include <cstdint>
#include <string>

enum class Charset { utf8, cp437, ascii };

// The form for a locale's character set name (nl_langinfo(CODESET)).
Charset charset_for_codeset(const std::string& codeset);
// Takes the character set of the user's locale (its LC_CTYPE category,
// from LC_ALL, LC_CTYPE or LANG); the program's own text handling stays in
// the "C" locale.
void use_locale_charset();
void set_charset(Charset charset);
Charset charset();

void append_glyph(std::string& out, uint8_t byte);  // in the form in use
// The same bytes, ready to copy: at most three (the four bytes of the
// struct may be copied whole, the size byte after them then overwritten).
struct GlyphBytes {
  char bytes[3];
  uint8_t size;
};
const GlyphBytes& glyph_bytes(uint8_t byte);
// The table behind it, each entry filled in when first asked for (size 0:
// not yet; fill_glyph_bytes fills it), for a caller that takes many.
GlyphBytes* glyph_bytes_table();
void fill_glyph_bytes(uint8_t byte);
char ascii_glyph(uint8_t byte);                      // always below 128, never a control
// The letter of the VT100 line drawing set (terminfo's acsc) that shows
// the glyph: the box lines (a double or mixed line as its single line),
// the medium shade, the full block, and the few symbols the set has; 0 for
// any other glyph.
char line_drawing_letter(uint8_t byte);
