// The catalogue of the ten images, checked against the stored bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/console.h"
#include "ui/screen_images.h"
#include "ui/show_screen.h"
#include "test_support.h"

namespace {
int ch(const ScreenImage& img, int r, int c) { return img.cells()[cell_offset(r, c)]; }
int at(const ScreenImage& img, int r, int c) { return img.cells()[cell_offset(r, c) + 1]; }
std::string text(const ScreenImage& img, int r, int c, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(ch(img, r, c + i));
  return s;
}

struct Text {
  int row, col, attr;
  std::string s;
};
struct Panel {
  int r1, r2, c1, c2;
  bool dbl, raised;
  bool cyan;
};
struct Shade {
  int r1, r2, c1, c2;
};
struct Shadow {
  int r1, r2, c1, c2;  // the group's frame
};
struct Prompt {
  int row, col;  // the answer cell
};
struct Blank {
  int row, c1, c2;  // cells left blank for fields
};
struct Catalogue {
  const char* name;
  const ScreenImage* img;
  std::vector<Shade> shades;
  std::vector<Panel> panels;
  std::vector<Shadow> shadows;
  std::vector<Text> texts;
  std::vector<Prompt> prompts;
  std::vector<Blank> blanks;
};

const char* kTitle = "Corvanta Backup Utility Version 4.4";

void check_panel(const Catalogue& c, const Panel& p) {
  const ScreenImage& img = *c.img;
  int dark = p.cyan ? 0x30 : 0x10, light = p.cyan ? 0x3B : 0x19, inside = p.cyan ? 0x30 : 0x10;
  if (!p.raised) std::swap(dark, light);
  int tl = p.dbl ? 201 : 218, tr = p.dbl ? 187 : 191, bl = p.dbl ? 200 : 192, br = p.dbl ? 188 : 217;
  int hz = p.dbl ? 205 : 196, vt = p.dbl ? 186 : 179;
  SCOPED_TRACE(std::string(c.name) + " panel at row " + std::to_string(p.r1));
  EXPECT_EQ(ch(img, p.r1, p.c1), tl);
  EXPECT_EQ(at(img, p.r1, p.c1), dark);
  EXPECT_EQ(ch(img, p.r1, p.c2), tr);
  EXPECT_EQ(at(img, p.r1, p.c2), light);
  EXPECT_EQ(ch(img, p.r2, p.c1), bl);
  EXPECT_EQ(at(img, p.r2, p.c1), dark);
  EXPECT_EQ(ch(img, p.r2, p.c2), br);
  EXPECT_EQ(at(img, p.r2, p.c2), light);
  EXPECT_EQ(ch(img, p.r1, p.c1 + 1), hz);
  EXPECT_EQ(at(img, p.r1, p.c1 + 1), dark);
  EXPECT_EQ(ch(img, p.r2, p.c2 - 1), hz);
  EXPECT_EQ(at(img, p.r2, p.c2 - 1), light);
  for (int r = p.r1 + 1; r < p.r2; ++r) {
    EXPECT_EQ(ch(img, r, p.c1), vt);
    EXPECT_EQ(at(img, r, p.c1), dark);
    EXPECT_EQ(ch(img, r, p.c2), vt);
    EXPECT_EQ(at(img, r, p.c2), light);
  }
  for (int r = p.r1; r <= p.r2; ++r) {  // the blank cell either side
    EXPECT_EQ(ch(img, r, p.c1 - 1), ' ');
    EXPECT_EQ(at(img, r, p.c1 - 1) & 0x70, inside & 0x70);
    EXPECT_EQ(ch(img, r, p.c2 + 1), ' ');
    EXPECT_EQ(at(img, r, p.c2 + 1) & 0x70, inside & 0x70);
  }
}

std::vector<Catalogue> catalogue() {
  Text rows_blue_title_5{5, 23, 0x1F, kTitle};
  return {
      {"title_screen", &title_screen, {{1, 22, 1, 79}},
       {{4, 6, 19, 59, true, true, false}, {7, 11, 19, 59, true, true, false}, {12, 15, 19, 59, true, true, false},
        {16, 19, 19, 59, true, true, false}},
       {{4, 19, 19, 59}},
       {{5, 22, 0x1F, kTitle}, {8, 21, 0x1E, "Original design by Mendolin Software"},
        {9, 28, 0x1B, "The Keepsake Vault BBS"}, {10, 22, 0x1D, "Data line (555) 555-0142, 24 hours"},
        {13, 23, 0x1F, "Copyright (c) Mendolin Software."}, {17, 21, 0x17, "Version 4.4 written and maintained by"},
        {18, 29, 0x1C, "Tallisk and Marrowen"}, {21, 22, 0x1D, "Build of 03-14-1994 for MS-DOS 3.30+"}},
       {},
       {{23, 1, 80}, {24, 1, 80}, {25, 1, 80}}},
      {"menu_screen", &menu_screen, {{1, 22, 1, 79}},
       {{2, 4, 8, 70, false, true, false}, {5, 20, 8, 70, false, false, false}, {7, 9, 15, 63, true, true, false},
        {10, 12, 15, 63, true, true, false}, {13, 15, 15, 63, true, true, false}, {16, 18, 15, 63, true, true, false}},
       {{2, 20, 8, 70}},
       {{3, 22, 0x1F, kTitle}, {8, 17, 0x1D, "["}, {8, 18, 0x1F, "C"}, {8, 19, 0x1D, "]"},
        {8, 21, 0x17, "Continue with backup operation."}, {11, 18, 0x1F, "R"},
        {11, 21, 0x17, "Restore a backup from disk."}, {14, 18, 0x1F, "P"},
        {14, 21, 0x17, "Change PATH of Corvanta's main directory."}, {17, 18, 0x1F, "E"},
        {17, 21, 0x17, "Exit back to DOS."}, {23, 25, 0x0F, "Please enter your option: "},
        {3, 10, 0x1D, "\xfe"}, {3, 11, 0x1E, "\xfe"}, {3, 12, 0x1A, "\xfe"}, {3, 20, 0x1E, "\xfe"},
        {3, 58, 0x1D, "\xfe"}, {3, 59, 0x1A, "\xfe"}, {3, 60, 0x1E, "\xfe"}, {3, 69, 0x1E, "\xfe"}},
       {{23, 52}},
       {{6, 9, 69}}},
      {"path_screen", &path_screen, {{1, 20, 1, 80}},
       {{5, 7, 21, 59, false, true, false}, {8, 15, 21, 59, false, false, false}},
       {{5, 15, 21, 59}},
       {{6, 23, 0x1F, kTitle}, {10, 24, 0x1F, "Enter the FULL path to your  main"},
        {11, 31, 0x1F, "Corvanta directory."}},
       {},
       {}},
      {"target_drive_screen", &target_drive_screen, {{1, 17, 1, 80}},
       {{4, 6, 21, 59, false, true, false}, {7, 14, 21, 59, false, false, false}},
       {{4, 14, 21, 59}},
       {rows_blue_title_5, {9, 24, 0x1F, "Please enter the "}, {9, 41, 0x1C, "drive letter"}, {9, 53, 0x1F, " of"},
        {10, 25, 0x1F, "the target drive to backup to."}, {11, 24, 0x1F, "If it is a tape drive, enter the"},
        {12, 32, 0x1F, "physical drive."}, {19, 24, 0x0F, "Target drive to backup to: "}},
       {{19, 52}},
       {}},
      {"size_screen", &size_screen, {{1, 19, 1, 80}},
       {{3, 5, 21, 59, false, true, false}, {6, 16, 21, 59, false, false, false}},
       {{3, 16, 21, 59}},
       {{4, 23, 0x1F, kTitle}, {7, 23, 0x1F, "Please enter the size of the target"},
        {8, 30, 0x1F, "drive to backup to:"}, {10, 23, 0x1B, "["}, {10, 24, 0x1C, "A"}, {10, 25, 0x1B, "]."},
        {10, 27, 0x1F, " 360K  (Low density  5\xac disk)."}, {11, 27, 0x1F, " 720K  (Low density  3\xab disk)."},
        {12, 27, 0x1F, " 1.2M  (High density 5\xac disk)."}, {13, 27, 0x1F, " 1.4M  (High density 3\xab disk)."},
        {14, 24, 0x1C, "T"}, {14, 27, 0x1F, " Tape drive, auto-select size."},
        {21, 21, 0x0F, "Enter the size of the target drive: "}},
       {{21, 58}},
       {}},
      {"backup_confirm_screen", &backup_confirm_screen, {{1, 20, 1, 80}},
       {{5, 7, 21, 59, false, true, false}, {8, 18, 21, 59, false, false, false}},
       {{5, 18, 21, 59}},
       {{6, 23, 0x1F, kTitle}, {9, 23, 0x1F, "All backup files will be taken from"},
        {10, 26, 0x1F, "your Corvanta main directory:"}, {14, 29, 0x1F, "Files will be backup to:"},
        {21, 30, 0x0F, "Ok to continue? "}},
       {{21, 47}},
       {{12, 22, 58}, {13, 22, 58}, {16, 22, 58}}},
      {"restore_drive_screen", &restore_drive_screen, {{1, 19, 1, 80}},
       {{2, 4, 3, 76, false, true, false}, {7, 9, 21, 59, false, true, false}, {10, 17, 21, 59, false, false, false}},
       {{2, 4, 3, 76}, {7, 17, 21, 59}},
       {{3, 11, 0x1F, "Corvanta Backup Utility Version 4.4 - "}, {3, 49, 0x1D, "Restore Operations"},
        {8, 23, 0x1F, kTitle}, {12, 41, 0x1C, "drive letter"}, {13, 23, 0x1F, "the source drive to restore  from."},
        {14, 24, 0x1F, "If it is a tape drive, enter the"}, {15, 32, 0x1F, "physical drive."},
        {21, 23, 0x0F, "Source drive to restore from: "}},
       {{21, 54}},
       {}},
      {"restore_confirm_screen", &restore_confirm_screen, {{1, 20, 1, 80}},
       {{5, 7, 21, 59, false, true, false}, {8, 18, 21, 59, false, false, false}},
       {{5, 18, 21, 59}},
       {{6, 23, 0x1F, kTitle}, {9, 23, 0x1F, "All backup files will be taken from"}, {10, 35, 0x1F, "this drive:"},
        {14, 28, 0x1F, "Files will be restore to:"}, {21, 30, 0x0F, "Ok to continue? "}},
       {{21, 47}},
       {{12, 22, 58}, {16, 22, 58}}},
      {"working_screen", &working_screen, {{1, 17, 1, 79}},
       {{5, 7, 11, 68, true, true, true}, {8, 10, 11, 68, true, true, true}, {11, 13, 11, 68, true, true, true}},
       {{5, 13, 11, 68}},
       {{6, 17, 0x3E, "Program execution will now be passed on to "}, {6, 60, 0x31, "ARJ"}, {9, 13, 0x31, "ARJ"},
        {12, 33, 0xBF, "Working..."}},
       {},
       {{18, 1, 80}, {25, 1, 80}}},
      {"completion_screen", &completion_screen, {{1, 17, 1, 79}},
       {{5, 7, 11, 68, true, true, true}, {8, 10, 11, 68, true, true, true}, {11, 13, 11, 68, true, true, true}},
       {{5, 13, 11, 68}},
       {{6, 15, 0x3E, "Corvanta backup/restore operation is now completed"}},
       {},
       {{9, 12, 67}, {12, 12, 67}}},
  };
}
}  // namespace

