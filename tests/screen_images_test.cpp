// The ten stored images: the cells the program writes over, checked one
// by one, and the rest compared with their checked-in dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/host/host_io.h"
#include "screen_dump.h"
#include "test_support.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"

namespace {
int ch(const ScreenImage& img, int r, int c) { return img.cells()[cell_offset(r, c)]; }
int at(const ScreenImage& img, int r, int c) { return img.cells()[cell_offset(r, c) + 1]; }
std::string text(const ScreenImage& img, int r, int c, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(ch(img, r, c + i));
  return s;
}

struct Prompt {
  int row, col;  // the answer cell
};
struct Blank {
  int row, c1, c2;  // cells left blank for what the program writes there
};
// What the program draws over each image: its one-key answers and the
// fields, messages and key bars it writes into the blanks.
struct Catalogue {
  const char* name;
  const ScreenImage* img;
  std::vector<Prompt> prompts;
  std::vector<Blank> blanks;
};

std::vector<Catalogue> catalogue() {
  return {
      {"title_screen", &title_screen, {}, {{23, 1, 80}, {24, 1, 80}, {25, 1, 80}}},
      {"menu_screen", &menu_screen, {{23, 52}}, {{6, 9, 69}}},
      {"path_screen", &path_screen, {}, {}},
      {"target_drive_screen", &target_drive_screen, {{19, 52}}, {}},
      {"size_screen", &size_screen, {{21, 58}}, {}},
      {"backup_confirm_screen", &backup_confirm_screen, {{21, 47}}, {{12, 22, 58}, {13, 22, 58}, {16, 22, 58}}},
      {"restore_drive_screen", &restore_drive_screen, {{21, 54}}, {}},
      {"restore_confirm_screen", &restore_confirm_screen, {{21, 47}}, {{12, 22, 58}, {16, 22, 58}}},
      {"working_screen", &working_screen, {}, {{18, 1, 80}, {25, 1, 80}}},
      {"completion_screen", &completion_screen, {}, {{9, 12, 67}, {12, 12, 67}}},
  };
}

using ScreenImages = HeadlessTest;
using ShowScreen = HeadlessTest;
}  // namespace

TEST_F(ScreenImages, CellsTheProgramWritesOver) {
  for (const Catalogue& c : catalogue()) {
    SCOPED_TRACE(c.name);
    const ScreenImage& img = *c.img;
    for (const Prompt& p : c.prompts) {
      EXPECT_EQ(text(img, p.row, p.col - 1, 3), "[ ]");
      for (int col = p.col - 1; col <= p.col + 1; ++col) EXPECT_EQ(at(img, p.row, col), 0x0C);
      EXPECT_EQ(at(img, p.row, p.col - 2), 0x0F);
    }
    for (const Blank& b : c.blanks)
      for (int col = b.c1; col <= b.c2; ++col) EXPECT_EQ(ch(img, b.row, col), ' ') << b.row << "," << col;
  }
  for (int col = 23; col <= 57; ++col) {  // the path field
    EXPECT_EQ(ch(path_screen, 13, col), ' ');
    EXPECT_EQ(at(path_screen, 13, col), 0x59);
  }
  EXPECT_EQ(at(path_screen, 13, 22), 0x10);
  EXPECT_EQ(at(completion_screen, 9, 40), 0x30);  // the message row, in the panel's colours
}

// Everything else about the images (their texts, panels, shades and
// shadows) is what screenview --dump shows of them, checked in under
// tests/screens. After a deliberate change to a screen source, write the
// dump again: build/screenview NAME --dump > tests/screens/NAME.dump
TEST_F(ScreenImages, SameAsTheirCheckedInDumps) {
  ASSERT_EQ(named_screens().size(), catalogue().size());
  for (const NamedScreen& n : named_screens()) {
    SCOPED_TRACE(n.name);
    std::string path = std::string(SCREEN_DUMPS_DIR) + "/" + n.name + ".dump";
    ASSERT_TRUE(exists(path)) << path;
    std::string want = read_file(path);
    show_alone(*n.image, 0);
    std::string got = console_dump();
    if (got == want) continue;
    std::vector<std::string> got_rows = split_lines(got), want_rows = split_lines(want);
    for (size_t r = 0; r < std::max(got_rows.size(), want_rows.size()); ++r) {
      std::string g = r < got_rows.size() ? got_rows[r] : "", w = r < want_rows.size() ? want_rows[r] : "";
      EXPECT_EQ(g, w) << "row " << r + 1 << " of " << path;
    }
    ADD_FAILURE() << "the image is not the same as " << path;
  }
}

TEST_F(ShowScreen, StartZeroCoversTheScreenAndKeepsCursorAndColours) {
  color(12, 4);
  locate(7, 9, 0);
  show_screen(menu_screen, 0);
  EXPECT_EQ(std::memcmp(video_memory(), menu_screen.cells(), 4000), 0);
  EXPECT_EQ(current_attribute(), 0x4C);
  EXPECT_EQ(cursor_row(), 7);
  EXPECT_EQ(cursor_column(), 9);
  EXPECT_FALSE(cursor_visible());
}

TEST_F(ShowScreen, StartFourEightyTwoPlacesRowOneAtRowFourColumnTwo) {
  color(7, 0);
  cls();
  show_screen(completion_screen, 482);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(cell_char(3, c), ' ');
  EXPECT_EQ(cell_attr(4, 1), 0x07);  // before the start: as the clear left it
  for (int j = 1; j <= 79; ++j) EXPECT_EQ(cell_attr(4, j + 1), at(completion_screen, 1, j)) << j;
  EXPECT_EQ(cell_char(5, 1), ch(completion_screen, 1, 80));  // image column 80 wraps into column 1
  EXPECT_EQ(cell_attr(5, 1), at(completion_screen, 1, 80));
  EXPECT_EQ(cell_char(8, 12), 201);  // image row 5, column 11 -> row 8, column 12
  EXPECT_EQ(cell_char(12, 13), ' ');
  for (int j = 1; j <= 79; ++j) EXPECT_EQ(cell_attr(25, j + 1), at(completion_screen, 22, j));
}

TEST_F(ShowScreen, UnsupportedModeWritesTheNoticeAtTheCursorAndDrawsNothing) {
  set_video_mode(1);
  locate(10, 5);
  show_screen(title_screen, 0);
  EXPECT_EQ(screen_text(10, 5, 22), "Unsupported Video Mode");
  EXPECT_EQ(cursor_row(), 11);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cell_char(1, 1), ' ');
  set_video_mode(7);  // monochrome text: drawn
  show_screen(title_screen, 0);
  EXPECT_EQ(cell_char(1, 1), 177);
}
