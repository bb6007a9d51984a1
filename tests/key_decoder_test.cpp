/*
 * Feeds raw terminal bytes to a KeyDecoder one at a time and compares the key strings it emits
 * with the expected ones. Expected special keys come from extended_key, which turns a scan code
 * into the program's key text. Most tests go through decode(), which uses a new decoder for each
 * input; those that must look between bytes drive their own. The last test leaves the decoder out
 * and checks extended_key and scan_code against each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/scan_codes.h"
#include "test_support.h"

namespace {
// The closing timeout tells the decoder that no more bytes are coming, so an Escape still held
// back comes out as a key and an unfinished sequence is dropped.
std::vector<std::string> decode(const std::string& bytes, bool then_timeout = true) {
  KeyDecoder d;
  std::vector<std::string> out;
  for (unsigned char c : bytes) d.feed(c, out);
  if (then_timeout) d.timeout(out);
  return out;
}

struct Case {
  const char* family;
  const char* bytes;
  std::vector<std::string> keys;
};

std::vector<std::string> ext(std::initializer_list<int> codes) {
  std::vector<std::string> v;
  for (int c : codes) v.push_back(extended_key(c));
  return v;
}
}  // namespace

TEST(KeyDecoder, SequencesOfEachTerminalFamily) {
  // A row joins several sequences without a gap, so it also shows that the decoder starts afresh
  // after each one. A modifier changes the code of the same final letter: P with 2, 5 and 3 gives
  // 84, 94 and 104. The Alt literals are split because "\x1bc" would read c as another hex digit.
  const Case cases[] = {
      {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", ext({59, 60, 61, 62})},
      {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", ext({63, 64, 65, 66, 67, 68})},
      {"xterm", "\x1b[23~\x1b[24~", ext({133, 134})},
      {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", ext({72, 80, 77, 75, 71, 79})},
      {"xterm app mode", "\x1bOA\x1bOD\x1bOH\x1bOF", ext({72, 75, 71, 79})},
      {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", ext({82, 83, 73, 81})},
      {"xterm modifiers", "\x1b[1;5D\x1b[1;5C\x1b[1;3P\x1b[1;2P\x1b[1;5P", ext({115, 116, 104, 84, 94})},
      {"xterm modifiers", "\x1b[15;3~\x1b[23;5~\x1b[3;5~\x1b[1;3D", ext({108, 137, 147, 155})},
      {"xterm", "\x1b[Z", ext({15})},
      {"tmux", "\x1b[1~\x1b[4~", ext({71, 79})},
      {"linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", ext({59, 60, 61, 62, 63})},
      {"rxvt", "\x1b[11~\x1b[14~\x1b[7~\x1b[8~", ext({59, 62, 71, 79})},
      {"rxvt", "\x1bOd\x1bOc\x1b[11^\x1b[3$", ext({115, 116, 94, 83})},
      {"keypad 5", "\x1b[E", ext({76})},
      {"Alt+letter", "\x1b" "c\x1bX\x1b" "1", ext({46, 45, 120})},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.family << ": " << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, OrdinaryBytesAndBackspace) {
  EXPECT_EQ(decode("aZ\r\t\x03"), (std::vector<std::string>{"a", "Z", "\r", "\t", "\x03"}));
  EXPECT_EQ(decode("\x7f\x08"), (std::vector<std::string>{"\x08", "\x08"}));
  EXPECT_EQ(decode(std::string("\xe9", 1)), (std::vector<std::string>{"\xe9"}));
}

TEST(KeyDecoder, LoneEscapeNeedsTheTimeout) {
  KeyDecoder d;
  std::vector<std::string> out;
  d.feed(0x1b, out);
  // An Escape may be the first byte of a sequence, so it has to be held back until another byte or
  // the timeout settles it.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.timeout(out);
  EXPECT_EQ(out, std::vector<std::string>{"\x1b"});
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, EscapeFollowedByASequence) {
  // The second Escape proves the first was a key of its own, and then begins the sequence for Up.
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<std::string>{"\x1b", extended_key(72)}));
  EXPECT_EQ(decode("\x1b\r"), (std::vector<std::string>{"\x1b", "\r"}));
}

TEST(KeyDecoder, SplitReadsJoinUp) {
  KeyDecoder d;
  std::vector<std::string> out;
  for (unsigned char c : std::string("\x1b[1;")) d.feed(c, out);
  EXPECT_TRUE(out.empty());
  for (unsigned char c : std::string("5D")) d.feed(c, out);
  EXPECT_EQ(out, std::vector<std::string>{extended_key(115)});
}

TEST(KeyDecoder, GarbageIsSwallowedNotLeakedAsText) {
  EXPECT_EQ(decode("\x1b[99~x"), std::vector<std::string>{"x"});
  EXPECT_EQ(decode("\x1b[?1;2c"), std::vector<std::string>{});            // a device attribute report
  EXPECT_EQ(decode("\x1b[12;40R" "a"), std::vector<std::string>{"a"});    // a cursor position report
  EXPECT_EQ(decode("\x1b[1;5"), std::vector<std::string>{});              // cut short by the timeout
  EXPECT_EQ(decode("\x1b[\x01q"), std::vector<std::string>{"q"});         // control byte inside
  EXPECT_EQ(decode("\x1b[1111111111111111111111A" "b"), std::vector<std::string>{"b"});
}

// Numbers in sequences are clamped: a number past any key's is no key,
// whatever it would wrap to.
TEST(KeyDecoder, HugeNumbersInSequencesAreNoKeys) {
  const char* cases[] = {
      "\x1b[9999999999~",      // past a 32-bit int
      "\x1b[4294967298~",      // 2^32 + 2: Insert once wrapped
      "\x1b[4294967299;5~",    // 2^32 + 3: Delete once wrapped
      "\x1b[3;4294967301~",    // a modifier 2^32 + 5 (Ctrl once wrapped): still just Delete
      "\x1b[999999999999999~",
      "\x1bO4294967301P",
  };
  EXPECT_TRUE(decode(cases[0]).empty());
  EXPECT_TRUE(decode(cases[1]).empty());
  EXPECT_TRUE(decode(cases[2]).empty());
  // Had the modifier wrapped to 5, this would be 147, the code for Ctrl+Del.
  EXPECT_EQ(decode(cases[3]), ext({83}));
  EXPECT_TRUE(decode(cases[4]).empty());
  EXPECT_EQ(decode(cases[5]), ext({59}));
  // and the keys after them still decode
  EXPECT_EQ(decode(std::string(cases[0]) + "\x1b[2~a"), (std::vector<std::string>{extended_key(82), "a"}));
}

// The key text format both ways: every code above 127 too (a char is signed
// here), and no ordinary text, nor the bare zero byte, reads as a scan code.
TEST(KeyText, ScanCodeReadsBackWhatExtendedKeyBuilt) {
  // Code 0 is left out: its text would be two zero bytes, which the second loop expects to be no
  // scan code.
  for (int code = 1; code < 256; ++code) {
    std::string key = extended_key(code);
    ASSERT_EQ(key.size(), 2u);
    EXPECT_EQ(key[0], '\0');
    EXPECT_EQ(scan_code(key), code);
  }
  // The explicit lengths keep the zero bytes, which would otherwise end the literal. "S" has the
  // value 83, the code of Del, but without the leading zero byte it is ordinary text.
  for (const std::string& text : {std::string(), std::string("S"), std::string(1, '\0'), std::string("\x1b[A"),
                                  std::string("\x01H"), std::string(2, '\0'), std::string("\0Hx", 3)})
    EXPECT_EQ(scan_code(text), 0) << testing::PrintToString(text);
}
