// Code page 437 glyphs as Unicode, for the whole byte range (the control
// range shows as the PC shows it: byte 1 is a smiling face).
#pragma once
#include <cstdint>
#include <string>

char32_t cp437_to_unicode(uint8_t byte);
// The byte whose glyph is code point cp; -1 when code page 437 has none.
int unicode_to_cp437(char32_t cp);
void append_utf8(std::string& out, char32_t cp);