TEST(ScreenImages, HeaderWords) {
  for (const Catalogue& c : catalogue()) {
    const unsigned char* s = c.img->stored;
    EXPECT_EQ(s[0] | s[1] << 8, 80) << c.name;
    EXPECT_EQ(s[2] | s[3] << 8, 25) << c.name;
    EXPECT_EQ(s[4] | s[5] << 8, 4000) << c.name;
    EXPECT_EQ(c.img->columns(), 80);
    EXPECT_EQ(c.img->rows(), 25);
    EXPECT_EQ(c.img->byte_size(), 4000);
  }
}

TEST(ScreenImages, CatalogueFacts) {
  for (const Catalogue& c : catalogue()) {
    SCOPED_TRACE(c.name);
    const ScreenImage& img = *c.img;
    for (const Shade& s : c.shades) {  // the corners of the shade that no panel covers
      EXPECT_EQ(ch(img, s.r1, s.c1), 177);
      EXPECT_EQ(at(img, s.r1, s.c1), 0x13);
      EXPECT_EQ(ch(img, s.r2, s.c2), 177);
      EXPECT_EQ(at(img, s.r2, s.c2), 0x13);
      if (s.c2 < 80) {
        EXPECT_EQ(ch(img, s.r1, s.c2 + 1), ' ');
        EXPECT_EQ(at(img, s.r1, s.c2 + 1) & 0x70, 0);
      }
      if (s.r2 < 25) {
        EXPECT_EQ(at(img, s.r2 + 1, 1) & 0x70, 0) << "row under the shade is black";
      }
    }
    for (const Panel& p : c.panels) check_panel(c, p);
    for (const Shadow& s : c.shadows) {
      for (int r = s.r1 + 1; r <= s.r2; ++r)
        for (int col : {s.c2 + 2, s.c2 + 3}) {
          EXPECT_EQ(ch(img, r, col), 177) << r << "," << col;
          EXPECT_EQ(at(img, r, col), 0x08) << r << "," << col;
        }
      for (int col = s.c1 + 1; col <= s.c2 + 3; ++col) EXPECT_EQ(at(img, s.r2 + 1, col), 0x08) << col;
      EXPECT_EQ(at(img, s.r1, s.c2 + 2), 0x13) << "no shadow beside the first row";
      EXPECT_EQ(at(img, s.r2 + 1, s.c1), 0x13) << "no shadow under the left frame";
    }
    for (const Text& t : c.texts) {
      EXPECT_EQ(text(img, t.row, t.col, static_cast<int>(t.s.size())), t.s) << t.row << "," << t.col;
      for (size_t i = 0; i < t.s.size(); ++i)
        EXPECT_EQ(at(img, t.row, t.col + static_cast<int>(i)), t.attr) << t.row << "," << t.col + static_cast<int>(i);
    }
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
  // the working screen's credit row fills columns 13-66: the name, then the rest in 3Eh
  EXPECT_EQ(at(working_screen, 9, 16), 0x3E);
  EXPECT_NE(ch(working_screen, 9, 66), ' ');
  EXPECT_EQ(ch(working_screen, 9, 67), ' ');
  EXPECT_EQ(at(completion_screen, 9, 40), 0x30);
}

TEST(ShowScreen, StartZeroCoversTheScreenAndKeepsCursorAndColours) {
  headless_reset();
  color(12, 4);
  locate(7, 9, 0);
  show_screen(menu_screen, 0);
  EXPECT_EQ(std::memcmp(video_memory(), menu_screen.cells(), 4000), 0);
  EXPECT_EQ(current_attribute(), 0x4C);
  EXPECT_EQ(cursor_row(), 7);
  EXPECT_EQ(cursor_column(), 9);
  EXPECT_FALSE(cursor_visible());
}

TEST(ShowScreen, StartFourEightyTwoPlacesRowOneAtRowFourColumnTwo) {
  headless_reset();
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

TEST(ShowScreen, UnsupportedModeWritesTheNoticeAtTheCursorAndDrawsNothing) {
  headless_reset();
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
