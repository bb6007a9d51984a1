/*
 * Checks the string helpers at their edges: bytes above 127, embedded NULs, blank-only input, and
 * positions counted from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/errors.h"
#include "platform/runtime/text.h"
#include "test_support.h"

using Text = HeadlessTest;

TEST_F(Text, UpperCasingTouchesOnlyAsciiLetters) {
  // The NUL is appended separately because a plain literal would end there; the final S shows
  // conversion continues past it.
  EXPECT_EQ(ucase(std::string("c:\\cv30 \x81\xe9z{") + '\0' + 's'), std::string("C:\\CV30 \x81\xe9Z{") + '\0' + 'S');
}

TEST_F(Text, TrimRemovesBlanksOnlyAtTheEnds) {
  EXPECT_EQ(trim("  A B  "), "A B");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\tX"), "\tX");
}

TEST_F(Text, MidWithNegativeLengthRaisesFiveAndLeavesTheTarget) {
  int error = 0;
  set_error_handler([&error](int n) { error = n; });
  std::string dest = "kept";
  mid(dest, "C:", 4, -1);
  EXPECT_EQ(error, 5);
  EXPECT_EQ(dest, "kept");
  mid(dest, "C:\\CV30", 4, 4);
  EXPECT_EQ(dest, "CV30");
  // Start 5 lies beyond the two characters, so the target is emptied, whereas a negative length
  // leaves it alone.
  mid(dest, "AB", 5, 3);
  EXPECT_EQ(dest, "");
}

TEST_F(Text, SearchAndUnsignedComparison) {
  EXPECT_EQ(instr(1, "C:\\CV30 A 1440", " "), 8);
  // The search includes its start: from 9 it passes A and finds the blank at 10.
  EXPECT_EQ(instr(9, "C:\\CV30 A 1440", " "), 10);
  EXPECT_EQ(instr(1, "nothing", " "), 0);
  EXPECT_LT(compare_bytes(std::string(1, '\0') + "H", " "), 0);
  EXPECT_LT(compare_bytes("\x1f", " "), 0);
  EXPECT_GT(compare_bytes("\xad", "Z"), 0);  // unsigned: byte 173 sorts after letters
  EXPECT_LT(compare_bytes("", " "), 0);
  EXPECT_LT(compare_bytes("AB", "ABC"), 0);
}
