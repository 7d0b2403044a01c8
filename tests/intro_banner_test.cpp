// The intro's block-letter banner: BALANS over WEGERS, the second line
// slanted one column a row.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness.h"

namespace {

const char* const Balans[] = {
    "█▀▀▄ ▄▀▀▄ █    ▄▀▀▄ █▄ █ ▄▀▀▀",
    "█▀▀▄ █  █ █    █  █ █▀▄█ ▀▄▄ ",
    "█  █ █▀▀█ █    █▀▀█ █ ▀█    █",
    "▀▀▀  ▀  ▀ ▀▀▀▀ ▀  ▀ ▀  ▀ ▀▀▀ ",
};
const char* const Wegers[] = {
    "█   █ █▀▀▀ ▄▀▀▀ █▀▀▀ █▀▀▄ ▄▀▀▀",
    "█ ▄ █ █▄▄  █ ▄▄ █▄▄  █▄▄▀ ▀▄▄ ",
    "█▀ ▀█ █    █  █ █    █ ▀▄    █",
    "▀   ▀ ▀▀▀▀  ▀▀  ▀▀▀▀ ▀  ▀ ▀▀▀ ",
};

}  // namespace

TEST(IntroBanner, ReadsBalansWegersInItsRowsAndColumns) {
  const HeadlessRun run = RunWeeg("{wait 100}");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(run.Text(15, 6 + i, 29), Balans[i]) << "row " << 6 + i;
    EXPECT_EQ(run.Text(8 + i, 12 + i, 30), Wegers[i]) << "row " << 12 + i;
  }
  // Both lines end in the same S.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run.Text(15 + 25, 6 + i, 4), run.Text(8 + i + 26, 12 + i, 4)) << i;
  // Only blanks and the three block characters the twinkle looks for, and
  // nothing of the banner outside its columns.
  for (int row = 12; row <= 15; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint8_t c = run.Char(column, row);
      const bool inBanner = column >= 8 + row - 12 && column < 8 + row - 12 + 30;
      if (inBanner) {
        EXPECT_TRUE(c == ' ' || c == 219 || c == 220 || c == 223) << column << "," << row;
      } else {
        EXPECT_EQ(c, ' ') << column << "," << row;
      }
    }
  }
}
