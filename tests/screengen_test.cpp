// The screen-source compiler on malformed sources: a clear error naming
// the file and the line, exit status 1, never a crash or a silent image.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

TEST(Screengen, MalformedSourcesAreErrorsWithFileAndLine) {
  struct Row {
    const char* line;  // the second line of a source whose first is "image x"
    const char* says;
  };
  const Row rows[] = {
      {"text 1 1 07 \"\xE2\"", "UTF-8"},  // a three-byte sequence cut at the closing quote
      {"text 1 1 07 \"ab\xE2\x82\"", "UTF-8"},
      {"text 1 1 07 \"\x80\"", "UTF-8"},
      {"text 1 1 07 \"\xE2\x41\x41\"", "UTF-8"},
      {"text 1 1 07 \"\\xZZ\"", "\\x"},
      {"text 1 1 07 \"a\\x4\"", "\\x"},
      {"text 1 1 07 \"\\x\"", "\\x"},
      {"cells 1 1 \"\" 07", "glyph"},
      {"cells 1 1 \"ab\" 07", "glyph"},
      {"cells 1 1 \"a\" 07 ZZ", "attribute"},
      {"shadow 1 2147483647", "column"},
      {"shadow 2147483647 1", "row"},
      {"shade 1-2147483647 1", "row"},
      {"shade 1 2147483646-2147483647", "column"},
      {"shade 1-99999999999 1", "row"},
      {"panel raised single blue 2-3 2147483646-2147483647", "column"},
      {"fill 1 1-2147483647 07", "column"},
      {"text 1 2147483647 07 \"ab\"", "column"},
      {"text 2147483647 1 07 \"ab\"", "row"},
      {"prompt 25 2147483647 \"x\"", "column"},
      {"cells 1 2147483647 \"a\" 07 07", "column"},
      {"text 1 1 ZZ \"x\"", "attribute"},
      {"text 1 1 100 \"x\"", "attribute"},
      {"text 1 1 07 x", "double quotes"},
      {"text 1 1 07 \"x", "double quotes"},
      {"text 1 x 07 \"x\"", "column"},
      {"shade 1-x 1", "row"},
      {"shade 3-2 1", "row"},
      {"shade", "row"},
      {"panel raised single green 2-3 2-3", "colour"},
      {"bogus 1", "unknown instruction"},
      {"image", "name"},
      {"image a-b", "name"},
  };
  TempDir dir;
  int n = 0;
  for (const Row& row : rows) {
    std::string src = dir / ("s" + std::to_string(++n) + ".scr");
    write_file(src, std::string("image x\n") + row.line + "\n");
    std::string out;
    int status = shell(std::string(SCREENGEN_BINARY) + " " + (dir / "out.cpp") + " " + src + " 2>&1", &out);
    EXPECT_EQ(status, 1) << row.line << "\n" << out;
    EXPECT_EQ(out.rfind("screengen: " + src + ":2: ", 0), 0u) << row.line << "\n" << out;
    EXPECT_NE(out.find(row.says), std::string::npos) << row.line << "\n" << out;
  }
  // a file that cannot be read, and one without an image line
  std::string out;
  EXPECT_EQ(shell(std::string(SCREENGEN_BINARY) + " " + (dir / "out.cpp") + " " + (dir / "none.scr") + " 2>&1", &out), 1);
  EXPECT_EQ(out.rfind("screengen: " + (dir / "none.scr") + ": ", 0), 0u) << out;
  write_file(dir / "empty.scr", "# nothing\n");
  EXPECT_EQ(shell(std::string(SCREENGEN_BINARY) + " " + (dir / "out.cpp") + " " + (dir / "empty.scr") + " 2>&1", &out), 1);
  EXPECT_NE(out.find("no image line"), std::string::npos) << out;
  // a well-formed source still builds
  write_file(dir / "good.scr", "image good\ntext 1 1 1F \"\xE2\x96\xA0 \\xB1\"\ncells 2 79 \"\xE2\x96\xA0\" 1D 1E\n");
  EXPECT_EQ(shell(std::string(SCREENGEN_BINARY) + " " + (dir / "out.cpp") + " " + (dir / "good.scr") + " 2>&1", &out), 0)
      << out;
  EXPECT_NE(read_file(dir / "out.cpp").find("const ScreenImage good{k_good};"), std::string::npos);
}
