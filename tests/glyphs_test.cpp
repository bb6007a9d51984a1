// The character set of the terminal: UTF-8, raw code page 437 bytes, or
// one ASCII look-alike per glyph.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/console/glyphs.h"
#include "platform/console/monochrome.h"
#include "platform/console/render.h"
#include "platform/console/terminfo.h"
#include "test_support.h"

namespace {
// The fixture puts the character set and monochrome back afterwards.
using Glyphs = HeadlessTest;
using Monochrome = HeadlessTest;

TEST_F(Glyphs, CodesetNames) {
  const struct {
    const char* codeset;
    Charset want;
  } cases[] = {
      {"UTF-8", Charset::utf8},          {"utf8", Charset::utf8},         {"ANSI_X3.4-1968", Charset::ascii},
      {"ISO-8859-1", Charset::ascii},    {"ISO-8859-15", Charset::ascii}, {"KOI8-R", Charset::ascii},
      {"IBM437", Charset::cp437},        {"CP437", Charset::cp437},       {"cp437", Charset::cp437},
      {"", Charset::ascii},
  };
  for (const auto& c : cases) EXPECT_EQ(charset_for_codeset(c.codeset), c.want) << c.codeset;
}

TEST_F(Glyphs, AsciiLookAlikes) {
  for (int b = 0; b < 256; ++b) {
    char a = ascii_glyph(static_cast<uint8_t>(b));
    EXPECT_GE(a, 0x20) << b;
    EXPECT_LT(a, 0x7F) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(a, static_cast<char>(b));
    }
  }
  const struct {
    uint8_t byte;
    char want;
  } cases[] = {{0xB0, '.'}, {0xB1, ':'}, {0xB2, '#'}, {0xDB, '#'}, {0xC4, '-'}, {0xB3, '|'}, {0xCD, '='},
               {0xBA, '|'}, {0xC9, '+'}, {0xBF, '+'}, {0xFE, '*'}, {0x10, '>'}, {0x11, '<'}, {0x18, '^'},
               {0x19, 'v'}, {0x1A, '>'}, {0x1B, '<'}, {0x82, 'e'}, {0x00, ' '}, {0xFF, ' '}};
  for (const auto& c : cases) EXPECT_EQ(ascii_glyph(c.byte), c.want) << int(c.byte);
}

TEST_F(Glyphs, EveryFormTakesOneColumnPerGlyph) {
  // every byte once, on rows 1 to 4 (64 a row)
  for (int b = 0; b < 256; ++b) {
    locate(1 + b / 64, 1 + b % 64);
    print_text(std::string(1, static_cast<char>(b)), false);
  }
  // without the one-byte moves (CR, BS), any control byte would be a glyph's
  Terminfo no_control_moves = xterm_terminfo();
  no_control_moves.cr.clear();
  no_control_moves.cub1.clear();
  render_use(no_control_moves);
  RenderState st;
  set_charset(Charset::ascii);
  std::string ascii = render_frame(st, current_frame());
  for (unsigned char c : ascii) EXPECT_LT(c, 0x80);
  // (blanks may be skipped over by a cursor move)
  EXPECT_NE(ascii.find("oo****o#o#*****><|!PS-|^v><L-^v"), std::string::npos);
  EXPECT_NE(ascii.find("!\"#$%&'()*+,-./0123456789:;<=>?"), std::string::npos);

  RenderState raw_st;
  set_charset(Charset::cp437);
  std::string raw = render_frame(raw_st, current_frame());
  // the letters and lines arrive as themselves; the control range (and 9Bh,
  // a CSI to the Linux console) as look-alikes
  EXPECT_NE(raw.find("\x80\x81\x82\x83"), std::string::npos);
  EXPECT_NE(raw.find("\xB0\xB1\xB2\xB3"), std::string::npos);
  EXPECT_EQ(raw.find('\x9B'), std::string::npos);
  EXPECT_NE(raw.find("\x9A" "c" "\x9C"), std::string::npos);
  for (char c : raw) EXPECT_FALSE(c > 0 && c < 0x20 && c != 0x1B) << int(c);
}

TEST_F(Monochrome, AttributesWithoutColour) {
  const struct {
    uint8_t attr;
    const char* want;
  } cases[] = {{0x07, "\x1b[m"},    {0x0F, "\x1b[0;1m"}, {0x1F, "\x1b[0;1;7m"}, {0x13, "\x1b[0;7m"},
               {0x70, "\x1b[0;7m"}, {0x87, "\x1b[0;5m"}, {0xCE, "\x1b[0;1;5;7m"}, {0x00, "\x1b[m"}};
  set_monochrome(true);
  for (const auto& c : cases) EXPECT_EQ(sgr_for(c.attr), c.want) << int(c.attr);
  set_monochrome(false);
  EXPECT_EQ(sgr_for(0x1F), "\x1b[m\x1b[97m\x1b[44m");
}
}  // namespace
