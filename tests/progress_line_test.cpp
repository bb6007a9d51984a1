// The progress line's text: the share done (of the bytes where the tree
// check counted them, else of the files), files and bytes of the totals,
// the volume of about how many, the time left; what does not fit is left
// out from the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/progress_line.h"

TEST(ProgressLine, TextOfTheFigures) {
  struct Case {
    ProgressFigures f;
    size_t width;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{3, 2500000, 7, 7000000, true, true, 3, 20, 42}, 76,
       "35%   3 of 7 files   2.5 of 7.0 MB   volume 3 of about 20   about 0:42 left"},
      {{7, 7000000, 7, 7000000, true, true, 20, 20, -1}, 76, "100%   7 of 7 files   7.0 of 7.0 MB   volume 20 of about 20"},
      // one byte short is not done
      {{7, 6999999, 7, 7000000, true, true, 20, 20, -1}, 76, "99%   7 of 7 files   7.0 of 7.0 MB   volume 20 of about 20"},
      // the totals not counted yet: what is done only
      {{2, 1500000, 0, 0, false, true, 1, 0, -1}, 76, "2 files   1.5 MB   volume 1"},
      // no bytes counted (one core): the share of the files
      {{1, 300000, 4, 0, true, false, 1, 0, -1}, 76, "25%   1 of 4 files   300.0 KB   volume 1"},
      {{1, 500, 1, 1000, true, true, 1, 1, 3725}, 76, "50%   1 of 1 file   0.5 of 1.0 KB   volume 1 of about 1   about 1:02:05 left"},
      // too narrow: the time, then the volume, left out
      {{3, 2500000, 7, 7000000, true, true, 3, 20, 42}, 60, "35%   3 of 7 files   2.5 of 7.0 MB   volume 3 of about 20"},
      {{3, 2500000, 7, 7000000, true, true, 3, 20, 42}, 40, "35%   3 of 7 files   2.5 of 7.0 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.f, c.width), c.want);
}
